#include "packages/event_handler/service/event_bus_dispatcher.h"

#include "runtime/process_singletons.h"

namespace quillomar {

EventBus &EventBusDispatcher::eventBus()
{
    EventBus *&bus = processSingletons().eventBus;
    // Never destroyed: it must outlive every listener, including those of static objects.
    if (!bus)
        bus = new EventBus();
    return *bus;
}

void EventBusDispatcher::fire(PosEventState event)
{
    requireRecords(event);
    eventBus().post(std::move(event));
}

void EventBusDispatcher::fire(CheckoutCommand command)
{
    requireRecords(command);
    eventBus().post(std::move(command));
}

} // namespace quillomar

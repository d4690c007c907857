#include "packages/event_handler/service/event_bus_dispatcher.h"

namespace quillomar {

EventBus &EventBusDispatcher::eventBus()
{
    // Never destroyed: it must outlive every listener, including those of static objects.
    static EventBus *const bus = new EventBus();
    return *bus;
}

PosEventStream &EventBusDispatcher::stream()
{
    static PosEventStream view(eventBus());
    return view;
}

void EventBusDispatcher::fire(PosEventState event)
{
    eventBus().post(std::move(event));
}

void EventBusDispatcher::fire(CheckoutCommandPtr command)
{
    if (command)
        eventBus().post(std::move(command));
}

} // namespace quillomar

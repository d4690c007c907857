#pragma once

#include "packages/event_handler/service/event_bus.h"

namespace quillomar {

// The one entry point through which posters send events and commands. Stateless; the bus and
// its two views are process-wide, created on first use and never closed.
class EventBusDispatcher {
public:
    // Posts and returns at once; no listener runs inside this call. A message whose record is
    // missing is refused here with std::invalid_argument, at the poster.
    static void fire(PosEventState event);
    static void fire(CheckoutCommand command);

    static EventBus &eventBus();
    // The event view and the command view: thin filters over the one bus, so every copy is
    // the same view.
    static PosEventStream stream() { return PosEventStream(eventBus()); }
    static CheckoutCommandStream commands() { return CheckoutCommandStream(eventBus()); }
};

} // namespace quillomar

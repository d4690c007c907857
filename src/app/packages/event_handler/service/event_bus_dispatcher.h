#pragma once

#include "packages/event_handler/service/event_bus.h"

namespace quillomar {

// The one entry point through which posters send events. Stateless; the bus and its event
// view are process-wide, created on first use and never closed.
class EventBusDispatcher {
public:
    // Posts and returns at once; no listener runs inside this call.
    static void fire(PosEventState event);
    static void fire(CheckoutCommandPtr command);

    static EventBus &eventBus();
    // The event view, created once and shared by all listeners.
    static PosEventStream &stream();
};

} // namespace quillomar

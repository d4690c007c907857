#pragma once

#include <memory>

namespace quillomar {

class BoxDatabase;
class Clock;
class EventBus;
class KeyValueStore;

// The only objects that the whole process shares without being handed them. Everything else
// is found through the ServiceRegistry or given to a constructor. Each object's own type
// creates and installs it (Clock::setCurrent, CacheStorageManager::setCacheStorage,
// PosBoxManager's opening, EventBusDispatcher::eventBus); this is only where they are kept.
struct ProcessSingletons {
    // The installed clock; null means the system clock.
    Clock *clock = nullptr;
    // The preference store, once opened.
    std::shared_ptr<KeyValueStore> preferenceStore;
    // The box database, once opened.
    std::shared_ptr<BoxDatabase> boxDatabase;
    // The event bus, created on first use and never destroyed (it outlives every listener).
    EventBus *eventBus = nullptr;
};

ProcessSingletons &processSingletons();

} // namespace quillomar

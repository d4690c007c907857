#pragma once

#include "runtime/lifecycle_controller.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>

namespace quillomar {

// Thrown when a type is looked up that nothing registered: a programming error.
class RegistryError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The process-wide registry that screens and controllers use to find each other by type.
// Three kinds of entry:
//  - put: built by the caller and started now (a LifecycleController runs onInit at once
//    and onReady on the next turn of the event loop);
//  - putPermanent: the same, and never removed by the route clean-up;
//  - lazyPut: only a factory; the first find builds and starts the object. When the object
//    is later closed and removed, the factory stays and the next find builds a new one.
// Objects built while a route is current belong to that route and are closed and removed
// when it goes away (routeRemoved); their factories are kept.
class ServiceRegistry {
public:
    static ServiceRegistry &instance();

    template <typename T>
    std::shared_ptr<T> put(std::shared_ptr<T> object, bool permanent = false)
    {
        Entry &entry = entries_[key<T>()];
        dropInstance(entry);
        entry.permanent = permanent;
        entry.route = currentRoute_;
        setInstance<T>(entry, object);
        startEntry(entry);
        return object;
    }

    template <typename T>
    std::shared_ptr<T> putPermanent(std::shared_ptr<T> object)
    {
        return put<T>(std::move(object), true);
    }

    template <typename T>
    void lazyPut(std::function<std::shared_ptr<T>()> factory)
    {
        Entry &entry = entries_[key<T>()];
        entry.factory = [factory = std::move(factory)](Entry &e) {
            setInstance<T>(e, factory());
        };
        entry.typeName = typeid(T).name();
    }

    // The registered object; builds it first when only a factory is registered.
    template <typename T>
    std::shared_ptr<T> find()
    {
        auto it = entries_.find(key<T>());
        if (it == entries_.end() || (!it->second.instance && !it->second.factory))
            throw RegistryError(std::string("not registered: ") + typeid(T).name());
        Entry &entry = it->second;
        if (!entry.instance) {
            entry.route = currentRoute_;
            entry.factory(entry);
            startEntry(entry);
        }
        return std::static_pointer_cast<T>(entry.instance);
    }

    // find() for callers that can live without the object.
    template <typename T>
    std::shared_ptr<T> tryFind()
    {
        return isRegistered<T>() ? find<T>() : nullptr;
    }

    // The object of T when one exists now, without building it; null otherwise. One look-up
    // and no share of ownership, for callers that run on every redraw; valid until the entry
    // is removed.
    template <typename T>
    T *existing() const
    {
        auto it = entries_.find(key<T>());
        return it != entries_.end() ? static_cast<T *>(it->second.instance.get()) : nullptr;
    }

    // True when an object or a factory is registered for T.
    template <typename T>
    bool isRegistered() const
    {
        auto it = entries_.find(key<T>());
        return it != entries_.end() && (it->second.instance || it->second.factory);
    }

    // True when an object for T exists now (not merely a factory).
    template <typename T>
    bool isBuilt() const
    {
        auto it = entries_.find(key<T>());
        return it != entries_.end() && it->second.instance != nullptr;
    }

    // Closes and removes the object of T. A factory stays registered unless force is set.
    // Permanent objects are removed only with force.
    template <typename T>
    bool remove(bool force = false)
    {
        auto it = entries_.find(key<T>());
        if (it == entries_.end())
            return false;
        if (it->second.permanent && !force)
            return false;
        dropInstance(it->second);
        if (force || !it->second.factory)
            entries_.erase(it);
        return true;
    }

    // The route whose building causes objects to be created (empty outside any route).
    void setCurrentRoute(const QString &route) { currentRoute_ = route; }
    QString currentRoute() const { return currentRoute_; }

    // The automatic clean-up: closes and removes the non-permanent objects that the route
    // caused to be built; factories stay registered.
    void routeRemoved(const QString &route);

    // Closes and forgets everything (tests, and the end of the process).
    void reset();

private:
    struct Entry {
        std::shared_ptr<void> instance;
        LifecycleController *controller = nullptr;
        std::function<void(Entry &)> factory;
        bool permanent = false;
        QString route;
        std::string typeName;
    };

    template <typename T>
    static std::type_index key() { return std::type_index(typeid(T)); }

    template <typename T>
    static void setInstance(Entry &entry, const std::shared_ptr<T> &object)
    {
        entry.instance = object;
        entry.typeName = typeid(T).name();
        entry.controller = nullptr;
        if constexpr (std::is_base_of_v<LifecycleController, T>) {
            entry.controller = object.get();
        } else if constexpr (std::is_polymorphic_v<T>) {
            entry.controller = dynamic_cast<LifecycleController *>(object.get());
        }
    }

    static void startEntry(Entry &entry)
    {
        if (entry.controller)
            entry.controller->start();
    }

    static void dropInstance(Entry &entry)
    {
        if (entry.controller)
            entry.controller->close();
        entry.controller = nullptr;
        entry.instance.reset();
    }

    std::map<std::type_index, Entry> entries_;
    QString currentRoute_;
};

// Short forms used across the code base.
template <typename T>
std::shared_ptr<T> find() { return ServiceRegistry::instance().find<T>(); }

} // namespace quillomar

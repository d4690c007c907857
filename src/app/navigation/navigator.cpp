/*
 * Keeps the open routes in entries_ and holds two things in step with them: the screen shown by
 * the QStackedWidget and the current route of ServiceRegistry. Opening a route goes through
 * routeFor, then removeTop where old routes must leave, then build; settle comes last and emits
 * routeChanged. The registry's current route decides which route owns newly built objects, so
 * build sets it before running a binding or making a screen.
 */
#include "navigation/navigator.h"

#include "binding/bindings.h"
#include "runtime/service_registry.h"

#include <QStackedWidget>
#include <QWidget>

#include <algorithm>

namespace quillomar {
Navigator::Navigator(QStackedWidget *stack, std::vector<AppRoute> routes, QObject *parent)
    : QObject(parent), stack_(stack), routes_(std::move(routes))
{
}

Navigator::~Navigator()
{
    // The screens go with the window: what their routes built goes with them (closed, as when
    // the route is left), instead of living on and acting over a window that is no more.
    QStringList gone;
    // Goes from top to bottom and names each route once: for "/home", "/reports", "/home" the
    // registry hears "/home", then "/reports".
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (gone.contains(entry->name))
            continue;
        gone.append(entry->name);
        ServiceRegistry::instance().routeRemoved(entry->name);
    }
}

bool Navigator::hasRoute(const QString &name) const
{
    return std::any_of(routes_.begin(), routes_.end(), [&](const AppRoute &r) { return r.name == name; });
}

const AppRoute &Navigator::routeFor(const QString &name) const
{
    for (const AppRoute &route : routes_) {
        if (route.name == name)
            return route;
    }
    throw RouteError("no route named " + name.toStdString());
}

QWidget *Navigator::push(const QString &name)
{
    return build(routeFor(name));
}

QWidget *Navigator::replace(const QString &name)
{
    // Looked up before anything is removed, so an unknown name throws with the stack untouched.
    // The reference stays valid because routes_ does not change after construction.
    const AppRoute &route = routeFor(name);
    if (!entries_.empty())
        removeTop();
    return build(route);
}

QWidget *Navigator::replaceAll(const QString &name)
{
    const AppRoute &route = routeFor(name);
    while (!entries_.empty())
        removeTop();
    return build(route);
}

bool Navigator::pop()
{
    if (entries_.size() < 2)
        return false;
    removeTop();
    settle();
    return true;
}

QWidget *Navigator::build(const AppRoute &route)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.setCurrentRoute(route.name);
    QWidget *screen = nullptr;
    try {
        // The binding runs first, so what it registers is there when the screen's constructor
        // looks for it.
        if (route.binding) {
            if (std::unique_ptr<Bindings> binding = route.binding())
                binding->dependencies();
        }
        screen = route.build ? route.build(stack_) : new QWidget(stack_);
    } catch (...) {
        // The route never made it onto the stack: let go of what it built so far.
        const bool onStack = std::any_of(entries_.begin(), entries_.end(),
                                         [&](const Entry &e) { return e.name == route.name; });
        // An open entry of the same name still uses these objects, so they are kept in that case.
        if (!onStack)
            registry.routeRemoved(route.name);
        // Sets the registry back to the top entry, or to an empty name when replaceAll has already
        // emptied the stack.
        settle();
        throw;
    }
    if (screen->objectName().isEmpty())
        screen->setObjectName(route.name);
    entries_.push_back({route.name, screen});
    if (stack_) {
        stack_->addWidget(screen);
        stack_->setCurrentWidget(screen);
    }
    settle();
    return screen;
}

void Navigator::removeTop()
{
    // Needs a non-empty stack, which the callers check. This is a copy because the entry is still
    // used after pop_back.
    Entry entry = entries_.back();
    entries_.pop_back();
    if (entry.screen) {
        if (stack_)
            stack_->removeWidget(entry.screen);
        entry.screen->hide();
        // Later: the call may come from a handler of this very screen.
        entry.screen->deleteLater();
    }
    // Checked after pop_back: with "/reports" open twice, the first removal keeps its objects and
    // the second releases them.
    const bool stillOnStack = std::any_of(entries_.begin(), entries_.end(),
                                          [&](const Entry &e) { return e.name == entry.name; });
    if (!stillOnStack)
        ServiceRegistry::instance().routeRemoved(entry.name);
}

void Navigator::settle()
{
    const QString top = currentRoute();
    ServiceRegistry::instance().setCurrentRoute(top);
    if (stack_ && !entries_.empty() && entries_.back().screen)
        stack_->setCurrentWidget(entries_.back().screen);
    // Emitted last, so a slot finds the registry and the shown screen already matching the new
    // top.
    Q_EMIT routeChanged(top);
}

QStringList Navigator::routeStack() const
{
    QStringList names;
    for (const Entry &entry : entries_)
        names.append(entry.name);
    return names;
}

QString Navigator::currentRoute() const
{
    return entries_.empty() ? QString() : entries_.back().name;
}

QWidget *Navigator::currentScreen() const
{
    return entries_.empty() ? nullptr : entries_.back().screen.data();
}

} // namespace quillomar

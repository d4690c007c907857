#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quillomar {

class Bindings;

// A named route: its screen and, for the few routes that bring their own, the binding run
// when the route is pushed.
struct AppRoute {
    QString name;
    // Makes the screen as a child of the given widget (the navigator's stack): a screen moved
    // there once made would be styled again, every widget of it.
    std::function<QWidget *(QWidget *parent)> build;
    std::function<std::unique_ptr<Bindings>()> binding;
};

// Raised for a route name that the table does not have (a programming error).
class RouteError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The stack of screens over a QStackedWidget. Only the top screen is shown.
//
// Objects that the registry builds while a route is on top belong to that route: the
// navigator makes the top route the registry's current route, and when a route leaves the
// stack it tells the registry (ServiceRegistry::routeRemoved), which closes and removes those
// objects and keeps their factories. Leaving routes are removed before the next screen is
// built, so a new screen never picks up a controller that is about to be closed. While
// another entry of the same name stays on the stack, its objects are left alone.
class Navigator : public QObject {
    Q_OBJECT
public:
    Navigator(QStackedWidget *stack, std::vector<AppRoute> routes, QObject *parent = nullptr);
    ~Navigator() override;

    // Builds the route's screen on top of the stack and returns it.
    QWidget *push(const QString &name);
    // Removes the top route, then pushes.
    QWidget *replace(const QString &name);
    // Removes every route, then pushes.
    QWidget *replaceAll(const QString &name);
    // Removes the top route unless it is the last one. False when nothing was removed.
    bool pop();

    bool hasRoute(const QString &name) const;
    // Route names from bottom to top.
    QStringList routeStack() const;
    QString currentRoute() const;
    QWidget *currentScreen() const;
    QStackedWidget *stackWidget() const { return stack_; }

Q_SIGNALS:
    void routeChanged(const QString &name);

private:
    struct Entry {
        QString name;
        QPointer<QWidget> screen;
    };

    const AppRoute &routeFor(const QString &name) const;
    QWidget *build(const AppRoute &route);
    void removeTop();
    void settle();

    QPointer<QStackedWidget> stack_;
    std::vector<AppRoute> routes_;
    std::vector<Entry> entries_;
};

} // namespace quillomar

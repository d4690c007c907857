#pragma once

#include "runtime/lifecycle_controller.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

namespace quillomar {

// The kinds of connection a connectivity monitor reports.
enum class ConnectivityResult { Bluetooth, Wifi, Ethernet, Mobile, Vpn, Other, None };

// True for a usable network connection: every kind but none and Bluetooth.
bool isConnectedResult(ConnectivityResult result);

// The platform's network connectivity monitor: the current kind on request, and a signal for
// every change.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityMonitor() override = default;

    virtual ConnectivityResult checkConnectivity() = 0;

Q_SIGNALS:
    void connectivityChanged(quillomar::ConnectivityResult result);
};

// The monitor on Qt's network information. Where no backend can be loaded (containers, CI,
// machines without a network manager), or the backend cannot tell, the device counts as
// connected ("other"), so that work waiting for a connection still runs.
class NetworkInformationMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    // useBackend false behaves as a machine without any backend (for tests).
    explicit NetworkInformationMonitor(bool useBackend = true, QObject *parent = nullptr);

    ConnectivityResult checkConnectivity() override;
    bool hasBackend() const { return hasBackend_; }

private:
    bool hasBackend_ = false;
};

// Tells the rest of the application whether the device has a usable connection: it asks the
// monitor once at start and then follows its changes, handing every answer to the post
// function as the connected flag (repeats are not suppressed). The application wires post to
// the event bus (the connection-status event).
class ConnectivityController final : public LifecycleController {
    Q_OBJECT
public:
    using Post = std::function<void(bool isConnected)>;
    using MonitorFactory = std::function<std::unique_ptr<ConnectivityMonitor>()>;

    // Without a factory the controller uses NetworkInformationMonitor.
    explicit ConnectivityController(Post post, MonitorFactory factory = {}, QObject *parent = nullptr);
    ~ConnectivityController() override;

    // Creates the monitor, subscribes to its changes, then posts the current answer.
    void onInit() override;
    // Cancels the subscription; nothing is posted afterwards.
    void onClose() override;

    ConnectivityMonitor *monitor() const { return connectivity_.get(); }

private:
    void handle(ConnectivityResult result);

    Post post_;
    MonitorFactory factory_;
    std::unique_ptr<ConnectivityMonitor> connectivity_;
    QMetaObject::Connection connectionSubscription_;
};

} // namespace quillomar

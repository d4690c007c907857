/*
 * Maps Qt's network information to a connection kind and passes it on as a connected flag. The
 * monitor turns Qt's change signals into its own signal, each time carrying a freshly read kind.
 * The controller gets its monitor in onInit, and both the first answer and later changes go
 * through handle to the post function.
 */
#include "utils/connectivity/connectivity.h"

#include <QNetworkInformation>
#include <QtGlobal>

#include <exception>

namespace quillomar {

bool isConnectedResult(ConnectivityResult result)
{
    return result != ConnectivityResult::None && result != ConnectivityResult::Bluetooth;
}

NetworkInformationMonitor::NetworkInformationMonitor(bool useBackend, QObject *parent)
    : ConnectivityMonitor(parent)
{
    if (!useBackend)
        return;
    // The instance is shared by the whole process, so a backend that is already loaded is used as
    // it is.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    QNetworkInformation *info = QNetworkInformation::instance();
    hasBackend_ = info != nullptr;
    if (!info)
        return;
    // Reachability and medium have separate signals, so one change of network can report twice.
    auto changed = [this] { Q_EMIT connectivityChanged(checkConnectivity()); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, changed);
}

ConnectivityResult NetworkInformationMonitor::checkConnectivity()
{
    QNetworkInformation *info = hasBackend_ ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return ConnectivityResult::Other;
    // Disconnected wins over the medium, which is looked at only after this test.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return ConnectivityResult::None;
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectivityResult::Ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectivityResult::Wifi;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectivityResult::Mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectivityResult::Bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return ConnectivityResult::Other;
}

ConnectivityController::ConnectivityController(Post post, MonitorFactory factory, QObject *parent)
    : LifecycleController(parent), post_(std::move(post)), factory_(std::move(factory))
{
}

// Covers a controller destroyed without onClose; disconnecting a second time does nothing.
ConnectivityController::~ConnectivityController()
{
    QObject::disconnect(connectionSubscription_);
}

void ConnectivityController::onInit()
{
    connectivity_ = factory_ ? factory_() : std::make_unique<NetworkInformationMonitor>();
    // Subscribe before asking, so that no change between the two is missed; a change that
    // arrives first is simply followed by the answer to the question.
    connectionSubscription_ = connect(connectivity_.get(), &ConnectivityMonitor::connectivityChanged,
                                      this, [this](ConnectivityResult result) { handle(result); });
    // A failed check posts nothing; the subscription keeps delivering changes.
    try {
        handle(connectivity_->checkConnectivity());
    } catch (const std::exception &error) {
        qWarning("Connectivity check failed: %s", error.what());
    }
}

// The monitor itself stays alive until the controller is destroyed or onInit replaces it, so
// monitor() still returns it.
void ConnectivityController::onClose()
{
    QObject::disconnect(connectionSubscription_);
}

void ConnectivityController::handle(ConnectivityResult result)
{
    // Calling an empty std::function would throw, so without a post function the result is
    // dropped.
    if (post_)
        post_(isConnectedResult(result));
}

} // namespace quillomar

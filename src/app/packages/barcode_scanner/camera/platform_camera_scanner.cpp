/*
 * Opens a Qt Multimedia camera on the first successful start and turns its signals into the
 * scanner's callbacks. The device is kept across stop and start, so its signals are connected
 * once. Frames go from the sink to deliverFrame, while activity, torch and error signals end in a
 * state notification. After release the device is gone and start does nothing.
 */
#include "packages/barcode_scanner/camera/platform_camera_scanner.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <optional>

namespace quillomar {

// The open camera, its capture session and the sink its pictures arrive in.
struct PlatformCameraScanner::Device {
    // Members are destroyed in reverse order: the sink and the session go before the camera they
    // are tied to.
    QCamera camera;
    QMediaCaptureSession session;
    QVideoSink sink;

    explicit Device(const QCameraDevice &which) : camera(which)
    {
        session.setCamera(&camera);
        session.setVideoSink(&sink);
    }
};

namespace {

// The back camera when the machine says which one it is, else its default camera; none when
// the machine has no camera.
std::optional<QCameraDevice> chosenCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras)
        if (camera.position() == QCameraDevice::BackFace)
            return camera;
    const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
    if (!fallback.isNull())
        return fallback;
    // Covers a null default although cameras are listed.
    if (!cameras.isEmpty())
        return cameras.front();
    return std::nullopt;
}

} // namespace

PlatformCameraScanner::PlatformCameraScanner() = default;

PlatformCameraScanner::~PlatformCameraScanner()
{
    release();
}

bool PlatformCameraScanner::isRunning() const
{
    return device_ && device_->camera.isActive();
}

bool PlatformCameraScanner::hasTorch() const
{
    return device_ && device_->camera.isTorchModeSupported(QCamera::TorchOn);
}

bool PlatformCameraScanner::isTorchOn() const
{
    return device_ && device_->camera.torchMode() == QCamera::TorchOn;
}

void PlatformCameraScanner::start()
{
    if (released_)
        return;
    // Set before a camera is looked for, so a machine without one still counts as asked and a
    // later return to the application can try again.
    initialized_ = true;
    if (!device_) {
        // When none is found device_ stays null, so the next start looks again and can pick up a
        // camera connected since.
        const std::optional<QCameraDevice> which = chosenCamera();
        if (!which) {
            fail(Error::unavailable);
            return;
        }
        device_ = std::make_unique<Device>(*which);
        // The sink is also the context object, so the connection ends with the device. A frame
        // that cannot be converted gives a null image, which deliverFrame drops.
        QObject::connect(&device_->sink, &QVideoSink::videoFrameChanged, &device_->sink,
                         [this](const QVideoFrame &frame) { deliverFrame(frame.toImage()); });
        QObject::connect(&device_->camera, &QCamera::activeChanged, &device_->camera, [this](bool active) {
            // An earlier error stays readable until the camera really becomes active; calling
            // start alone does not clear it.
            if (active)
                error_ = Error::none;
            notifyStateChanged();
        });
        QObject::connect(&device_->camera, &QCamera::torchModeChanged, &device_->camera,
                         [this] { notifyStateChanged(); });
        QObject::connect(&device_->camera, &QCamera::errorOccurred, &device_->camera,
                         [this](QCamera::Error, const QString &message) {
                             // The system's own words are all that tells a refused device
                             // (EACCES on the video device) from a broken or busy one.
                             fail(message.contains(QLatin1String("ermission"), Qt::CaseInsensitive)
                                      ? Error::permissionDenied
                                      : Error::unavailable);
                         });
    }
    // The outcome arrives through activeChanged or errorOccurred, so nothing is notified here.
    device_->camera.start();
}

void PlatformCameraScanner::fail(Error error)
{
    error_ = error;
    notifyStateChanged();
}

void PlatformCameraScanner::stop()
{
    if (device_)
        device_->camera.stop();
}

void PlatformCameraScanner::release()
{
    if (released_)
        return;
    released_ = true;
    // Comes before the camera is stopped, so that the activeChanged this causes reaches no
    // callback.
    stopReporting();
    if (device_) {
        device_->camera.stop();
        device_.reset();
    }
}

void PlatformCameraScanner::toggleTorch()
{
    // Also false without a device, which guards the dereference below.
    if (!hasTorch())
        return;
    device_->camera.setTorchMode(isTorchOn() ? QCamera::TorchOff : QCamera::TorchOn);
}

} // namespace quillomar

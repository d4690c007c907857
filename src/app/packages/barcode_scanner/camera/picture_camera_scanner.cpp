/*
 * Keeps a camera's running, torch and error state by hand and passes fed pictures on to the shared
 * reading path only while running.
 */
#include "packages/barcode_scanner/camera/picture_camera_scanner.h"

namespace quillomar {

void PictureCameraScanner::start()
{
    if (released_)
        return;
    initialized_ = true;
    ++starts_;
    // An error set by failWith is taken up here, so a camera already running goes on until its
    // next start.
    error_ = failure_;
    running_ = error_ == Error::none;
    notifyStateChanged();
}

void PictureCameraScanner::stop()
{
    ++stops_;
    running_ = false;
    notifyStateChanged();
}

void PictureCameraScanner::release()
{
    released_ = true;
    running_ = false;
    stopReporting();
}

void PictureCameraScanner::toggleTorch()
{
    if (!running_)
        return;
    torch_ = !torch_;
    notifyStateChanged();
}

void PictureCameraScanner::feed(const QImage &picture)
{
    if (running_)
        deliverFrame(picture);
}

void PictureCameraScanner::failWith(Error error)
{
    failure_ = error;
}

} // namespace quillomar

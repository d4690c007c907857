#pragma once

#include "packages/barcode_scanner/camera_scanner.h"

#include <QFutureWatcher>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillomar {

// A camera scanner over a stream of pictures: each picture is shown at once and read for codes
// on the thread pool, one picture at a time (pictures that arrive while one is read are only
// shown), and each picture's codes are reported as one capture. The platform camera and the
// tests' frame feed differ only in where the pictures come from and in the camera's state.
class FrameCameraScanner : public CameraScanner {
public:
    FrameCameraScanner();
    ~FrameCameraScanner() override;

    void setOnCapture(std::function<void(const QStringList &)> onCapture) override;
    void setOnFrame(std::function<void(const QImage &)> onFrame) override;
    void setOnStateChanged(std::function<void()> onChanged) override;

    // How many pictures have been read for codes so far (their captures reported).
    int picturesRead() const { return picturesRead_; }

protected:
    // A new picture from the camera.
    void deliverFrame(const QImage &frame);
    void notifyStateChanged();
    // No more reports: callbacks dropped, a picture being read is forgotten.
    void stopReporting();

private:
    std::function<void(const QStringList &)> onCapture_;
    std::function<void(const QImage &)> onFrame_;
    std::function<void()> onStateChanged_;
    std::unique_ptr<QFutureWatcher<QStringList>> reading_;
    int picturesRead_ = 0;
};

} // namespace quillomar

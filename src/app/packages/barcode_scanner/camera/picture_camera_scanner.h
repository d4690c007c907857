#pragma once

#include "packages/barcode_scanner/camera/frame_camera_scanner.h"

namespace quillomar {

// A camera whose pictures are handed to it (a picture file, or a test's frames) instead of
// coming from a device. It runs from start to stop, has a torch, and can be made to report an
// error as a device would.
class PictureCameraScanner final : public FrameCameraScanner {
public:
    bool isInitialized() const override { return initialized_; }
    Error error() const override { return error_; }
    bool isRunning() const override { return running_; }
    bool hasTorch() const override { return true; }
    bool isTorchOn() const override { return torch_; }
    void start() override;
    void stop() override;
    void release() override;
    void toggleTorch() override;

    // Shows the picture and reads it for codes while the camera runs.
    void feed(const QImage &picture);
    // From the next start on, the camera fails with this error (none: it works again).
    void failWith(Error error);

    int starts() const { return starts_; }
    int stops() const { return stops_; }
    bool isReleased() const { return released_; }

private:
    bool initialized_ = false;
    bool running_ = false;
    bool torch_ = false;
    bool released_ = false;
    Error error_ = Error::none;
    Error failure_ = Error::none;
    int starts_ = 0;
    int stops_ = 0;
};

} // namespace quillomar

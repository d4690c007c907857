#pragma once

#include "packages/barcode_scanner/camera/frame_camera_scanner.h"

#include <memory>

namespace quillomar {

// The machine's camera through Qt Multimedia: the back camera when there is one, else the
// default one, its pictures read by zbar. Without any camera it reports itself unavailable at
// once; a camera the system refuses to open is reported as a refused permission.
class PlatformCameraScanner final : public FrameCameraScanner {
public:
    PlatformCameraScanner();
    ~PlatformCameraScanner() override;

    bool isInitialized() const override { return initialized_; }
    Error error() const override { return error_; }
    bool isRunning() const override;
    bool hasTorch() const override;
    bool isTorchOn() const override;
    void start() override;
    void stop() override;
    void release() override;
    void toggleTorch() override;

private:
    struct Device;
    void fail(Error error);

    std::unique_ptr<Device> device_;
    bool initialized_ = false;
    bool released_ = false;
    Error error_ = Error::none;
};

} // namespace quillomar

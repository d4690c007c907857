#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QImage;

namespace quillomar {

struct BarcodeLookup;

// The platform's camera barcode scanner: start, stop, release, torch, its state, the live
// picture and the codes of each capture. PlatformCameraScanner (camera/) is the real one.
class CameraScanner {
public:
    enum class Error { none, permissionDenied, unavailable };

    virtual ~CameraScanner() = default;
    // Whether start has run once (the camera was asked for).
    virtual bool isInitialized() const = 0;
    virtual Error error() const = 0;
    virtual bool isRunning() const = 0;
    virtual bool hasTorch() const = 0;
    virtual bool isTorchOn() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Lets the camera go for good; nothing is reported afterwards.
    virtual void release() = 0;
    virtual void toggleTorch() = 0;
    // Called with the raw texts of the codes of every capture.
    virtual void setOnCapture(std::function<void(const QStringList &)> onCapture) = 0;
    // Called with every picture for the preview.
    virtual void setOnFrame(std::function<void(const QImage &)> onFrame) = 0;
    // Called after the error, running or torch state changed.
    virtual void setOnStateChanged(std::function<void()> onChanged) = 0;
};

// What the camera scanner sheet does with captures and lifecycle changes, apart from drawing:
// the first non-blank code of each capture, duplicates of the last code within 1500 ms dropped,
// each other code passed to the code action, and the status line that follows.
class CameraScanSession {
public:
    static constexpr qint64 kDuplicateWindowMs = 1500;
    using CodeAction = std::function<BarcodeLookup(const QString &code)>;

    struct Status {
        QString key; // translation key; empty before any code ("camera_scan_hint" is shown)
        QString parameterName;
        QString parameterValue;
        bool isError = false;
    };

    // The camera starts by itself; elapsedMs reads the sheet's stopwatch.
    CameraScanSession(CameraScanner &camera, CodeAction onCode, std::function<qint64()> elapsedMs);
    ~CameraScanSession();

    void onCapture(const QStringList &rawCodes);
    // The application became active (true) or inactive (false).
    void onApplicationActive(bool active);
    // The sheet is closing: no more detections; the camera is released.
    void close();

    const Status &status() const { return status_; }
    // Called after a found product (the haptic selection click).
    std::function<void()> onFound;
    // Called after the status changed.
    std::function<void()> onStatusChanged;

private:
    void detect(const QString &code);

    CameraScanner &camera_;
    CodeAction onCode_;
    std::function<qint64()> elapsedMs_;
    std::optional<QString> lastCode_;
    qint64 lastCodeAt_ = 0;
    Status status_;
    bool shown_ = true;
};

} // namespace quillomar

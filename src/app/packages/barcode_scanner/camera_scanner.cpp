/*
 * Reduces camera captures to single detections and turns each into a lookup and a status line. A
 * capture passes from the camera through onCapture to detect, which drops repeats, asks the code
 * action and announces the new status. The camera is held by reference, so it must outlive the
 * session, which releases it on closing.
 */
#include "packages/barcode_scanner/camera_scanner.h"

#include "packages/barcode_scanner/barcode_lookup.h"

namespace quillomar {

CameraScanSession::CameraScanSession(CameraScanner &camera, CodeAction onCode, std::function<qint64()> elapsedMs)
    : camera_(camera), onCode_(std::move(onCode)), elapsedMs_(std::move(elapsedMs))
{
    camera_.setOnCapture([this](const QStringList &codes) { onCapture(codes); });
    camera_.start();
}

CameraScanSession::~CameraScanSession()
{
    close();
}

void CameraScanSession::onCapture(const QStringList &rawCodes)
{
    for (const QString &raw : rawCodes) {
        if (!raw.trimmed().isEmpty()) {
            detect(raw);
            return; // the rest of the capture is ignored
        }
    }
}

void CameraScanSession::detect(const QString &raw)
{
    const QString code = raw.trimmed();
    if (code.isEmpty() || !shown_)
        return;
    const qint64 now = elapsedMs_();
    // A code seen at 0, 1000 and 2000 ms is acted on once, as each gap is 1000; seen next at 3500
    // it counts again, since 1500 is not below the window.
    const bool duplicate = lastCode_ == code && now - lastCodeAt_ < kDuplicateWindowMs;
    // Updated on every detection, so a code held in view stays suppressed.
    lastCode_ = code;
    lastCodeAt_ = now;
    if (duplicate)
        return;
    const BarcodeLookup found = onCode_(code);
    if (found.product) {
        // Runs before status_ changes, so a listener still reads the previous status here.
        if (onFound)
            onFound();
        status_ = {QStringLiteral("camera_scan_added"), QStringLiteral("name"), found.product->name, false};
    } else if (found.ambiguous) {
        status_ = {QStringLiteral("scan_choose_variation"), {}, {}, true};
    } else {
        status_ = {QStringLiteral("camera_scan_unknown"), QStringLiteral("code"), code, true};
    }
    if (onStatusChanged)
        onStatusChanged();
}

void CameraScanSession::onApplicationActive(bool active)
{
    // A refused permission is not retried on return to the application; an unavailable camera is.
    if (!shown_ || !camera_.isInitialized() || camera_.error() == CameraScanner::Error::permissionDenied)
        return;
    if (active)
        camera_.start();
    else
        camera_.stop();
}

void CameraScanSession::close()
{
    if (!shown_)
        return;
    // Makes a second close, such as the destructor's, do nothing.
    shown_ = false;
    camera_.setOnCapture({});
    camera_.setOnFrame({});
    camera_.setOnStateChanged({});
    camera_.release();
}

} // namespace quillomar

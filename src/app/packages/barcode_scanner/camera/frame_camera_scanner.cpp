/*
 * Hands each non-null picture to the preview and, when no earlier one is still being read, to a
 * thread pool worker that looks for codes. The result comes back through the future watcher in the
 * watcher's own thread, where the picture is counted and any codes are reported. Subclasses supply
 * pictures through deliverFrame and end all reports with stopReporting.
 */
#include "packages/barcode_scanner/camera/frame_camera_scanner.h"

#include "packages/barcode_scanner/camera/barcode_image_reader.h"

#include <QImage>
#include <QtConcurrent>

namespace quillomar {

FrameCameraScanner::FrameCameraScanner() = default;

FrameCameraScanner::~FrameCameraScanner()
{
    stopReporting();
}

void FrameCameraScanner::setOnCapture(std::function<void(const QStringList &)> onCapture)
{
    onCapture_ = std::move(onCapture);
}

void FrameCameraScanner::setOnFrame(std::function<void(const QImage &)> onFrame)
{
    onFrame_ = std::move(onFrame);
}

void FrameCameraScanner::setOnStateChanged(std::function<void()> onChanged)
{
    onStateChanged_ = std::move(onChanged);
}

void FrameCameraScanner::deliverFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    if (onFrame_)
        onFrame_(frame);
    // Pictures are skipped rather than queued, so reading that is slower than the camera builds up
    // no backlog.
    if (!onCapture_ || (reading_ && reading_->isRunning()))
        return;
    if (!reading_) {
        reading_ = std::make_unique<QFutureWatcher<QStringList>>();
        QObject::connect(reading_.get(), &QFutureWatcherBase::finished, reading_.get(), [this] {
            const QStringList codes = reading_->result();
            ++picturesRead_;
            // The callback is checked again because it may have been cleared while the worker was
            // reading.
            if (!codes.isEmpty() && onCapture_)
                onCapture_(codes);
        });
    }
    // The worker reads its own copy of the picture (images are shared, never written to).
    reading_->setFuture(QtConcurrent::run(&readBarcodes, frame));
}

void FrameCameraScanner::notifyStateChanged()
{
    if (onStateChanged_)
        onStateChanged_();
}

void FrameCameraScanner::stopReporting()
{
    onCapture_ = {};
    onFrame_ = {};
    onStateChanged_ = {};
    // A watcher going away reports nothing; the worker finishes on its own copy.
    reading_.reset();
}

} // namespace quillomar

#pragma once

#include "packages/barcode_scanner/camera_scanner.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace quillomar {

class GlyphView;

// Builds the camera a sheet uses; the machine's own camera when none is given.
using CameraScannerFactory = std::function<std::unique_ptr<CameraScanner>()>;

// The live picture of the camera covering its area, on black with rounded corners of 16, under
// the scan frame (a centred rectangle 75 % of the width and 45 % of the height, white border 2
// wide, corners of 12), which lets every touch through.
class CameraPreview : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreview(QWidget *parent = nullptr);
    void setFrame(const QImage &frame);
    const QImage &frame() const { return frame_; }
    // Where the scan frame stands in a preview of that size.
    static QRectF scanFrameRect(const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage frame_;
};

// The camera scanning sheet's content: the header (title, torch, close), the camera area (the
// preview, or the error view when the camera reports an error) and the status line. It owns
// the camera; codes go to the code action through a CameraScanSession, timed on the sheet's
// stopwatch (the clock's monotonic reading since the sheet was built). While it is open it
// stops the camera when the application becomes inactive and starts it again when it becomes
// active, unless the camera permission was refused.
class CameraScannerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDuplicateWindowMs = CameraScanSession::kDuplicateWindowMs;

    CameraScannerSheet(CameraScanSession::CodeAction onCode, std::unique_ptr<CameraScanner> camera,
                       QWidget *parent = nullptr);
    ~CameraScannerSheet() override;

    CameraScanner &camera() const { return *camera_; }
    const CameraScanSession::Status &status() const { return session_->status(); }
    // Milliseconds on the sheet's stopwatch.
    qint64 stopwatchMs() const;
    // The sheet closes: no more lifecycle changes or detections; the camera is released.
    void finish();

Q_SIGNALS:
    // The close button was pressed.
    void closeRequested();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshCamera();
    void refreshStatus();
    void refreshTexts();

    std::unique_ptr<CameraScanner> camera_;
    std::unique_ptr<CameraScanSession> session_;
    qint64 builtAtMs_ = 0;
    bool watchingLifecycle_ = false;
    QLabel *title_ = nullptr;
    QToolButton *torch_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QStackedLayout *area_ = nullptr;
    CameraPreview *preview_ = nullptr;
    QWidget *errorView_ = nullptr;
    GlyphView *errorIcon_ = nullptr;
    QLabel *errorText_ = nullptr;
    GlyphView *statusIcon_ = nullptr;
    QLabel *statusText_ = nullptr;
    QString statusFull_;
};

// Opens the camera scanning sheet over the window of context, along its bottom edge: 75 % of
// the window's height, at most 600. onCode runs for each detected code that is not a
// duplicate. Completes when the sheet has closed.
QCoro::Task<> showCameraScannerSheet(QWidget *context, CameraScanSession::CodeAction onCode,
                                     CameraScannerFactory makeCamera = {});

} // namespace quillomar

/*
 * Shows a camera's live picture in a sheet along the bottom of a window and passes detected codes
 * to the caller's action. showCameraScannerSheet puts a CameraScannerSheet in an overlay dialog
 * and waits for it to close. The sheet owns the camera and a CameraScanSession that refers to it:
 * frames flow from the camera to CameraPreview, camera state changes lead to refreshCamera, and
 * status changes in the session lead to refreshStatus. The two refresh methods read the current
 * state afresh instead of being handed it, so they can be repeated at any time once the session
 * exists. finish ends the work when the dialog closes, and the destructor calls it again.
 */
#include "packages/barcode_scanner/presentation/camera_scanner_sheet.h"

#include "localization/localization_service.h"
#include "packages/barcode_scanner/camera/platform_camera_scanner.h"
#include "runtime/clock.h"
#include "widgets/alert_dialog.h"
#include "widgets/dialog_header.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"
#include "styles/theme_constants.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// Shared by the preview and the error view, so the camera area keeps its shape when one replaces
// the other.
constexpr int kAreaRadius = 16;
constexpr int kFrameRadius = 12;
// The share decides the height up to a window height of 800, where 0.75 gives exactly 600; above
// that the maximum applies.
constexpr double kSheetShare = 0.75;
constexpr int kSheetMaxHeight = 600;
constexpr int kSheetMaxWidth = 640;
constexpr int kSheetRadius = 28;

// The highest surface container: the surface tinted a little further towards its text colour.
QColor surfaceContainerHighest(const ColorScheme &colors)
{
    return mixColors(colors.surface, colors.onSurface, 0.12);
}

// The text laid out in at most two lines of width, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    // With no width there is nothing to break lines against, so the text goes back uncut.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<QTextLine> lines;
    // A third line is laid out just to learn that the text does not fit in two; the lines after it
    // do not matter, so the loop stops there.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 3; line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    if (lines.size() <= 2)
        return text;
    // The second line takes everything from its start to the end of the text, not just its own
    // words, so that elidedText sees the overflow and adds the ellipsis. If "aaa bbb ccc" breaks
    // after each word, the lines start at 0, 4 and 8: first is "aaa " and "bbb ccc" is what gets
    // cut.
    const int secondStart = lines[1].textStart();
    const QString first = text.left(secondStart);
    const QString rest = QFontMetrics(font).elidedText(text.mid(secondStart), Qt::ElideRight, width);
    // The space at which the line was broken stays at the end of first; the line feed takes its
    // place.
    return first.endsWith(QLatin1Char(' ')) ? first.chopped(1) + QLatin1Char('\n') + rest : first + QLatin1Char('\n') + rest;
}

// A 48 by 48 icon button of the header; its tooltip follows the language (refreshTexts).
QToolButton *headerButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(widget_metrics::kMinTapTarget, widget_metrics::kMinTapTarget);
    button->setIconSize(QSize(widget_metrics::kIconSize, widget_metrics::kIconSize));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The scan frame over the preview; clicks and touches pass through it.
class ScanFrame final : public QWidget {
public:
    explicit ScanFrame(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("camera-scan-frame"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke is centred on the rectangle's edge, so a width of 2 reaches one unit to
        // either side of scanFrameRect.
        painter.setPen(QPen(QColor::fromRgba(theme::camera::kAimFrame), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(CameraPreview::scanFrameRect(size()), kFrameRadius, kFrameRadius);
    }
};

// The sheet along the bottom of the window: as wide as the window up to 640, centred, and 75 %
// of the window's height up to 600.
std::optional<QRect> sheetPlace(QSize area)
{
    // A window of 1000 by 700 gives a height of 525 and a width of 640, placed at x 180 and y 175.
    // At 1000 by 900 the share would be 675, so the height stops at 600 and y is 300.
    const int h = std::min(int(area.height() * kSheetShare), kSheetMaxHeight);
    const int w = std::min(area.width(), kSheetMaxWidth);
    return QRect((area.width() - w) / 2, area.height() - h, w, h);
}

} // namespace

// The scan frame fills the preview through a layout without margins, so both have the same size
// and scanFrameRect gives the same place for either.
CameraPreview::CameraPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("camera-scan-preview"));
    auto *frame = new ScanFrame(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

// A preview of 400 by 200 gets a frame of 300 by 90 at (50, 55).
QRectF CameraPreview::scanFrameRect(const QSizeF &size)
{
    const QSizeF frame(size.width() * 0.75, size.height() * 0.45);
    return QRectF(QPointF((size.width() - frame.width()) / 2, (size.height() - frame.height()) / 2), frame);
}

void CameraPreview::setFrame(const QImage &frame)
{
    // Just the latest picture is kept. update() schedules a repaint instead of painting now, so
    // frames that arrive faster than the screen repaints replace one another and do not queue up.
    frame_ = frame;
    update();
}

void CameraPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kAreaRadius, kAreaRadius);
    painter.fillPath(clip, QColor::fromRgba(theme::camera::kBackdrop));
    // The backdrop is already painted here, so the area has its rounded shape before the first
    // picture arrives.
    if (frame_.isNull())
        return;
    painter.setClipPath(clip);
    // The picture covers the area: scaled to fill it, centred, the overflow cut off.
    const QSizeF scaled = QSizeF(frame_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // A picture of 640 by 480 in an area of 400 by 400 is scaled to about 533 by 400 and starts at
    // x -67; the clip removes the overflow on both sides and rounds the corners.
    const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.drawImage(target, frame_);
}

// Takes ownership of the camera, which must not be null because it is used without a check. The
// order matters: the widgets come first, then the camera's callbacks that use them, then the
// session, and last the texts, which read the session's status.
CameraScannerSheet::CameraScannerSheet(CameraScanSession::CodeAction onCode, std::unique_ptr<CameraScanner> camera,
                                       QWidget *parent)
    : QWidget(parent), camera_(std::move(camera)), builtAtMs_(Clock::current().elapsedMs())
{
    setObjectName(QStringLiteral("camera-scan-sheet"));
    const auto &colors = WidgetStyle::colors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(space::kLg, space::kSm, space::kLg, space::kLg);
    column->setSpacing(space::kMd);

    // Header: the title on one line, the torch while there is a camera, the close button.
    torch_ = headerButton(QStringLiteral("camera-scan-torch"), this);
    torch_->setCheckable(true);
    // The click has already flipped the checkable button by itself. refreshCamera sets it again
    // from what the camera reports, so a torch that did not switch does not look switched.
    connect(torch_, &QToolButton::clicked, this, [this] {
        camera_->toggleTorch();
        refreshCamera();
    });
    DialogHeaderContent heading;
    heading.titleName = QStringLiteral("camera-scan-title");
    heading.titleSize = 20;
    heading.titleShrinks = true;
    heading.closeName = QStringLiteral("camera-scan-close");
    heading.closeKind = DialogCloseKind::toolButton;
    heading.spacing = space::kXs;
    const DialogHeader header = buildDialogHeader(heading, this);
    title_ = header.title;
    close_ = header.close;
    // Inserting at the close button's index puts the torch directly before it.
    header.row->insertWidget(header.row->indexOf(close_), torch_);
    connect(close_, &QAbstractButton::clicked, this, &CameraScannerSheet::closeRequested);
    column->addLayout(header.row);

    // The camera area: the preview, or the error view in its place.
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("camera-scan-area"));
    // Shows one of its widgets at a time. The preview is added first and so is current until
    // refreshCamera chooses.
    area_ = new QStackedLayout(area);
    area_->setContentsMargins(0, 0, 0, 0);
    preview_ = new CameraPreview(area);
    area_->addWidget(preview_);
    errorView_ = new QFrame(area);
    errorView_->setObjectName(QStringLiteral("camera-scan-error"));
    errorView_->setStyleSheet(QStringLiteral("#camera-scan-error { background: %1; border-radius: %2px; }")
                                  .arg(WidgetStyle::css(surfaceContainerHighest(colors)))
                                  .arg(kAreaRadius));
    auto *errorColumn = new QVBoxLayout(errorView_);
    errorColumn->setContentsMargins(space::all(space::kXxl));
    errorColumn->setSpacing(space::kMd);
    errorColumn->addStretch(1);
    errorIcon_ = new GlyphView(Glyph::cameraOff, &ColorScheme::onSurfaceVariant, 48, errorView_);
    errorIcon_->setObjectName(QStringLiteral("camera-scan-error-icon"));
    errorColumn->addWidget(errorIcon_, 0, Qt::AlignHCenter);
    errorText_ = new QLabel(errorView_);
    errorText_->setObjectName(QStringLiteral("camera-scan-error-text"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    WidgetStyle::setFont(errorText_, widget_metrics::kBodyLarge);
    WidgetStyle::setTextColour(errorText_, colors.onSurface);
    errorColumn->addWidget(errorText_);
    errorColumn->addStretch(1);
    area_->addWidget(errorView_);
    column->addWidget(area, 1);

    // The status line.
    auto *status = new QHBoxLayout;
    status->setSpacing(space::kSm);
    statusIcon_ = new GlyphView(Glyph::qrScanner, &ColorScheme::onSurfaceVariant, 24, this);
    statusIcon_->setObjectName(QStringLiteral("camera-scan-status-icon"));
    status->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    statusText_ = new QLabel(this);
    statusText_->setObjectName(QStringLiteral("camera-scan-status"));
    statusText_->setWordWrap(true);
    statusText_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The text is cut to the label's width, so that width must not depend on the text. Ignored
    // makes the layout disregard the text's own width, and a long message cannot widen the sheet.
    statusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    WidgetStyle::setFont(statusText_, widget_metrics::kBody);
    status->addWidget(statusText_, 1);
    column->addLayout(status);

    // Both callbacks are set before the session exists, so a frame or an error that comes as soon
    // as the camera starts is not missed.
    camera_->setOnFrame([this](const QImage &frame) { preview_->setFrame(frame); });
    camera_->setOnStateChanged([this] { refreshCamera(); });
    // The session starts the camera.
    session_ = std::make_unique<CameraScanSession>(*camera_, std::move(onCode), [this] { return stopwatchMs(); });
    // No haptic feedback on a desktop till: a found product is acknowledged by the status line.
    session_->onStatusChanged = [this] { refreshStatus(); };
    // The application's lifecycle arrives as the state-change event sent to the application.
    qApp->installEventFilter(this);
    watchingLifecycle_ = true;
    refreshTexts();
    refreshCamera();
}

CameraScannerSheet::~CameraScannerSheet()
{
    // Covers a sheet that is destroyed without its dialog having finished.
    finish();
}

qint64 CameraScannerSheet::stopwatchMs() const
{
    return Clock::current().elapsedMs() - builtAtMs_;
}

void CameraScannerSheet::finish()
{
    // The flag makes the filter's removal happen once, and qApp is null when the application
    // object has already gone.
    if (watchingLifecycle_ && qApp)
        qApp->removeEventFilter(this);
    watchingLifecycle_ = false;
    // The session is closed but not destroyed, so status() remains valid afterwards. A second
    // finish calls close again, so close has to tolerate being repeated.
    if (session_)
        session_->close();
}

bool CameraScannerSheet::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, hence the test of
    // the receiver. The event is passed on to the base class and not consumed here.
    if (watchingLifecycle_ && watched == qApp && event->type() == QEvent::ApplicationStateChange) {
        // Becoming active again starts the camera, becoming inactive stops it; hidden and
        // suspended change nothing.
        const Qt::ApplicationState state = static_cast<QApplicationStateChangeEvent *>(event)->applicationState();
        if (state == Qt::ApplicationActive)
            session_->onApplicationActive(true);
        else if (state == Qt::ApplicationInactive)
            session_->onApplicationActive(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Uses the camera and the widgets but not session_, so the camera may report a change while the
// session is still being constructed.
void CameraScannerSheet::refreshCamera()
{
    const CameraScanner::Error error = camera_->error();
    if (error == CameraScanner::Error::none) {
        area_->setCurrentWidget(preview_);
    } else {
        // A refused permission has its own icon and text; the other errors share the general
        // "camera_unavailable" message.
        const bool refused = error == CameraScanner::Error::permissionDenied;
        errorIcon_->setGlyph(refused ? Glyph::noPhotography : Glyph::cameraOff);
        errorText_->setText(translate(refused ? QStringLiteral("camera_permission_denied") : QStringLiteral("camera_unavailable")));
        area_->setCurrentWidget(errorView_);
    }
    // The button needs a running camera as well as a torch, so it disappears when the camera
    // stops, for example when the application becomes inactive.
    const bool torchShown = camera_->isRunning() && camera_->hasTorch();
    torch_->setVisible(torchShown);
    const bool on = camera_->isTorchOn();
    torch_->setChecked(on);
    torch_->setIcon(glyphIcon(on ? Glyph::flashOn : Glyph::flashOff,
                              on ? GlyphColour(&ColorScheme::primary) : GlyphColour(&ColorScheme::onSurfaceVariant)));
}

void CameraScannerSheet::refreshStatus()
{
    const CameraScanSession::Status &now = session_->status();
    QString text;
    // An empty key means the session has nothing to report, and the line falls back to the
    // scanning hint.
    if (now.key.isEmpty()) {
        statusIcon_->setGlyph(Glyph::qrScanner);
        statusIcon_->setColour(&ColorScheme::onSurfaceVariant);
        text = translate(QStringLiteral("camera_scan_hint"));
    } else {
        statusIcon_->setGlyph(now.isError ? Glyph::error : Glyph::check);
        statusIcon_->setColour(now.isError ? &ColorScheme::error : &ColorScheme::primary);
        // A message has at most one parameter; an empty name means the text is translated without
        // one.
        text = now.parameterName.isEmpty() ? translate(now.key)
                                           : translateParams(now.key, {{now.parameterName, now.parameterValue}});
    }
    statusFull_ = text;
    // Assistive technology hears the whole text whenever it changes (a label announces its
    // new name); the screen shows at most two lines of it.
    statusText_->setAccessibleName(text);
    statusText_->setToolTip(text);
    // The cut depends on the label's present width, so it has to be made again after a resize.
    statusText_->setText(twoLines(text, statusText_->font(), statusText_->width()));
}

void CameraScannerSheet::refreshTexts()
{
    // Before the layout has given the title room its width may be tiny; at least 40 is assumed so
    // that some of the text remains. The tooltip holds the uncut title.
    title_->setText(title_->fontMetrics().elidedText(translate(QStringLiteral("camera_scan_title")), Qt::ElideRight,
                                                     std::max(40, title_->width())));
    title_->setToolTip(translate(QStringLiteral("camera_scan_title")));
    torch_->setToolTip(translate(QStringLiteral("camera_torch")));
    torch_->setAccessibleName(translate(QStringLiteral("camera_torch")));
    close_->setToolTip(translate(QStringLiteral("close")));
    close_->setAccessibleName(translate(QStringLiteral("close")));
    // The error text and the status line are translated too, so a language change has to go
    // through both. refreshStatus reads session_, which must exist by now.
    refreshCamera();
    refreshStatus();
}

void CameraScannerSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change event can reach the sheet while its constructor is still running; without a session
    // there is no status to translate yet.
    if (event->type() == QEvent::LanguageChange && session_)
        refreshTexts();
}

void CameraScannerSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The title and the status line are cut to their widths, so a new size needs them cut again
    // from the full texts.
    refreshTexts();
}

QCoro::Task<> showCameraScannerSheet(QWidget *context, CameraScanSession::CodeAction onCode,
                                     CameraScannerFactory makeCamera)
{
    // An empty factory selects the machine's own camera. A factory that is given must return a
    // camera, since the sheet does not check for null.
    std::unique_ptr<CameraScanner> camera = makeCamera ? makeCamera() : std::make_unique<PlatformCameraScanner>();
    auto *dialog = new PlacedOverlayDialog(context, &sheetPlace);
    dialog->setObjectName(QStringLiteral("camera-scan-dialog"));
    // The sheet stands on the window's bottom edge, so its lower corners are square and just the
    // upper ones are rounded. The single argument fills both places marked %1.
    dialog->panel()->setStyleSheet(QStringLiteral("#dialog-surface { border-bottom-left-radius: 0; "
                                                  "border-bottom-right-radius: 0; border-top-left-radius: %1px; "
                                                  "border-top-right-radius: %1px; }")
                                       .arg(kSheetRadius));
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *sheet = new CameraScannerSheet(std::move(onCode), std::move(camera), dialog->panel());
    layout->addWidget(sheet);
    // The close button takes the same way out as other dismissals: reject() makes the dialog emit
    // finished, which runs the sheet's finish.
    QObject::connect(sheet, &CameraScannerSheet::closeRequested, dialog, &QDialog::reject);
    // However it closes (the close button, Escape, a tap on the scrim), the camera goes at once.
    QObject::connect(dialog, &QDialog::finished, sheet, &CameraScannerSheet::finish);
    // The coroutine is suspended here while the sheet is open, and the caller continues after the
    // dialog has closed.
    co_await execDialog(dialog);
}

} // namespace quillomar

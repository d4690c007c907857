#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"

#include "features/home/home.h"
#include "localization/localization_service.h"
#include "runtime/clock.h"
#include "utils/digit_normalization.h"
#include "utils/normalized_decimal_formatter.h"
#include "widgets/widget_style.h"
#include "widgets/shown_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

namespace quillomar {

namespace {

bool isEnter(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// A message bar at the bottom of the active window that goes after a while.
void showMessageBar(const QString &text, qint64 durationMs)
{
    QWidget *window = shownWindow();
    if (!window)
        return;
    auto *bar = new QLabel(text, window);
    bar->setObjectName(QStringLiteral("scan-message"));
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; padding: 12px 18px; border-radius: 6px; }")
                           .arg(WidgetStyle::css(QColor::fromRgba(theme::snackbar::kBackground)),
                                WidgetStyle::css(QColor::fromRgba(theme::snackbar::kForeground))));
    bar->adjustSize();
    bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - 24);
    bar->show();
    bar->raise();
    QTimer::singleShot(int(durationMs), bar, &QObject::deleteLater);
}

} // namespace

BarcodeScannerService::BarcodeScannerService(std::shared_ptr<HomeRightController> catalogue)
    : catalogue_(std::move(catalogue)), startMs_(Clock::current().elapsedMs())
{
}

BarcodeScannerService::~BarcodeScannerService()
{
    listen(false);
}

qint64 BarcodeScannerService::clockMs() const
{
    return Clock::current().elapsedMs() - startMs_;
}

void BarcodeScannerService::onInit()
{
    // Slow typing never piles up into a burst: a buffer left alone for 500 ms is cleared.
    staleWatch_ = Clock::current().createTimer();
    staleWatch_->onTimeout([this] {
        if (!buffer.value().isEmpty())
            resetBuffer();
    });
    bufferWatch_ = buffer.subscribe([this](const QString &text) {
        if (text.isEmpty())
            staleWatch_->stop();
        else
            staleWatch_->start(kStaleBufferMs);
    });
    listen(true);
}

void BarcodeScannerService::onClose()
{
    listen(false);
    bufferWatch_.cancel();
    staleWatch_.reset();
    scanFields_.clear();
}

void BarcodeScannerService::listen(bool on)
{
    if (on == listening_ || !qApp)
        return;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    listening_ = on;
}

bool BarcodeScannerService::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // One key event travels from the window to the focused widget and on to its parents; it is
    // looked at once, where it enters.
    if (qobject_cast<QWindow *>(watched)) {
        lastSeen_ = event;
        lastSeenStamp_ = static_cast<QKeyEvent *>(event)->timestamp();
        lastSeenType_ = event->type();
    } else if (auto *widget = qobject_cast<QWidget *>(watched)) {
        if (lastSeen_ == event && lastSeenStamp_ == static_cast<QKeyEvent *>(event)->timestamp()
            && lastSeenType_ == event->type()) {
            return false;
        }
        QWidget *focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow())
            return false;
    } else {
        return false;
    }
    return handleKeyEvent(*static_cast<QKeyEvent *>(event));
}

qint64 BarcodeScannerService::gapSinceLastKey(const QKeyEvent &event, qint64 now) const
{
    const auto stamp = qint64(event.timestamp());
    if (stamp > 0 && lastEventStamp_ && *lastEventStamp_ > 0 && stamp >= *lastEventStamp_)
        return stamp - *lastEventStamp_;
    if (!lastKeyTime_)
        return 86400LL * 1000;
    return now - *lastKeyTime_;
}

bool BarcodeScannerService::handleKeyEvent(const QKeyEvent &event)
{
    // The Enter that ended a scan is known by its address and time stamp only while it is being
    // delivered: any other key seen after it ends that, or a later key made at the same address
    // with the same stamp (synthetic keys carry none) would be taken for it and swallowed.
    if (handledScanKey_ && (handledScanKey_ != &event || handledScanStamp_ != event.timestamp()
                            || event.type() != QEvent::KeyPress))
        handledScanKey_ = nullptr;
    if (event.type() == QEvent::KeyRelease)
        return false;
    // On the sales screen a burst is a product to add. Anywhere else it is recognised only in an
    // amount field, so that a code is never taken for an amount (a tender, a payment).
    const bool salesScreen = activeTest_ && activeTest_();
    if (event.isAutoRepeat() || (!salesScreen && !amountFieldFocused())) {
        resetBuffer();
        return false;
    }
    // A burst stays where it began: keys typed into an amount field of a dialog that then closed
    // are not the start of a scan on the sales screen, nor keys of one field those of another.
    if (!buffer.value().isEmpty() && (salesScreen != burstOnSalesScreen_ || QApplication::focusWidget() != burstFocus_))
        resetBuffer();
    const qint64 now = clockMs();
    const qint64 gap = gapSinceLastKey(event, now);
    const bool fast = gap < kFastKeyMs;

    if (isEnter(event)) {
        const Stretch burst = burstSoFar();
        resetBuffer();
        if (!fast || burst.text.trimmed().size() < kMinimumLength)
            return false;
        const bool restored = restoreFocusedField(burst.snapshot);
        if (salesScreen)
            processBarcode(burst.text);
        else if (restored)
            showMessage(QStringLiteral("scan_not_an_amount"));
        handledScanKey_ = &event;
        handledScanStamp_ = event.timestamp();
        return true;
    }
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) {
        resetBuffer();
        return false;
    }
    const auto character = printableCharacter(event.text());
    if (!character)
        return false;
    takeCharacter(*character, gap, salesScreen);
    lastKeyTime_ = now;
    lastEventStamp_ = qint64(event.timestamp());
    return false;
}

void BarcodeScannerService::takeCharacter(const QString &character, qint64 gap, bool salesScreen)
{
    const bool continues = !buffer.value().isEmpty() && gap < kBurstPauseMs;
    if (continues && gap < kFastKeyMs) {
        run_.text += character;
        ++runLength_;
        if (runLength_ >= 2)
            runJoined_ = true;
        burst_.text += character;
    } else if (continues) {
        // A pause that may lie inside one scan. A run of one key that followed another lone key
        // was typed by hand: the burst can only begin there.
        if (!runJoined_)
            burst_ = run_;
        const bool afterRun = runLength_ >= 2;
        run_ = Stretch{snapshotFocusedField(), character};
        runLength_ = 1;
        runJoined_ = afterRun;
        burst_.text += character;
    } else {
        // A new burst; the snapshot is the field before this key reaches it.
        run_ = Stretch{snapshotFocusedField(), character};
        burst_ = run_;
        runLength_ = 1;
        runJoined_ = true;
        burstOnSalesScreen_ = salesScreen;
        burstFocus_ = QApplication::focusWidget();
        buffer.set(QString());
    }
    buffer.set(burst_.text);
}

BarcodeScannerService::Stretch BarcodeScannerService::burstSoFar() const
{
    return runJoined_ ? burst_ : run_;
}

bool BarcodeScannerService::takeHandledScanKey(const QKeyEvent &event)
{
    if (handledScanKey_ != &event || handledScanStamp_ != event.timestamp() || event.type() != QEvent::KeyPress
        || !isEnter(event))
        return false;
    handledScanKey_ = nullptr;
    return true;
}

void BarcodeScannerService::registerScanField(QWidget *field, std::function<void()> action)
{
    scanFields_[field] = std::move(action);
}

void BarcodeScannerService::unregisterScanField(QWidget *field)
{
    scanFields_.erase(field);
}

bool BarcodeScannerService::amountFieldFocused()
{
    const auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    const auto *numbers = field ? dynamic_cast<const NormalizedDecimalValidator *>(field->validator()) : nullptr;
    return numbers && !numbers->formatter().digitsOnly();
}

std::optional<BarcodeScannerService::FieldSnapshot> BarcodeScannerService::snapshotFocusedField() const
{
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!field)
        return std::nullopt;
    return FieldSnapshot{field, field->text(), field->cursorPosition(), field->selectionStart(),
                         field->selectionLength()};
}

bool BarcodeScannerService::restoreFocusedField(const std::optional<FieldSnapshot> &snapshot)
{
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!field)
        return false;
    const bool same = snapshot && snapshot->field == field;
    if (same && field->text() != snapshot->text) {
        // Put back as the cashier's own edit, so that the field's listeners run.
        field->setText(snapshot->text);
        if (snapshot->selectionStart >= 0)
            field->setSelection(snapshot->selectionStart, snapshot->selectionLength);
        else
            field->setCursorPosition(snapshot->cursor);
        Q_EMIT field->textEdited(field->text());
    }
    if (const auto action = scanFields_.find(field); action != scanFields_.end()) {
        const auto run = action->second;
        run();
    }
    return same && field->text() == snapshot->text;
}

void BarcodeScannerService::resetBuffer()
{
    buffer.set(QString());
    lastKeyTime_.reset();
    lastEventStamp_.reset();
    burst_ = {};
    run_ = {};
    runLength_ = 0;
    runJoined_ = true;
}

bool BarcodeScannerService::processBarcode(const QString &code)
{
    return handleCode(code, true).product.has_value();
}

BarcodeLookup BarcodeScannerService::handleCode(const QString &code, bool notify)
{
    const QString trimmed = code.trimmed();
    buffer.set(QString());
    if (trimmed.size() < kMinimumLength)
        return {};
    BarcodeLookup found = lookup(trimmed);
    if (found.product)
        catalogue_->onAddProduct(*found.product);
    else if (notify)
        showMessage(found.ambiguous ? QStringLiteral("scan_choose_variation") : QStringLiteral("no_products_found"));
    return found;
}

BarcodeLookup BarcodeScannerService::lookup(const QString &code) const
{
    const QString normalized = normalizeCode(code);
    if (normalized.size() < kMinimumLength || !catalogue_)
        return {};
    auto matches = catalogue_->productsWithCode(normalized);
    if (matches.size() == 1)
        return {std::move(matches.front()), false};
    return {std::nullopt, matches.size() > 1};
}

std::optional<ProductUIModel> BarcodeScannerService::productForCode(const QString &code) const
{
    return lookup(code).product;
}

QString BarcodeScannerService::normalizeCode(const QString &text)
{
    return asciiDigits(text.trimmed()).toUpper();
}

std::optional<QString> BarcodeScannerService::printableCharacter(const QString &text)
{
    const auto codePoints = text.toUcs4();
    if (codePoints.size() != 1)
        return std::nullopt;
    const char32_t c = codePoints.front();
    if (c <= 31 || (c >= 127 && c <= 159) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000)
        return std::nullopt;
    return text;
}

void BarcodeScannerService::showMessage(const QString &key)
{
    if (messageSink_) {
        messageSink_(key);
        return;
    }
    showMessageBar(translate(key), kMessageMs);
}

} // namespace quillomar

#pragma once

#include "packages/barcode_scanner/barcode_lookup.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QEvent;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace quillomar {

class ClockTimer;
class HomeRightController;

// Recognises a hardware scanner's burst (characters less than 50 ms apart, ended by Enter)
// among all key events of the application while the sales screen is current, puts the focused
// text field back as it was before the burst, and adds the product with that code.
//
// A scanner on a busy machine may stall inside a code: a pause shorter than kBurstPauseMs
// between a run of fast keys and the next key (or between one key and a fast run after it)
// does not end the burst, so the whole code is looked up and the field goes back to what it
// held before the burst's first key. A cashier who types and then scans takes longer than that
// pause between the two, and two keys typed by hand are never joined to each other.
//
// Elsewhere (a dialog over the sales screen, another screen) the same burst typed into an
// amount field (a decimal field, NormalizedDecimalValidator without digitsOnly: the tendered
// cash, a payment line, a discount) is no amount either: the field is put back, the Enter that
// would have submitted it is consumed and "scan_not_an_amount" says a code was scanned.
// Typing by hand and on-screen keypads are not bursts and work as ever.
//
// It watches the application's key events through an event filter, which sees every key event
// before the focused widget. The characters of a burst still reach the focused field; only the
// Enter that ends an accepted burst is consumed.
class BarcodeScannerService : public LifecycleController {
    Q_OBJECT
public:
    static constexpr int kMinimumLength = 3;
    static constexpr qint64 kFastKeyMs = 50;
    static constexpr qint64 kBurstPauseMs = 200;
    static constexpr qint64 kStaleBufferMs = 500;
    static constexpr qint64 kMessageMs = 2000;

    explicit BarcodeScannerService(std::shared_ptr<HomeRightController> catalogue);
    ~BarcodeScannerService() override;

    // The characters of the burst so far.
    Observable<QString> buffer;

    // Set by the sales screen: whether it is showing and is the current route.
    void setActiveTest(std::function<bool()> test) { activeTest_ = std::move(test); }
    // Where "no_products_found", "scan_choose_variation" and "scan_not_an_amount" go; by
    // default a message bar at the bottom of the active window for 2 seconds.
    void setMessageSink(std::function<void(const QString &key)> sink) { messageSink_ = std::move(sink); }

    void onInit() override;
    void onClose() override;

    // The recogniser; true only for the Enter that ends an accepted burst.
    bool handleKeyEvent(const QKeyEvent &event);
    // True when the event is the Enter that ended the last accepted burst (then forgotten).
    bool takeHandledScanKey(const QKeyEvent &event);

    void registerScanField(QWidget *field, std::function<void()> action);
    void unregisterScanField(QWidget *field);

    bool processBarcode(const QString &code);
    BarcodeLookup handleCode(const QString &code, bool notify = true);
    BarcodeLookup lookup(const QString &code) const;
    std::optional<ProductUIModel> productForCode(const QString &code) const;

    static QString normalizeCode(const QString &text);
    static std::optional<QString> printableCharacter(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct FieldSnapshot {
        QPointer<QLineEdit> field;
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    // Characters typed since a point, and the focused field as it was at that point.
    struct Stretch {
        std::optional<FieldSnapshot> snapshot;
        QString text;
    };
    qint64 clockMs() const;
    qint64 gapSinceLastKey(const QKeyEvent &event, qint64 now) const;
    void resetBuffer();
    // Takes the next printable character: gap is the time since the last buffered one.
    void takeCharacter(const QString &character, qint64 gap, bool salesScreen);
    // The burst as it stands: a last run of one key joined to what came before only
    // tentatively is left out of it.
    Stretch burstSoFar() const;
    // True when the field now holds what it held before the burst.
    bool restoreFocusedField(const std::optional<FieldSnapshot> &snapshot);
    std::optional<FieldSnapshot> snapshotFocusedField() const;
    // The focused widget is a line edit that takes a decimal amount.
    static bool amountFieldFocused();
    void showMessage(const QString &key);
    void listen(bool on);

    std::shared_ptr<HomeRightController> catalogue_;
    std::function<bool()> activeTest_;
    std::function<void(const QString &)> messageSink_;
    qint64 startMs_ = 0;
    std::optional<qint64> lastKeyTime_;
    std::optional<qint64> lastEventStamp_;
    // The burst so far (from its first key) and its last run of fast keys alone, with how
    // many keys that run has and whether it is joined to what came before for sure (it has
    // fast keys itself, or follows a run that had) or only while it may still become a run.
    Stretch burst_;
    Stretch run_;
    int runLength_ = 0;
    bool runJoined_ = true;
    // Where the burst began: on the sales screen or in an amount field elsewhere, and the
    // focused widget then.
    bool burstOnSalesScreen_ = false;
    QPointer<QWidget> burstFocus_;
    // The Enter that ended the last accepted burst, by identity (address and time stamp).
    const void *handledScanKey_ = nullptr;
    quint64 handledScanStamp_ = 0;
    std::map<QWidget *, std::function<void()>> scanFields_;
    std::unique_ptr<ClockTimer> staleWatch_;
    ObservableSubscription bufferWatch_;
    bool listening_ = false;
    // The last key event seen, so that one event delivered to several receivers (the window,
    // then the focused widget, then its parents) counts once.
    const void *lastSeen_ = nullptr;
    quint64 lastSeenStamp_ = 0;
    int lastSeenType_ = 0;
    bool lastSeenAnswer_ = false;
};

} // namespace quillomar

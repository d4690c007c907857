#pragma once

#include "features/home/control_app_bar/pos_shortcut_config.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace quillomar {

// The sales screen's keyboard shortcuts: it watches every key event of the application (an
// application event filter, so it sees them before the focused control) while the widget it
// belongs to is on screen, and runs at most one action per key press. Nothing fires while a
// dialog stands over the screen, plain keys are left to a focused text field, and letter and
// digit shortcuts wait printableDelay: another key within that time cancels them (so that a
// scanner's fast burst never triggers one) and itself triggers nothing.
class PosShortcutListener : public QObject {
    Q_OBJECT
public:
    using Bindings = std::function<const std::vector<PosShortcutBinding> &()>;
    using OnAction = std::function<void(PosShortcutAction)>;

    static constexpr std::chrono::milliseconds kPrintableDelay{90};

    // The listener lives as long as owner (its parent) and listens while owner is shown.
    PosShortcutListener(QWidget *owner, Bindings bindings, OnAction onAction,
                        std::chrono::milliseconds printableDelay = kPrintableDelay);
    ~PosShortcutListener() override;

    bool hasPending() const { return pending_.isActive(); }
    // One key event as the application delivers it; true when it was consumed.
    bool onKey(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool onScreen() const;
    static bool textFieldHasFocus();

    QPointer<QWidget> owner_;
    Bindings bindings_;
    OnAction onAction_;
    QTimer pending_;
    PosShortcutAction pendingAction_ = PosShortcutAction::expressCheckout;
    // A key event travels up the widget chain and passes the filter once per widget: it is
    // decided once, the first time.
    struct SeenKey {
        const QEvent *event = nullptr;
        int type = 0;
        int key = 0;
        int modifiers = 0;
        quint64 timestamp = 0;
        bool repeat = false;
        bool operator==(const SeenKey &) const = default;
    };
    SeenKey lastSeen_;
    QPointer<QObject> lastReceiver_;
    bool lastAnswer_ = false;
};

// What each shortcut does: events on the bus, the cancel confirmation, the dialogs of the
// checkout and the invoice panel (given by the composition root; an action without one does
// nothing) and the focus of the product search.
class PosShortcutActions {
public:
    struct Dialogs {
        // The multiple-payment dialog; completes when it closes.
        std::function<QCoro::Task<>(QWidget *context)> multiplePay;
        // The invoice adjustments dialog; completes when it closes.
        std::function<QCoro::Task<>(QWidget *context)> invoiceAdjustments;
        // The checkout panel's payable amount; none without a checkout panel.
        std::function<std::optional<Money>()> payableAmount;
        // The sale controller's saving flag.
        std::function<bool()> isSaving;
    };

    PosShortcutActions(std::function<QWidget *()> contextProvider, Dialogs dialogs);

    QCoro::Task<> run(PosShortcutAction action);
    // Moves the keyboard focus into the catalogue's search field ("product-search"); false
    // when there is none.
    bool focusProductSearch() const;

private:
    QCoro::Task<> confirmCancel();
    bool saving() const { return dialogs_.isSaving && dialogs_.isSaving(); }

    std::function<QWidget *()> contextProvider_;
    Dialogs dialogs_;
};

} // namespace quillomar

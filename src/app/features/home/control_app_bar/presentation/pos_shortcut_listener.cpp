/*
 * Decides which key presses are shortcuts and carries out the actions they stand for. The event
 * filter recognises a key event climbing from a widget to its parent and reuses the answer already
 * given; otherwise it asks onKey, which tests the press against the bindings. A match either calls
 * onAction_ at once or waits in pendingAction_ until the pending_ timer runs out.
 * PosShortcutActions knows nothing of the listener: run turns one action into a bus event, an
 * awaited dialog or a focus change.
 */
#include "features/home/control_app_bar/presentation/pos_shortcut_listener.h"

#include "localization/localization_service.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "features/sell/sell.h"
#include "widgets/alert_dialog.h"
#include "widgets/shown_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace quillomar {

namespace {

// Holding Shift for a combination arrives as a key press of its own. onKey drops such presses
// before it touches pending_, so a modifier alone neither cancels a waiting shortcut nor matches a
// binding.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

// Read-only text fields and non-editable combo boxes do not count, so plain keys still work as
// shortcuts there. A spin box counts in every state.
bool isEditableText(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

} // namespace

PosShortcutListener::PosShortcutListener(QWidget *owner, Bindings bindings, OnAction onAction,
                                         std::chrono::milliseconds printableDelay)
    : QObject(owner), owner_(owner), bindings_(std::move(bindings)), onAction_(std::move(onAction))
{
    pending_.setSingleShot(true);
    pending_.setInterval(printableDelay);
    // The owner can be hidden or destroyed during the delay, so its visibility is tested again
    // before the action runs.
    connect(&pending_, &QTimer::timeout, this, [this] {
        if (onScreen() && onAction_)
            onAction_(pendingAction_);
    });
    qApp->installEventFilter(this);
}

PosShortcutListener::~PosShortcutListener()
{
    pending_.stop();
    // The application object may already be gone when the listener is destroyed, hence the test.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool PosShortcutListener::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The event's address alone does not identify it, because a later event can reuse the same
        // memory; the key, modifiers and timestamp tell them apart.
        const SeenKey seen{event, type, key->key(), int(key->modifiers()), key->timestamp(), key->isAutoRepeat()};
        // The same delivery passing the next widget up the chain.
        if (seen == lastSeen_ && watched != lastReceiver_ && lastReceiver_ &&
            static_cast<QObject *>(watched)->isWidgetType() && lastReceiver_->isWidgetType() &&
            static_cast<QWidget *>(lastReceiver_.data())->parentWidget() == watched) {
            // Moving the receiver up lets the next parent be recognised too: for a field in a
            // panel in a window, panel and window both get the field's answer. Asking onKey again
            // would find pending_ already stopped and could take a cancelling key for a fresh
            // shortcut.
            lastReceiver_ = watched;
            return lastAnswer_;
        }
        lastSeen_ = seen;
        lastReceiver_ = watched;
        lastAnswer_ = onKey(*key);
        return lastAnswer_;
    }
    return QObject::eventFilter(watched, event);
}

bool PosShortcutListener::onScreen() const
{
    return owner_ && owner_->isVisible();
}

// Climbs from the focused widget because focus may sit on an inner part of a control. A read-only
// line edit inside a spin box does not count itself, but the spin box above it does.
bool PosShortcutListener::textFieldHasFocus()
{
    for (const QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (isEditableText(widget))
            return true;
    return false;
}

bool PosShortcutListener::onKey(const QKeyEvent &event)
{
    // Releases leave before pending_ is touched, so letting go of a letter within the delay does
    // not cancel its shortcut.
    if (event.type() != QEvent::KeyPress)
        return false;
    if (isModifierKey(event.key()))
        return false;
    // Read before the stop, which would clear it. Both come ahead of the screen and binding
    // checks, so a key without a binding cancels a waiting action as well.
    const bool wasPending = pending_.isActive();
    pending_.stop();
    if (event.isAutoRepeat() || wasPending)
        return false;
    if (!onScreen())
        return false;
    // A dialog (or another screen) over the sales screen takes the keys.
    if (OverlayDialog::topmostIn(owner_->window()) || QApplication::activeModalWidget())
        return false;
    if (!bindings_)
        return false;
    const auto &bindings = bindings_();
    const PosShortcutBinding *match = nullptr;
    for (const auto &binding : bindings) {
        // The first match wins, so the order of the bindings decides between two that accept the
        // same key.
        if (binding.activator.matches(event.key(), int(event.modifiers()))) {
            match = &binding;
            break;
        }
    }
    if (!match)
        return false;
    // Returning false leaves the key to the field, which receives it as typed text.
    if (!match->worksWhileTyping() && textFieldHasFocus())
        return false;
    // The press is consumed now although the action runs later. The action is stored by value, so
    // the wait does not depend on the bindings staying unchanged.
    if (match->isPrintable()) {
        pendingAction_ = match->action;
        pending_.start();
        return true;
    }
    if (onAction_)
        onAction_(match->action);
    return true;
}

// ---- actions

PosShortcutActions::PosShortcutActions(std::function<QWidget *()> contextProvider, Dialogs dialogs)
    : contextProvider_(std::move(contextProvider)), dialogs_(std::move(dialogs))
{
}

// Actions that fire an event finish at once; those that open a dialog finish when it closes.
QCoro::Task<> PosShortcutActions::run(PosShortcutAction action)
{
    switch (action) {
    case PosShortcutAction::expressCheckout:
        if (!saving())
            EventBusDispatcher::fire(PosEventState{pos_event::OnCreateSell{PaymentMethods::cash}});
        break;
    case PosShortcutAction::payAndCheckout: {
        if (saving() || !dialogs_.payableAmount || !dialogs_.multiplePay)
            break;
        const auto payable = dialogs_.payableAmount();
        // An absent, zero or negative amount opens nothing: with a payable of 0 the comparison
        // fails and the action ends here.
        if (!payable || !(*payable > Money()))
            break;
        QWidget *context = contextProvider_ ? contextProvider_() : nullptr;
        if (context)
            co_await dialogs_.multiplePay(context);
        break;
    }
    case PosShortcutAction::draft:
        if (!saving())
            EventBusDispatcher::fire(PosEventState{pos_event::OnDraftSell{}});
        break;
    case PosShortcutAction::cancelInvoice:
        if (!saving())
            co_await confirmCancel();
        break;
    case PosShortcutAction::editDiscount:
        if (dialogs_.invoiceAdjustments) {
            QWidget *context = contextProvider_ ? contextProvider_() : nullptr;
            if (context)
                co_await dialogs_.invoiceAdjustments(context);
        }
        break;
    case PosShortcutAction::focusSearch:
        focusProductSearch();
        break;
    }
}

QCoro::Task<> PosShortcutActions::confirmCancel()
{
    QPointer<QWidget> context = contextProvider_ ? contextProvider_() : nullptr;
    if (!context || !context->isVisible())
        co_return;
    AlertDialogContent content;
    content.objectName = QStringLiteral("cancel-invoice-dialog");
    content.icon = Glyph::clear;
    content.iconColour = GlyphColour(&ColorScheme::error);
    content.title = translate(QStringLiteral("cancel_invoice_title"));
    content.message = translate(QStringLiteral("cancel_invoice_message"));
    content.actions = {
        DialogAction{translate(QStringLiteral("keep_invoice")), QStringLiteral("cancel-invoice-keep"),
                     DialogAction::Kind::text, false, QDialog::Rejected},
        DialogAction{translate(QStringLiteral("cancel_invoice")), QStringLiteral("cancel-invoice-confirm"),
                     DialogAction::Kind::filled, true, QDialog::Accepted},
    };
    const int result = co_await showAlert(content, context);
    // Any result other than Accepted leaves the invoice as it is.
    if (result == QDialog::Accepted)
        EventBusDispatcher::fire(PosEventState{pos_event::CancelInvoice{}});
}

bool PosShortcutActions::focusProductSearch() const
{
    // The named widget may be a window itself or lie inside one, and may be the line edit or
    // merely contain it. The first window that has it settles the answer, even when no line edit
    // is found there.
    for (QWidget *top : shownWindows()) {
        QWidget *search = top->objectName() == QLatin1String("product-search")
                              ? top
                              : top->findChild<QWidget *>(QStringLiteral("product-search"));
        if (!search)
            continue;
        QLineEdit *field = qobject_cast<QLineEdit *>(search);
        if (!field)
            field = search->findChild<QLineEdit *>();
        if (!field)
            return false;
        // With this focus reason a line edit selects its text, so typing replaces the previous
        // search.
        field->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}

} // namespace quillomar

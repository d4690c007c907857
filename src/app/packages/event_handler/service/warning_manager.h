#pragma once

#include "runtime/service_registry.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace quillomar {

enum class Glyph;

// Asks the cashier, in a modal dialog, about a refused checkout or a sign-out and runs the
// follow-up action. Created once by the event-bus manager, which hands in the seven actions
// below; the manager has no state of its own beyond them. Each handler runs on its own: two
// warnings in quick succession open two dialogs, each waiting for its own answer, while other
// events keep being handled.
class WarningManager {
public:
    using AsyncAction = std::function<QCoro::Task<>()>;
    // The widget the dialogs stand over (the root navigator's), or null when no screen is
    // mounted.
    using ContextProvider = std::function<QWidget *()>;
    using FlagTest = std::function<bool()>;
    // One re-check of the register with the server, given up after the time limit; answers
    // whether the register turned out to be open.
    using RegisterRecheck = std::function<QCoro::Task<bool>(std::chrono::milliseconds limit)>;
    using Notice = std::function<void(const QString &text)>;

    // What the event-bus manager gives, in this order. An empty action does nothing (a flag
    // test answers false).
    struct Actions {
        // Asks the cashier to open the register (the header controller's clock-in).
        AsyncAction clockInAction;
        // The guarded log-out sequence of the event-bus manager.
        AsyncAction logOutAction;
        ContextProvider contextProvider;
        // AudioManager::playError.
        AsyncAction errorSound;
        // Whether the header bar controls the cash register (see headerUsesCashRegister).
        FlagTest cashRegisterTest;
        // The header controller's recheckRegisterBeforePrompt.
        RegisterRecheck recheckRegisterAction;
        // Shows a text in a success banner (AlertController::show with TypeAlert::success).
        Notice successNotice;
    };

    static constexpr std::chrono::milliseconds kRegisterRecheckLimit{4000};

    explicit WarningManager(Actions actions);

    // Log-out confirmation ("log_out"): on confirm, runs the log-out action and waits for it.
    // Errors of the action reach the caller.
    QCoro::Task<> handleOnUserLogOut();
    // Empty invoice ("no_products"): the error sound, then a notice with one "close" button.
    QCoro::Task<> handleNoProductsInInvoice();
    // Not clocked in: when the header controls the register, one re-check with the server
    // first (4 s limit; a failure counts as closed); an open register only gives the success
    // text "register_adopted_ready". Otherwise the error sound and the register-required
    // dialog (or, without the header, the clock-in dialog); on confirm, the clock-in action.
    QCoro::Task<> handleUserNotClockedIn();

    // The dialog builder: icon, title, message and buttons (a "cancel" text button when
    // showCancel, then the filled confirm button, in the error colours when destructive).
    // True only when the confirm button closed it; false without a mounted screen, or when the
    // dialog was closed any other way.
    QCoro::Task<bool> show(const QString &confirmKey, Glyph icon, const QString &messageKey,
                           const QString &titleKey, bool destructive = false, bool showCancel = true) const;

    // The cash-register test the event-bus manager passes: true when the header-bar controller
    // type is registered, which also looks it up (building it when registered lazily).
    template <typename HeaderController>
    static bool headerUsesCashRegister()
    {
        ServiceRegistry &registry = ServiceRegistry::instance();
        if (!registry.isRegistered<HeaderController>())
            return false;
        registry.find<HeaderController>();
        return true;
    }

    // Object names of the dialogs ("warning-dialog-" + title key) and their buttons.
    static QString dialogName(const QString &titleKey);
    static inline const QString kConfirmButton = QStringLiteral("warning-confirm");
    static inline const QString kCancelButton = QStringLiteral("warning-cancel");

    const Actions &actions() const { return actions_; }

private:
    static QCoro::Task<bool> showWith(ContextProvider contextProvider, QString confirmKey, Glyph icon,
                                      QString messageKey, QString titleKey, bool destructive, bool showCancel);

    Actions actions_;
};

} // namespace quillomar

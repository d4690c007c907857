#pragma once

#include "features/home/control_app_bar/pos_shortcut_config.h"
#include "features/shift_drawer/shift_drawer.h"
#include "packages/event_handler/core/sales_screen_ports.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BusinessDetailsModel;
class BusinessLocation;
class BusinessLocationRepository;
class ShiftDrawerController;
class UserModel;
class WindowModes;

// The sales screen's header bar controller: it owns the branch choice of the whole
// application (the branches, the selected one and the preference "user_business_location"),
// holds the business details and the signed-in user the header shows, keeps the shift drawer
// bound to the signed-in user at the selected branch, decides whether checkout is available
// from the register state (with a grace for the invoice being built) and carries the requests
// to open the register, to log out and to toggle full screen.
//
// The event-bus manager and its warning dialogs reach it as a SessionHeaderPort; a stand-in
// overrides those operations (built with the protected constructor).
class ControlAppbarController : public LifecycleController, public SessionHeaderPort {
    Q_OBJECT
public:
    // What the controller cannot do itself: the dialogs (shown over the navigator, completing
    // when they close), the window manager and the catalogue's notice of a new branch.
    struct Screens {
        // The register and attendance dialog.
        std::function<QCoro::Task<>()> registerDialog;
        // The opening-cash dialog.
        std::function<QCoro::Task<>()> openRegisterDialog;
        std::shared_ptr<WindowModes> windowModes;
        // Told the new branch id after a branch change went through.
        std::function<void(const QString &)> locationChanged;
        // True while the invoice panel's cart has lines or a stored sale is open for editing;
        // by default the registered invoice panel is asked.
        std::function<bool()> activeInvoice;
        // Shows a translated alert: a warning, or an error when error is true.
        std::function<void(const QString &key, bool error)> alert;
    };

    ControlAppbarController(std::shared_ptr<BusinessLocationRepository> locations,
                            std::shared_ptr<ShiftDrawerController> shiftDrawer, Screens screens = {});
    ~ControlAppbarController() override;

    using Branches = std::vector<std::shared_ptr<const BusinessLocation>>;

    Observable<std::shared_ptr<const BusinessDetailsModel>> businessDetails;
    Observable<std::shared_ptr<const UserModel>> loggedInUser;
    Observable<Branches> branches;
    Observable<bool> singleBranch{false};
    Observable<int> branchRevision{0};
    Observable<bool> checkoutAvailable{true};
    Observable<bool> fullScreen{false};
    // The selected branch id as the rest of the application reads it (empty: none); always
    // set together with businessLocationId.
    Observable<QString> currentBusinessLocationId;

    void onInit() override;
    void onClose() override;

    QCoro::Task<> refreshSession() override;
    void refreshBranches();
    QCoro::Task<bool> selectBusinessLocation(QString id);

    QString businessLocationId() const { return businessLocationId_; }
    // The branch id the preference "user_business_location" holds (a text or a whole number);
    // empty when none or before the preference store is open.
    static QString storedBranchPreference();
    void setBusinessLocationId(const QString &id);
    std::shared_ptr<const BusinessLocation> userBusinessLocation() const;

    bool hasActiveInvoice() const override;
    QCoro::Task<bool> recheckRegisterBeforePrompt(std::chrono::milliseconds timeout = std::chrono::seconds(4)) override;
    // True once a header controller is registered for the run (it is then looked up, built
    // when registered lazily): the clock-in then goes through the cash register.
    bool holdsCashRegister() const override;
    // True while a re-check of the register with the server runs (its outcome can still change
    // what the header publishes).
    bool isRecheckingRegister() const { return pendingRegisterCheck_ != nullptr; }
    QCoro::Task<> clockIn() override;
    QCoro::Task<> requestOpenRegister();
    QCoro::Task<> openRegisterDialog();
    QCoro::Task<bool> logout();
    QCoro::Task<> toggleFullScreenMode();

    bool isDemoBusiness() const;
    QString userName() const;
    const std::vector<PosShortcutBinding> &shortcutBindings();
    std::vector<KnownRegister> knownRegisters() const;

    ShiftDrawerController *shiftDrawer() const { return shiftDrawer_.get(); }
    bool checkoutGrace() const { return checkoutGrace_; }

protected:
    // For stand-ins that override the virtual operations: no collaborators.
    ControlAppbarController();

private:
    QCoro::Task<> bindShiftDrawer();
    void publishAvailability(const std::optional<ShiftDrawerState> &state);
    void publishCurrent();
    QCoro::Task<> refreshRegisterFromServer();
    void startServerRecheck();
    void watchCart();
    void raiseRevision() { branchRevision.set(branchRevision() + 1); }

    std::shared_ptr<BusinessLocationRepository> locations_;
    std::shared_ptr<ShiftDrawerController> shiftDrawer_;
    Screens screens_;
    QString businessLocationId_;
    bool changingBranch_ = false;
    std::optional<bool> lastPublishedAvailability_;
    bool checkoutGrace_ = false;
    // The running server re-check, shared by everyone who asks meanwhile.
    std::shared_ptr<struct RegisterCheck> pendingRegisterCheck_;
    ObservableSubscription shiftStateWatcher_;
    ObservableSubscription cartWatcher_;
    bool cartWatched_ = false;
    std::optional<QString> shortcutCacheKey_;
    std::vector<PosShortcutBinding> cachedShortcutBindings_;
};

} // namespace quillomar

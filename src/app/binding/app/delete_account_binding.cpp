/*
 * Builds the account deletion controller out of callbacks and opens its dialog. The callbacks look
 * up the header, drawer, root view and demo entry each time they run, so they see what is
 * registered at that moment and cope with a missing one. The HTTP client is the exception: it is
 * fetched while the controller is being built. The demo record's removal starts in
 * openDeleteAccount and travels through standardDeleteAccountController into the device clearing.
 */
#include "binding/app/delete_account_binding.h"

#include "app.h"
#include "features/delete_account/presentation/delete_account_dialog.h"
#include "features/demo/demo_entry.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/local_account/data/local_account_boxes.h"
#include "features/shift_drawer/shift_drawer.h"
#include "navigation/app_pages.h"
#include "networking/base_http_service.h"
#include "runtime/service_registry.h"

namespace quillomar {

std::shared_ptr<DeleteAccountController> standardDeleteAccountController(std::function<QCoro::Task<>()> clearDemoRecord)
{
    DeleteAccountController::Operations around;
    // The checks run in order and the first hit decides: with both an open invoice and unsent
    // uploads, the answer is delete_account_invoice_open. An unregistered header counts as no open
    // invoice, and nullopt means that nothing blocks.
    around.readBlockedReason = []() -> std::optional<QString> {
        if (auto *header = ServiceRegistry::instance().existing<ControlAppbarController>();
            header && header->hasActiveInvoice())
            return QStringLiteral("delete_account_invoice_open");
        try {
            if (LocalAccountBoxes().hasUnsentUploads())
                return QStringLiteral("delete_account_sync_pending");
        } catch (...) {
            // What cannot be read cannot be said to be sent.
            return QStringLiteral("delete_account_sync_pending");
        }
        return std::nullopt;
    };
    around.readDraftCount = [] {
        try {
            return LocalAccountBoxes().localDraftCount();
        } catch (...) {
            return 0;
        }
    };
    around.readRegisterOpen = [] {
        // An open register that the server does not know yet blocks the deletion (it is an
        // unsent upload); one it knows is said so, since the deletion neither counts nor closes it.
        auto *drawer = ServiceRegistry::instance().existing<ShiftDrawerController>();
        // The conditional yields a copy, whose life the const reference extends to the end of the
        // lambda. Without a drawer it is an empty optional, so the register counts as not open, as
        // it does for pendingOpen.
        const auto &state = drawer ? drawer->state.value() : std::optional<ShiftDrawerState>();
        return state && state->drawerStatus == DrawerStatus::open;
    };
    around.clearDevice = [clearDemoRecord]() {
        DeviceClearing steps = DeviceClearing::standard();
        // Overwrites the standard step even when clearDemoRecord is empty; the emptiness is passed
        // on to the clearing.
        steps.clearDemoRecord = clearDemoRecord;
        steps.resetIds = [] {
            if (auto *header = ServiceRegistry::instance().existing<ControlAppbarController>()) {
                header->setBusinessLocationId(QString());
                header->businessDetails.set(nullptr);
                header->loggedInUser.set(nullptr);
            }
        };
        return clearDeviceAfterDeletion(std::move(steps));
    };
    around.openEntry = [] {
        if (App *app = rootView())
            app->navigator().replaceAll(AppPages::entry);
    };
    around.exitDemo = []() -> QCoro::Task<bool> {
        const auto demo = ServiceRegistry::instance().tryFind<DemoEntry>();
        if (!demo)
            co_return false;
        auto exiting = demo->exitDemo(DemoExitReason::userExit);
        co_return co_await std::move(exiting);
    };
    return std::make_shared<DeleteAccountController>(
        std::make_shared<NetworkAccountApi>(ServiceRegistry::instance().find<BaseHttpService>()), std::move(around));
}

QCoro::Task<> openDeleteAccount(QWidget *context)
{
    co_await DeleteAccountDialog::openFor(context, [] {
        return standardDeleteAccountController([]() -> QCoro::Task<> {
            // The demo variable stays in the coroutine's frame until the clearing has finished.
            // Without a DemoEntry the task completes having removed nothing.
            if (const auto demo = ServiceRegistry::instance().tryFind<DemoEntry>()) {
                auto clearing = demo->clearDemoRecord();
                co_await std::move(clearing);
            }
        });
    });
}

} // namespace quillomar

#pragma once

// Stand-ins for the event-bus manager's collaborators whose features have not landed yet: the
// header bar. Each does the least that keeps the road of a sale whole, and each is a separate
// class so that the feature that brings the real one deletes exactly its stand-in (and its line
// in registerInterimCollaborators) and nothing else.

#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sync_to_online/pos_push_to_online_syncer.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillomar {

class InvoiceSummaryController;
class SellController;
class ServiceRegistry;

// Header bar: the branch is the one saved under the preference "user_business_location" (read
// by the binding), the branches are those of the business-locations box. Its clock-in opens a
// local session; it checks no register and refreshes nothing.
class InterimAppbarController final : public ControlAppbarController {
public:
    explicit InterimAppbarController(std::function<QString()> chosenBranch) : chosenBranch_(std::move(chosenBranch)) {}

    // The chosen branch id; empty when none is saved.
    QString businessLocationId() const { return chosenBranch_ ? chosenBranch_() : QString(); }
    // The ids of the stored branches; empty when the boxes are not open.
    static QStringList branchIds();

    // True while the registered invoice panel holds lines or a sale open for editing.
    bool hasActiveInvoice() const override;
    QCoro::Task<> clockIn() override;
    QCoro::Task<bool> recheckRegisterBeforePrompt(std::chrono::milliseconds timeout) override;
    QCoro::Task<> refreshSession() override;

private:
    std::function<QString()> chosenBranch_;
};


// The stand-ins this run uses: each one that the registry does not hold yet is registered under
// its type (a real collaborator registered at its own row wins); null where the real one is.
struct InterimCollaborators {
    std::shared_ptr<InterimAppbarController> header;
};
// chosenBranch reads the branch saved by the header bar.
InterimCollaborators registerInterimCollaborators(ServiceRegistry &registry, std::function<QString()> chosenBranch);

} // namespace quillomar

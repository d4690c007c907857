#pragma once

#include "features/shift_drawer/domain/register_summary.h"
#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class ShiftDrawerRepository;

// What the close-register dialog collects.
struct CloseRegisterInput {
    Money countedCash;
    int cardSlips = 0;
    int cheques = 0;
    QString note;
};

// The shift drawer as the rest of the application reaches it: the bound identity's state as
// an observable, one user action at a time, no shift change while an invoice is in progress,
// pending uploads flushed before a closing or a summary. Every change is the repository's.
class ShiftDrawerController : public LifecycleController {
    Q_OBJECT
public:
    // Asks the push job to send what is pending now (bounded by the push job itself).
    using FlushUploads = std::function<QCoro::Task<>()>;
    // True while the sales screen holds sale lines or edits an invoice.
    using HasActiveSale = std::function<bool()>;
    using KnownRegisters = std::function<std::vector<KnownRegister>()>;

    ShiftDrawerController(FlushUploads flushUploads, HasActiveSale hasActiveSale,
                          std::shared_ptr<ShiftDrawerRepository> repository, QObject *parent = nullptr);
    ~ShiftDrawerController() override;

    Observable<std::optional<ShiftDrawerState>> state;
    Observable<bool> busy{false};
    // Translation key of the last refusal; cleared when an action starts.
    Observable<std::optional<QString>> message;
    Observable<std::optional<RegisterSummary>> summary;
    Observable<bool> summaryLoading{false};
    Observable<bool> summaryUnavailable{false};

    const std::optional<QString> &boundKey() const { return boundKey_; }
    bool hasActiveSale() const { return hasActiveSale_ && hasActiveSale_(); }
    // Installed by the header bar: the register records downloaded to this device.
    void setKnownRegisters(KnownRegisters source) { knownRegisters_ = std::move(source); }

    QCoro::Task<> bindIdentity(ShiftIdentity identity);
    QCoro::Task<> openDrawer(Money openingAmount);
    QCoro::Task<> closeDrawer(Money closingAmount, int totalCardSlips, int totalCheques, QString closingNote);
    QCoro::Task<> clockIn();
    QCoro::Task<> clockOut();
    QCoro::Task<> recover();
    QCoro::Task<> refreshFromServer();
    QCoro::Task<> loadSummary();

    // Called by the push job around each upload run; each gives the recovery it started, or
    // nothing when it started none.
    std::optional<QCoro::Task<>> syncBeforeUploads();
    std::optional<QCoro::Task<>> syncAfterUploads();

private:
    template <typename Action>
    QCoro::Task<> run(bool guardActiveSale, Action action);
    QCoro::Task<> flush();

    FlushUploads flushUploads_;
    HasActiveSale hasActiveSale_;
    KnownRegisters knownRegisters_;
    std::shared_ptr<ShiftDrawerRepository> repository_;
    std::optional<QString> boundKey_;
};

} // namespace quillomar

#include "features/home/invoice_side_view/sale_outcome_wait.h"

#include "features/home/home_left_view/home_left_controller.h"
#include "features/sell/sell.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/clock.h"
#include "runtime/overloaded.h"
#include "runtime/service_registry.h"

#include <QCoroSignal>

#include <memory>

namespace quillomar {

namespace {

// The answer of the sale controller to a save requested while another one runs: it refuses
// the request, not the sale under that number, which the running save may still store.
constexpr const char *kAlreadySaving = "sale_already_saving";

std::optional<SaleOutcome> outcomeOf(const PosEventState &event, const QString &invoiceNo)
{
    return std::visit(
        Overloaded{
            [&](const pos_event::OnSellCreated &created) -> std::optional<SaleOutcome> {
                if (invoiceNo.isEmpty() || created.invoiceNo == invoiceNo)
                    return SaleOutcome::stored;
                return std::nullopt;
            },
            [&](const pos_event::OnError &error) -> std::optional<SaleOutcome> {
                const auto &message = std::get<pos_error::Message>(error.error);
                if (message.message == QLatin1String(kAlreadySaving))
                    return std::nullopt;
                if (invoiceNo.isEmpty() || message.invoiceNo == invoiceNo)
                    return SaleOutcome::failed;
                return std::nullopt;
            },
            [](const pos_event::OnWarning &) -> std::optional<SaleOutcome> { return SaleOutcome::failed; },
            [](const auto &) -> std::optional<SaleOutcome> { return std::nullopt; },
        },
        event);
}

} // namespace

void SaleOutcomeLatch::settle(SaleOutcome outcome)
{
    if (settled_)
        return;
    settled_ = true;
    outcome_ = outcome;
    wake();
}

void SaleOutcomeLatch::wake()
{
    // Later, not inside the caller: the waiter ends the bus subscription and the timer whose
    // callbacks call this.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT settled(); }, Qt::QueuedConnection);
}

QCoro::Task<SaleOutcome> awaitSaleOutcome(std::function<void()> action, SaleOutcomeWait wait)
{
    auto latch = std::make_shared<SaleOutcomeLatch>();
    BusSubscription subscription = EventBusDispatcher::stream().listen(
        [latch, invoiceNo = wait.invoiceNo](const PosEventState &event) {
            if (const auto outcome = outcomeOf(event, invoiceNo))
                latch->settle(*outcome);
        });
    // Events are delivered later, so whatever the action causes reaches the subscription.
    action();

    const std::unique_ptr<ClockTimer> timer = Clock::current().createTimer();
    // The time-out wakes the waiter without settling: the store decides below.
    QObject::connect(timer.get(), &ClockTimer::timeout, latch.get(), [latch = latch.get()] {
        if (!latch->isSettled())
            latch->wake();
    });
    timer->start(wait.timeoutMs);
    if (!latch->isSettled())
        co_await qCoro(latch.get(), &SaleOutcomeLatch::settled);
    timer->stop();
    subscription.cancel();
    if (latch->isSettled())
        co_return latch->outcome();
    // No answer in time: the store tells whether the sale was kept after all; without it the
    // cashier must not be invited to take the same payment again.
    if (!wait.invoiceNo.isEmpty() && wait.isStored && wait.isStored(wait.invoiceNo))
        co_return SaleOutcome::stored;
    co_return SaleOutcome::unknown;
}

QString openInvoiceNumber()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    if (auto *panel = registry.existing<HomeLeftController>()) {
        if (const auto edited = panel->editedSale())
            return edited->invoiceNo.value_or(QString());
    }
    if (auto *invoices = registry.existing<InvoiceManager>())
        return invoices->invoiceNo();
    return {};
}

bool isSaleStored(const QString &invoiceNo)
{
    auto *repository = ServiceRegistry::instance().existing<BaseSellRepository>();
    if (!repository || invoiceNo.isEmpty())
        return false;
    try {
        const auto stored = repository->getSellById(invoiceNo);
        return stored && stored.value();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace quillomar

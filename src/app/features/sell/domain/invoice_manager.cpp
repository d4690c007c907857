/*
 * Reads and advances the invoice counter and the daily order number held in the stored
 * configuration record. Changes follow one pattern: read the record, copy it, alter the copy and
 * store it. No co_await stands between the read and the write, so other work on the same thread
 * cannot slip in and have its record overwritten.
 */
#include "features/sell/domain/invoice_manager.h"

#include "features/core/core.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"

namespace quillomar {

namespace {

// Days are compared in local time. An invalid time matches nothing, so a record without a valid
// last update is treated as being from another day.
bool sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.isValid() && b.isValid() && a.toLocalTime().date() == b.toLocalTime().date();
}

void store(std::shared_ptr<ConfigModel> config)
{
    PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey), std::move(config));
}

} // namespace

std::shared_ptr<const ConfigModel> InvoiceManager::storedConfig()
{
    return PosBoxManager::configBox().get<ConfigModel>(BoxKey(ConfigModel::kBoxKey));
}

void InvoiceManager::onInit()
{
    startDetached(initialize());
}

QCoro::Task<> InvoiceManager::initialize()
{
    const auto stored = storedConfig();
    if (!stored)
        co_return;
    const QDateTime now = Clock::current().now();
    if (sameDay(stored->lastUpdate, now))
        co_return;
    // The stored record is read-only, hence the copy. Setting lastUpdate makes a second start on
    // the same day leave the order number alone.
    auto fresh = std::make_shared<ConfigModel>(*stored);
    fresh->invoiceOrderNo = 1;
    fresh->lastUpdate = now;
    store(std::move(fresh));
}

QString InvoiceManager::invoiceNo() const
{
    const auto stored = storedConfig();
    if (!stored)
        return {};
    // Prefix "A" and counter 41 give "A41".
    return stored->invoiceScheme + QString::number(stored->invoiceIncrementalNo);
}

QString InvoiceManager::invoiceIncrementalNo() const
{
    const auto stored = storedConfig();
    return stored ? QString::number(stored->invoiceIncrementalNo) : QString();
}

QString InvoiceManager::orderNo() const
{
    const auto stored = storedConfig();
    return stored ? QString::number(stored->invoiceOrderNo) : QString();
}

QString InvoiceManager::requireInvoiceNo() const
{
    // A stored record always contributes at least the counter's digits, so an empty text can only
    // mean that no record exists.
    QString number = invoiceNo();
    if (number.isEmpty())
        throw StateError(kMissingConfigurationMessage);
    return number;
}

bool InvoiceManager::advance(const QDateTime &now)
{
    const auto stored = storedConfig();
    if (!stored)
        return false;
    auto fresh = std::make_shared<ConfigModel>(*stored);
    // Order number 7 becomes 8 on the same day and 1 on another day, while the invoice counter
    // goes on rising across days.
    fresh->invoiceOrderNo = sameDay(stored->lastUpdate, now) ? stored->invoiceOrderNo + 1 : 1;
    fresh->invoiceIncrementalNo = stored->invoiceIncrementalNo + 1;
    fresh->lastUpdate = now;
    // The box write is committed when put returns, so a sale event handled after this already
    // compares against the advanced number.
    store(std::move(fresh));
    return true;
}

QCoro::Task<bool> InvoiceManager::onInvoiceSaved(QString savedInvoiceNo)
{
    // Comparing first keeps a repeated report from using up a number: once "A41" has advanced the
    // counter to 42, a second "A41" no longer matches and answers false.
    const QString current = invoiceNo();
    if (current.isEmpty() || savedInvoiceNo != current)
        co_return false;
    co_await onSellCreated();
    co_return true;
}

QCoro::Task<> InvoiceManager::onSellCreated()
{
    if (!advance(Clock::current().now()))
        throw StateError(kMissingConfigurationMessage);
    co_return;
}

QCoro::Task<> InvoiceManager::setInvoiceNo(std::int64_t number)
{
    const auto stored = storedConfig();
    if (!stored)
        co_return;
    auto fresh = std::make_shared<ConfigModel>(*stored);
    // The counter never moves backwards here: from 41, a request for 30 leaves 41 and one for 50
    // gives 50.
    fresh->invoiceIncrementalNo = std::max(stored->invoiceIncrementalNo, number);
    store(std::move(fresh));
}

} // namespace quillomar

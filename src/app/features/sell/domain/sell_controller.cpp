#include "features/sell/domain/sell_controller.h"

#include "features/core/core.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/domain/discount_type.h"
#include "service/telemetry/app_telemetry.h"
#include "utils/backend_value.h"

#include <stdexcept>

namespace quillomar {

SellController::SellController(std::shared_ptr<BaseSellRepository> repository, SellControllerNotices notices)
    : repository_(std::move(repository)), notices_(std::move(notices))
{
}

void SellController::refuse(const QString &message, const QString &invoiceNo) const
{
    if (notices_.refuse)
        notices_.refuse(message, invoiceNo);
}

void SellController::clearShippingData()
{
    for (Observable<QString> *text : {&shippingDetails, &shippingStatus, &shippingAddress, &shippingDeliveredTo,
                                      &shippingBill, &shippingPackageQuantity, &shippingCharges})
        text->set(QString());
}

SellsRequestPtr SellController::completed(const SellsRequest &sale) const
{
    SellsRequest::Changes changes;
    if (!sale.shippingAddress)
        changes.shippingAddress = shippingAddress.value();
    if (!sale.shippingStatus)
        changes.shippingStatus = shippingStatus.value();
    if (!sale.shippingDetails)
        changes.shippingDetails = shippingDetails.value();
    if (!sale.deliveredTo)
        changes.deliveredTo = shippingDeliveredTo.value();
    if (!sale.shippingCharges) {
        const QString &text = shippingCharges.value();
        if (text.isEmpty()) {
            changes.shippingCharges = Money();
        } else {
            const auto charges = typedMoney(text);
            if (!charges)
                throw std::invalid_argument("Invalid shipping charges: " + text.toStdString());
            changes.shippingCharges = *charges;
        }
    }
    if (!sale.discountAmount)
        changes.discountAmount = defaultDiscount.value();
    if (!sale.discountType)
        changes.discountType = DiscountX::discountTypeString(defaultDiscountType.value());
    return sale.copyWith(changes);
}

SellController::SaleReport SellController::reportFor(const SellsRequest &sale, bool connected)
{
    SaleReport report;
    const QString status = sale.status.value_or(QString());
    if (status == QStringLiteral("suspend") || status == QStringLiteral("quotation")) {
        report.heldKind = status;
    } else if (status == QStringLiteral("final")) {
        report.isCredit = sale.isCreditSale == 1;
        for (const auto &payment : sale.payments)
            report.paymentMethods << payment->method;
        report.offline = !connected;
        report.amount = sale.finalTotal ? std::optional<double>(sale.finalTotal->toDouble()) : std::nullopt;
    } else {
        report.heldKind = QStringLiteral("draft");
    }
    return report;
}

QCoro::Task<> SellController::createSell(SellsRequestPtr sale)
{
    // Tested and set before the first wait: two saves started back to back cannot both pass.
    if (isSaving.value()) {
        // Answered, so that a waiting checkout dialog is not left hanging; nothing is stored.
        refuse(QStringLiteral("sale_already_saving"), sale ? sale->invoiceNo.value_or(QString()) : QString());
        co_return;
    }
    isSaving.set(true);
    try {
        const SellsRequestPtr toStore = completed(*sale);
        const auto outcome = co_await repository_->cacheSell(toStore);
        if (outcome.isFailure()) {
            refuse(outcome.error(), toStore->invoiceNo.value_or(QString()));
        } else {
            clearShippingData();
            const SaleReport report = reportFor(*toStore, isConnected.value());
            if (report.heldKind.isEmpty())
                AppTelemetry::saleCompleted(report.isCredit, report.paymentMethods, report.offline, report.amount);
            else
                AppTelemetry::saleHeld(report.heldKind);
            if (notices_.saleStored)
                notices_.saleStored(toStore->invoiceNo.value_or(QString()));
        }
    } catch (...) {
        isSaving.set(false);
        throw;
    }
    isSaving.set(false);
}

QCoro::Task<> SellController::deleteDraftSell(QString invoiceNo)
{
    const auto outcome = co_await repository_->deleteSell(invoiceNo);
    if (outcome.isFailure())
        refuse(outcome.error(), invoiceNo);
}

bool LocalSessionState::isOpen(const std::optional<QString> &businessId, bool storedClockedIn,
                               const std::vector<std::shared_ptr<const ClockModel>> &records, const QString &userId)
{
    if (userId.isEmpty())
        return false;
    bool anyCounting = false;
    const ClockModel *latest = nullptr;
    for (const auto &record : records) {
        if (!record || record->success != true)
            continue;
        const QString type = record->type.value_or(QString());
        if (type != QStringLiteral("clock_in") && type != QStringLiteral("clock_out"))
            continue;
        anyCounting = true;
        if (record->userId != userId)
            continue;
        if (record->businessId && (!businessId || *record->businessId != *businessId))
            continue;
        if (!latest) {
            latest = record.get();
            continue;
        }
        const std::int64_t sequence = record->sequence.value_or(0);
        const std::int64_t best = latest->sequence.value_or(0);
        if (sequence > best || (sequence == best && record->date >= latest->date))
            latest = record.get();
    }
    if (latest)
        return latest->type == QStringLiteral("clock_in");
    return anyCounting ? false : storedClockedIn;
}

} // namespace quillomar

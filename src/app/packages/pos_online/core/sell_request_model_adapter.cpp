#include "packages/pos_online/core/sell_request_model_adapter.h"

#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/stored_fields.h"

#include <atomic>

namespace quillomar {

namespace {

// Installed once at start-up, before boxes are decoded on the thread pool; read atomically.
std::shared_ptr<const SellReturnRecordCodec> &installedCodec()
{
    static std::shared_ptr<const SellReturnRecordCodec> codec;
    return codec;
}

} // namespace

void SellsRequestModelAdapter::setReturnCodec(std::shared_ptr<const SellReturnRecordCodec> codec)
{
    std::atomic_store(&installedCodec(), std::move(codec));
}

std::shared_ptr<const SellReturnRecordCodec> SellsRequestModelAdapter::returnCodec()
{
    return std::atomic_load(&installedCodec());
}

bool SellsRequestModelAdapter::isReturnRecord(const FieldSet &fields)
{
    const BoxValue value = fields.value(0);
    switch (value.kind()) {
    case BoxValue::Kind::Integer:
        return value.integer() == 0;
    case BoxValue::Kind::Real:
        return value.real() == 0;
    default:
        return false;
    }
}

void SellsRequestModelAdapter::writeRecord(BinaryWriter &writer,
                                           const SellRequestModel &record) const
{
    if (record.type() == SellRequestModelType::sellReturn) {
        const auto codec = returnCodec();
        if (!codec)
            throw BoxError("No codec of returns is installed for the sales box");
        codec->writeReturn(writer, record);
        return;
    }
    const auto *sale = dynamic_cast<const SellsRequest *>(&record);
    if (!sale)
        throw BoxError("A record of the sales box is neither a sale nor a return");
    writeSale(writer, *sale);
}

std::shared_ptr<SellRequestModel> SellsRequestModelAdapter::readRecord(const FieldSet &f) const
{
    if (isReturnRecord(f)) {
        const auto codec = returnCodec();
        if (!codec)
            throw DecodeError("A return of the sales box cannot be read: no codec of returns");
        return codec->readReturn(f);
    }
    return readSale(f);
}

namespace {

// Fields in number order; 0, 2, 40, 41, 42 and 51 required.
constexpr auto kSaleFields = [](auto &m, auto &v) {
    v.integer(0, m.sellTypeIndex);
    v.text(1, m.locationId);
    v.text(2, m.contactId);
    v.text(3, m.transactionDate);
    v.text(4, m.invoiceNo);
    v.text(5, m.status);
    v.flag(6, m.isQuotation);
    v.integer(7, m.taxRateId);
    v.real(8, m.discountAmount);
    v.text(9, m.discountType);
    v.text(10, m.salesNote);
    v.text(11, m.staffNote);
    v.integer(12, m.commissionAgent);
    v.text(13, m.shippingAddress);
    v.text(14, m.shippingDetails);
    v.text(15, m.shippingStatus);
    v.text(16, m.deliveredTo);
    v.real(17, m.shippingCharges);
    v.integer(18, m.packingCharge);
    v.integer(19, m.exchangeRate);
    v.text(20, m.sellingPriceGroupId);
    v.integer(21, m.payTermNumber);
    v.text(22, m.payTermType);
    v.integer(23, m.isRecurring);
    v.integer(24, m.subscriptionRepeatOn);
    v.integer(25, m.recurInterval);
    v.text(26, m.recurIntervalType);
    v.text(27, m.subscriptionNo);
    v.integer(28, m.recurRepetitions);
    v.integer(29, m.rpRedeemed);
    v.real(30, m.rpRedeemedAmount);
    v.integer(31, m.typesOfServiceId);
    v.text(32, m.serviceCustomField1);
    v.text(33, m.serviceCustomField2);
    v.text(34, m.serviceCustomField3);
    v.text(35, m.serviceCustomField4);
    v.real(36, m.roundOffAmount);
    v.integer(37, m.tableId);
    v.integer(38, m.serviceStaffId);
    v.realOrInteger(39, m.changeReturn);
    v.records(40, m.products);
    v.records(41, m.payments);
    v.flag(42, m.isSync);
    v.text(43, m.finalTotal);
    v.text(44, m.tableDescription);
    v.text(45, m.tableName);
    v.text(46, m.createdAt);
    v.text(47, m.updatedAt);
    v.text(48, m.invoiceUrl);
    v.text(49, m.paymentStatus);
    v.integer(50, m.transactionId);
    v.flag(51, m.isReturned);
    v.integer(60, m.isCreditSale);
    v.integer(61, m.resumedTransactionId);
};

} // namespace

void SellsRequestModelAdapter::writeSale(BinaryWriter &writer, const SellsRequest &r)
{
    writeStoredFields(writer, r, kSaleFields);
}

std::shared_ptr<SellsRequest> SellsRequestModelAdapter::readSale(const FieldSet &f)
{
    return readStoredFields<SellsRequest>(f, kSaleFields);
}

} // namespace quillomar

#include "packages/pos_online/core/sell_request_model_adapter.h"

#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

namespace quillomar {

SellsRequestModelAdapter::SellsRequestModelAdapter(std::shared_ptr<const SellReturnRecordCodec> returns)
    : returns_(std::move(returns))
{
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
        if (!returns_)
            throw BoxError("No codec of returns is installed for the sales box");
        returns_->writeReturn(writer, record);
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
        if (!returns_)
            throw DecodeError("A return of the sales box cannot be read: no codec of returns");
        return returns_->readReturn(f);
    }
    return readSale(f);
}

void SellsRequestModelAdapter::writeSale(BinaryWriter &writer, const SellsRequest &r)
{
    auto fields = writer.beginFields();
    fields.integer(0, r.sellTypeIndex)
        .text(1, r.locationId)
        .text(2, r.contactId)
        .text(3, r.transactionDate)
        .text(4, r.invoiceNo)
        .text(5, r.status)
        .flag(6, r.isQuotation)
        .integer(7, r.taxRateId)
        .real(8, r.discountAmount)
        .text(9, r.discountType)
        .text(10, r.salesNote)
        .text(11, r.staffNote)
        .integer(12, r.commissionAgent)
        .text(13, r.shippingAddress)
        .text(14, r.shippingDetails)
        .text(15, r.shippingStatus)
        .text(16, r.deliveredTo)
        .real(17, r.shippingCharges)
        .integer(18, r.packingCharge)
        .integer(19, r.exchangeRate)
        .text(20, r.sellingPriceGroupId)
        .integer(21, r.payTermNumber)
        .text(22, r.payTermType)
        .integer(23, r.isRecurring)
        .integer(24, r.subscriptionRepeatOn)
        .integer(25, r.recurInterval)
        .text(26, r.recurIntervalType)
        .text(27, r.subscriptionNo)
        .integer(28, r.recurRepetitions)
        .integer(29, r.rpRedeemed)
        .real(30, r.rpRedeemedAmount)
        .integer(31, r.typesOfServiceId)
        .text(32, r.serviceCustomField1)
        .text(33, r.serviceCustomField2)
        .text(34, r.serviceCustomField3)
        .text(35, r.serviceCustomField4)
        .real(36, r.roundOffAmount)
        .integer(37, r.tableId)
        .integer(38, r.serviceStaffId)
        .real(39, r.changeReturn)
        .records(40, r.products)
        .records(41, r.payments)
        .flag(42, r.isSync)
        .text(43, r.finalTotal)
        .text(44, r.tableDescription)
        .text(45, r.tableName)
        .text(46, r.createdAt)
        .text(47, r.updatedAt)
        .text(48, r.invoiceUrl)
        .text(49, r.paymentStatus)
        .integer(50, r.transactionId)
        .flag(51, r.isReturned)
        .integer(60, r.isCreditSale)
        .integer(61, r.resumedTransactionId);
}

std::shared_ptr<SellsRequest> SellsRequestModelAdapter::readSale(const FieldSet &f)
{
    auto r = std::make_shared<SellsRequest>();
    r->sellTypeIndex = f.integer(0);
    r->locationId = f.optText(1);
    r->contactId = f.text(2);
    r->transactionDate = f.optText(3);
    r->invoiceNo = f.optText(4);
    r->status = f.optText(5);
    r->isQuotation = f.optFlag(6);
    r->taxRateId = f.optInteger(7);
    r->discountAmount = f.optReal(8);
    r->discountType = f.optText(9);
    r->salesNote = f.optText(10);
    r->staffNote = f.optText(11);
    r->commissionAgent = f.optInteger(12);
    r->shippingAddress = f.optText(13);
    r->shippingDetails = f.optText(14);
    r->shippingStatus = f.optText(15);
    r->deliveredTo = f.optText(16);
    r->shippingCharges = f.optReal(17);
    r->packingCharge = f.optInteger(18);
    r->exchangeRate = f.optInteger(19);
    r->sellingPriceGroupId = f.optText(20);
    r->payTermNumber = f.optInteger(21);
    r->payTermType = f.optText(22);
    r->isRecurring = f.optInteger(23);
    r->subscriptionRepeatOn = f.optInteger(24);
    r->recurInterval = f.optInteger(25);
    r->recurIntervalType = f.optText(26);
    r->subscriptionNo = f.optText(27);
    r->recurRepetitions = f.optInteger(28);
    r->rpRedeemed = f.optInteger(29);
    r->rpRedeemedAmount = f.optReal(30);
    r->typesOfServiceId = f.optInteger(31);
    r->serviceCustomField1 = f.optText(32);
    r->serviceCustomField2 = f.optText(33);
    r->serviceCustomField3 = f.optText(34);
    r->serviceCustomField4 = f.optText(35);
    r->roundOffAmount = f.optReal(36);
    r->tableId = f.optInteger(37);
    r->serviceStaffId = f.optInteger(38);
    r->changeReturn = f.optNumber(39);
    for (auto &line : f.recordList<ProductSellLine>(40))
        r->products.push_back(std::move(line));
    for (auto &line : f.recordList<PaymentSellLine>(41))
        r->payments.push_back(std::move(line));
    r->isSync = f.flag(42);
    r->finalTotal = f.optText(43);
    r->tableDescription = f.optText(44);
    r->tableName = f.optText(45);
    r->createdAt = f.optText(46);
    r->updatedAt = f.optText(47);
    r->invoiceUrl = f.optText(48);
    r->paymentStatus = f.optText(49);
    r->transactionId = f.optInteger(50);
    r->isReturned = f.flag(51);
    r->isCreditSale = f.optInteger(60);
    r->resumedTransactionId = f.optInteger(61);
    return r;
}

} // namespace quillomar

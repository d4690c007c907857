#include "packages/pos_online/core/sell_request_model_adapter.h"

#include "features/sell/sell.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"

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

namespace {

// Fields in number order; 0, 2, 40, 41, 42 and 51 required.
constexpr auto kSaleFields = [](auto &m, auto &v) {
    v.integer(0, "sell_type_index", m.sellTypeIndex);
    v.text(1, "location_id", m.locationId);
    v.text(2, "contact_id", m.contactId);
    v.text(3, "transaction_date", m.transactionDate);
    v.text(4, "invoice_no", m.invoiceNo);
    v.text(5, "status", m.status);
    v.flag(6, "is_quotation", m.isQuotation);
    v.integer(7, "tax_rate_id", m.taxRateId);
    v.real(8, "discount_amount", m.discountAmount);
    v.text(9, "discount_type", m.discountType);
    v.text(10, "sale_note", m.salesNote);
    v.text(11, "staff_note", m.staffNote);
    v.integer(12, "commission_agent", m.commissionAgent);
    v.text(13, "shipping_address", m.shippingAddress);
    v.text(14, "shipping_details", m.shippingDetails);
    v.text(15, "shipping_status", m.shippingStatus);
    v.text(16, "delivered_to", m.deliveredTo);
    v.real(17, "shipping_charges", m.shippingCharges);
    v.integer(18, "packing_charge", m.packingCharge);
    v.integer(19, "exchange_rate", m.exchangeRate);
    v.text(20, "selling_price_group_id", m.sellingPriceGroupId);
    v.integer(21, "pay_term_number", m.payTermNumber);
    v.text(22, "pay_term_type", m.payTermType);
    v.integer(23, "is_recurring", m.isRecurring);
    v.integer(24, "subscription_repeat_on", m.subscriptionRepeatOn);
    v.integer(25, "recur_interval", m.recurInterval);
    v.text(26, "recur_interval_type", m.recurIntervalType);
    v.text(27, "subscription_no", m.subscriptionNo);
    v.integer(28, "recur_repetitions", m.recurRepetitions);
    v.integer(29, "rp_redeemed", m.rpRedeemed);
    v.real(30, "rp_redeemed_amount", m.rpRedeemedAmount);
    v.integer(31, "types_of_service_id", m.typesOfServiceId);
    v.text(32, "service_custom_field_1", m.serviceCustomField1);
    v.text(33, "service_custom_field_2", m.serviceCustomField2);
    v.text(34, "service_custom_field_3", m.serviceCustomField3);
    v.text(35, "service_custom_field_4", m.serviceCustomField4);
    v.real(36, "round_off_amount", m.roundOffAmount);
    v.integer(37, "table_id", m.tableId);
    v.integer(38, "service_staff_id", m.serviceStaffId);
    v.realOrInteger(39, "change_return", m.changeReturn);
    v.records(40, "products", m.products);
    v.records(41, "payments", m.payments);
    v.flag(42, "is_sync", m.isSync);
    v.decimalText(43, "final_total", m.finalTotal);
    v.text(44, "table_description", m.tableDescription);
    v.text(45, "table_name", m.tableName);
    v.text(46, "created_at", m.createdAt);
    v.text(47, "updated_at", m.updatedAt);
    v.text(48, "invoice_url", m.invoiceUrl);
    v.text(49, "payment_status", m.paymentStatus);
    v.integer(50, "transaction_id", m.transactionId);
    v.flag(51, "is_returned", m.isReturned);
    v.integer(60, "is_credit_sale", m.isCreditSale);
    v.integer(61, "resumed_transaction_id", m.resumedTransactionId);
};

} // namespace

void SellsRequestModelAdapter::writeSale(BinaryWriter &writer, const SellsRequest &r)
{
    fields::writeStoredFields(writer, r, kSaleFields);
}

std::shared_ptr<SellsRequest> SellsRequestModelAdapter::readSale(const FieldSet &f)
{
    return fields::readStoredFields<SellsRequest>(f, kSaleFields);
}

} // namespace quillomar

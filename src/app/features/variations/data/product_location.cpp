/*
 * Turns a location record into JSON and back, and into the box's stored fields and back, all from
 * one field table. Each walk passes its record and a visitor to the table; the visitor decides
 * whether a line reads or writes. A member missing from the table is therefore skipped by both
 * forms. The upload text is made apart from the table, from the id alone.
 */
#include "features/variations/data/product_location.h"

#include "packages/pos_caching/record_fields.h"
#include "features/variations/data/pivot.h"

namespace quillomar {

using namespace fields;

namespace {

// Both parameters are generic, so the table serves a const record being written and a fresh one
// being filled. Writing and reading share the field numbers: a number moved to another member
// would put values stored earlier into the wrong place.
constexpr auto kLocationFields = [](auto &m, auto &v) {
    constexpr auto text = TextRule::ValueText;
    constexpr auto textOnly = TextRule::StringOnly;
    v.integer(1, "id", m.id);
    v.text(3, "business_id", m.businessId, text);
    v.text(5, "location_id", m.locationId, text);
    v.text(7, "name", m.name, text);
    v.text(9, "landmark", m.landmark, text);
    v.text(11, "country", m.country, text);
    v.text(13, "state", m.state, text);
    v.text(15, "city", m.city, text);
    v.text(17, "zip_code", m.zipCode, text);
    v.text(19, "invoice_scheme_id", m.invoiceSchemeId, text);
    v.text(21, "sale_invoice_scheme_id", m.saleInvoiceSchemeId, text);
    v.text(23, "invoice_layout_id", m.invoiceLayoutId, text);
    v.text(25, "sale_invoice_layout_id", m.saleInvoiceLayoutId, text);
    v.text(27, "selling_price_group_id", m.sellingPriceGroupId, text);
    v.text(29, "print_receipt_on_invoice", m.printReceiptOnInvoice, text);
    v.text(31, "receipt_printer_type", m.receiptPrinterType, text);
    v.text(33, "printer_id", m.printerId, textOnly);
    v.text(35, "mobile", m.mobile, text);
    v.text(37, "alternate_number", m.alternateNumber, text);
    v.text(39, "email", m.email, text);
    v.text(41, "website", m.website, text);
    v.text(43, "featured_products", m.featuredProducts, textOnly);
    v.text(45, "is_active", m.isActive, text);
    v.text(47, "default_payment_accounts", m.defaultPaymentAccounts, text);
    v.text(49, "custom_field1", m.customField1, textOnly);
    v.text(51, "custom_field2", m.customField2, textOnly);
    v.text(53, "custom_field3", m.customField3, textOnly);
    v.text(55, "custom_field4", m.customField4, textOnly);
    v.text(57, "deleted_at", m.deletedAt, textOnly);
    v.text(59, "created_at", m.createdAt, textOnly);
    v.text(61, "updated_at", m.updatedAt, textOnly);
    // The one nested record here, held by a pointer that may be null. The header only
    // forward-declares its type, hence the include of pivot.h above.
    v.record(63, "pivot", m.pivot);
};

} // namespace

std::shared_ptr<ProductLocation> ProductLocation::fromJson(const nlohmann::json &json)
{
    return readJsonFields<ProductLocation>(json, "ProductLocation", kLocationFields);
}

nlohmann::ordered_json ProductLocation::toJson() const
{
    return writeJsonFields(*this, kLocationFields);
}

QString ProductLocation::toApi() const
{
    // The test is for presence, not value: an id of 0 gives "0".
    return id ? QString::number(*id) : QStringLiteral("null");
}

void ProductLocationAdapter::writeRecord(BinaryWriter &writer, const ProductLocation &record) const
{
    writeStoredFields(writer, record, kLocationFields);
}

std::shared_ptr<ProductLocation> ProductLocationAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<ProductLocation>(fields, kLocationFields);
}

} // namespace quillomar

/*
 * Describes the fields of a tax record once, in kTaxFields, and runs that one table for JSON and
 * for the stored form, reading and writing alike.
 */
#include "features/tax/data/tax_model.h"

#include "packages/pos_caching/record_fields.h"

namespace quillomar {

using namespace fields;

namespace {

// The record and the visitor are both generic, so the same lines fill a record when reading and
// take its values when writing. Each line ties a stored field number to a JSON key and a member.
// Changing a number would break the match with records already stored; the order of the lines is
// the order of the JSON keys.
constexpr auto kTaxFields = [](auto &m, auto &v) {
    constexpr auto always = TextRule::AlwaysText;
    constexpr auto required = TextRule::StringRequired;
    v.integer(1, "id", m.id);
    v.text(2, "business_id", m.businessId, always);
    v.text(3, "name", m.name, required);
    v.text(4, "amount", m.amount, always);
    v.text(5, "is_tax_group", m.isTaxGroup, always);
    v.text(6, "for_tax_group", m.forTaxGroup, always);
    // Read as the back-end names it, written in the form the rest of the system has always
    // stored and sent.
    v.text(7, "created_by", m.createdBy, always, "createdBy");
    // This field and deleted_at fill optional members, so they can stay absent.
    v.text(8, "woocommerce_tax_rate_id", m.woocommerceTaxRateId, TextRule::ValueText);
    v.text(9, "deleted_at", m.deletedAt, TextRule::StringOnly);
    v.text(10, "created_at", m.createdAt, required);
    v.text(11, "updated_at", m.updatedAt, required);
};

} // namespace

std::shared_ptr<TaxModel> TaxModel::fromJson(const nlohmann::json &json)
{
    return readJsonFields<TaxModel>(json, "TaxModel", kTaxFields);
}

nlohmann::ordered_json TaxModel::toJson() const
{
    return writeJsonFields(*this, kTaxFields);
}

void TaxModelAdapter::writeRecord(BinaryWriter &writer, const TaxModel &record) const
{
    writeStoredFields(writer, record, kTaxFields);
}

std::shared_ptr<TaxModel> TaxModelAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<TaxModel>(fields, kTaxFields);
}

} // namespace quillomar

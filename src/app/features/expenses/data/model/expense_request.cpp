/*
 * Converts expenses and expense categories to and from their stored records and their JSON forms.
 * For each type a generic lambda lists the number, key and member of every field, and the adapters
 * hand the same list to the reading and the writing helper. Categories use their list for JSON as
 * well, while ExpenseRequest::toJson() builds the upload form by hand, with its own order and its
 * own rules for missing values.
 */
#include "features/expenses/data/model/expense_request.h"

#include "features/core/core.h"
#include "features/payment_account/payment_account.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quillomar {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Keeps a missing payment list apart as JSON null. Both the upload and the equality test go
// through here, so they agree on what a payment list looks like.
ojson paymentsJson(const std::optional<ExpenseRequest::Payments> &payments)
{
    if (!payments)
        return nullptr;
    return fields::recordListJson(*payments);
}

constexpr const char *kCategory = "Expense category";

// Fields in number order; 0, 1, 2, 6, 7 and 8 required.
constexpr auto kCategoryFields = [](auto &m, auto &v) {
    using fields::TextRule;
    // m and v are generic, so this one list serves stored records and JSON, reading and writing. A
    // field added here takes part in all four.
    v.integer(0, "id", m.id);
    v.text(1, "name", m.name, TextRule::StringRequired);
    v.text(2, "business_id", m.businessId, TextRule::AlwaysText);
    v.text(3, "code", m.code, TextRule::StringOnly);
    v.text(4, "parent_id", m.parentId, TextRule::ValueTextStoredAsText);
    v.text(5, "deleted_at", m.deletedAt, TextRule::StringOnly);
    v.text(6, "created_at", m.createdAt, TextRule::StringRequired);
    v.text(7, "updated_at", m.updatedAt, TextRule::StringRequired);
    v.requiredValues(8, "sub_categories", m.subCategories);
};

} // namespace

// ---- ExpenseRequest

QString ExpenseRequest::localId() const
{
    // An id of 12 gives "12 Expense".
    return QString::number(id) + QStringLiteral(" Expense");
}

// With id 12 this is "12" once synced and "12 Expense" before, so the two states never share an
// identifier.
QString ExpenseRequest::modelId() const
{
    return synced ? QString::number(id) : localId();
}

// The ordered JSON type keeps keys in the order of insertion, so the order of these statements is
// the order of the output.
ojson ExpenseRequest::toJson() const
{
    ojson out = ojson::object();
    // Always the local form, even for a synced expense, for which modelId() answers differently.
    out["local_id"] = localId().toStdString();
    // A missing or empty reference number leaves the key out altogether, while the keys assigned
    // directly below are present every time.
    if (refNo && !refNo->isEmpty())
        out["ref_no"] = refNo->toStdString();
    out["location_id"] = wholeOrNull(locationId);
    out["final_total"] = fields::moneyJson(finalTotal);
    fields::putPresent(out, "transaction_date", transactionDate);
    out["tax_id"] = wholeOrNull(taxId);
    out["expense_for"] = wholeOrNull(expenseFor);
    fields::putPresent(out, "contact_id", contactId);
    out["additional_notes"] = textOrNull(additionalNotes);
    fields::putPresent(out, "is_refund", isRefund);
    fields::putPresent(out, "is_recurring", isRecurring);
    fields::putPresent(out, "recur_interval", recurInterval);
    fields::putPresent(out, "recur_interval_type", recurIntervalType);
    fields::putPresent(out, "subscription_repeat_on", subscriptionRepeatOn);
    fields::putPresent(out, "subscription_no", subscriptionNo);
    fields::putPresent(out, "recur_repetitions", recurRepetitions);
    // The key is written even without payments and then holds null.
    out["payment"] = paymentsJson(payment);
    out["expense_category_id"] = expenseCategoryId;
    return out;
}

// Compares every member listed in kExpenseFields, the synced mark included, so an expense differs
// from its own unsynced copy. A new member has to be added here, in that list and in toJson()
// separately.
bool ExpenseRequest::operator==(const ExpenseRequest &other) const
{
    // The payment lines have no equality of their own; their upload forms say the same.
    return id == other.id && locationId == other.locationId && finalTotal == other.finalTotal
        && transactionDate == other.transactionDate && taxId == other.taxId
        && expenseFor == other.expenseFor && contactId == other.contactId
        && additionalNotes == other.additionalNotes && isRefund == other.isRefund
        && isRecurring == other.isRecurring && recurInterval == other.recurInterval
        && recurIntervalType == other.recurIntervalType
        && subscriptionRepeatOn == other.subscriptionRepeatOn
        && subscriptionNo == other.subscriptionNo && recurRepetitions == other.recurRepetitions
        && paymentsJson(payment) == paymentsJson(other.payment) && synced == other.synced
        && expenseCategoryId == other.expenseCategoryId && refNo == other.refNo;
}

namespace {

// Fields in number order; 0, 2, 16 and 17 required.
constexpr auto kExpenseFields = [](auto &m, auto &v) {
    // Used for stored records only; toJson() does not read this list. The numbers need not follow
    // the upload order: ref_no is last here but comes second there.
    v.integer(0, "id", m.id);
    v.integer(1, "location_id", m.locationId);
    v.realOrInteger(2, "final_total", m.finalTotal);
    v.text(3, "transaction_date", m.transactionDate);
    v.integer(4, "tax_id", m.taxId);
    v.integer(5, "expense_for", m.expenseFor);
    v.integer(6, "contact_id", m.contactId);
    v.text(7, "additional_notes", m.additionalNotes);
    v.integer(8, "is_refund", m.isRefund);
    v.integer(9, "is_recurring", m.isRecurring);
    v.integer(10, "recur_interval", m.recurInterval);
    v.text(11, "recur_interval_type", m.recurIntervalType);
    v.integer(12, "subscription_repeat_on", m.subscriptionRepeatOn);
    v.text(13, "subscription_no", m.subscriptionNo);
    v.integer(14, "recur_repetitions", m.recurRepetitions);
    v.records(15, "payment", m.payment);
    // The key and the member have different names: is_sync holds synced.
    v.flag(16, "is_sync", m.synced);
    v.integer(17, "expense_category_id", m.expenseCategoryId);
    v.text(18, "ref_no", m.refNo);
};

} // namespace

// Writing and readRecord() share kExpenseFields, so the numbers and types of the two directions
// cannot drift apart.
void ExpenseRequestAdapter::writeRecord(BinaryWriter &writer, const ExpenseRequest &r) const
{
    fields::writeStoredFields(writer, r, kExpenseFields);
}

std::shared_ptr<ExpenseRequest> ExpenseRequestAdapter::readRecord(const FieldSet &f) const
{
    return fields::readStoredFields<ExpenseRequest>(f, kExpenseFields);
}

// ---- ExpenseCategory

std::shared_ptr<ExpenseCategory> ExpenseCategory::fromMap(const json &map)
{
    // Looks the values up by the keys in kCategoryFields, with the text rule given there for each
    // text field.
    return fields::readJsonFields<ExpenseCategory>(map, kCategory, kCategoryFields);
}

// Uses the list that fromMap() reads with, so both directions agree on the keys.
ojson ExpenseCategory::toJson() const
{
    return fields::writeJsonFields(*this, kCategoryFields);
}

// Covers all nine fields of kCategoryFields. The sub-categories are compared directly, with no
// detour through JSON as for the payments of an expense.
bool ExpenseCategory::operator==(const ExpenseCategory &other) const
{
    return id == other.id && name == other.name && businessId == other.businessId
        && code == other.code && parentId == other.parentId && deletedAt == other.deletedAt
        && createdAt == other.createdAt && updatedAt == other.updatedAt
        && subCategories == other.subCategories;
}

// Takes the numbers from the same list that supplies the JSON keys, so a change to kCategoryFields
// alters the stored form too.
void ExpenseCategoryAdapter::writeRecord(BinaryWriter &writer, const ExpenseCategory &record) const
{
    fields::writeStoredFields(writer, record, kCategoryFields);
}

std::shared_ptr<ExpenseCategory> ExpenseCategoryAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<ExpenseCategory>(stored, kCategoryFields);
}

} // namespace quillomar

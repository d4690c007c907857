#include "features/expenses/data/model/expense_request.h"

#include "features/core/data/model/record_json.h"
#include "features/payment_account/data/model/payment_line.h"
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

template <typename T>
ojson optJson(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return value->toStdString();
    else
        return *value;
}

ojson paymentsJson(const std::optional<ExpenseRequest::Payments> &payments)
{
    if (!payments)
        return nullptr;
    ojson out = ojson::array();
    for (const auto &line : *payments)
        out.push_back(line ? line->toJson() : ojson());
    return out;
}

constexpr const char *kCategory = "Expense category";

} // namespace

// ---- ExpenseRequest

QString ExpenseRequest::localId() const
{
    return QString::number(id) + QStringLiteral(" Expense");
}

QString ExpenseRequest::modelId() const
{
    return synced ? QString::number(id) : localId();
}

ojson ExpenseRequest::toJson() const
{
    ojson out = ojson::object();
    out["local_id"] = localId().toStdString();
    if (refNo && !refNo->isEmpty())
        out["ref_no"] = refNo->toStdString();
    out["location_id"] = optJson(locationId);
    out["final_total"] = finalTotal;
    if (transactionDate)
        out["transaction_date"] = transactionDate->toStdString();
    out["tax_id"] = optJson(taxId);
    out["expense_for"] = optJson(expenseFor);
    if (contactId)
        out["contact_id"] = *contactId;
    out["additional_notes"] = optJson(additionalNotes);
    if (isRefund)
        out["is_refund"] = *isRefund;
    if (isRecurring)
        out["is_recurring"] = *isRecurring;
    if (recurInterval)
        out["recur_interval"] = *recurInterval;
    if (recurIntervalType)
        out["recur_interval_type"] = recurIntervalType->toStdString();
    if (subscriptionRepeatOn)
        out["subscription_repeat_on"] = *subscriptionRepeatOn;
    if (subscriptionNo)
        out["subscription_no"] = subscriptionNo->toStdString();
    if (recurRepetitions)
        out["recur_repetitions"] = *recurRepetitions;
    out["payment"] = paymentsJson(payment);
    out["expense_category_id"] = expenseCategoryId;
    return out;
}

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
    v.flag(16, "is_sync", m.synced);
    v.integer(17, "expense_category_id", m.expenseCategoryId);
    v.text(18, "ref_no", m.refNo);
};

} // namespace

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
    if (!map.is_object())
        throw std::invalid_argument("An expense category must be a JSON object");
    auto c = std::make_shared<ExpenseCategory>();
    c->id = fields::readInteger(map, "id", kCategory);
    c->name = fields::readRequiredText(map, "name", kCategory);
    const auto business = map.find("business_id");
    c->businessId = business == map.end()
                        ? QStringLiteral("null")
                        : backendText(*business).value_or(QStringLiteral("null"));
    c->code = fields::readText(map, "code", fields::TextRule::StringOnly, kCategory);
    const auto parent = map.find("parent_id");
    if (parent != map.end())
        c->parentId = backendText(*parent);
    c->deletedAt = fields::readText(map, "deleted_at", fields::TextRule::StringOnly, kCategory);
    c->createdAt = fields::readRequiredText(map, "created_at", kCategory);
    c->updatedAt = fields::readRequiredText(map, "updated_at", kCategory);
    const json *subs = fields::member(map, "sub_categories", kCategory);
    if (!subs)
        fields::fail(kCategory, "sub_categories", "is missing");
    if (!subs->is_array())
        fields::fail(kCategory, "sub_categories", "must be a list");
    requireNestingWithin(*subs, "An expense category's \"sub_categories\"");
    c->subCategories = *subs;
    return c;
}

ojson ExpenseCategory::toJson() const
{
    ojson out = ojson::object();
    out["id"] = id;
    out["name"] = name.toStdString();
    out["business_id"] = businessId.toStdString();
    out["code"] = optJson(code);
    out["parent_id"] = optJson(parentId);
    out["deleted_at"] = optJson(deletedAt);
    out["created_at"] = createdAt.toStdString();
    out["updated_at"] = updatedAt.toStdString();
    out["sub_categories"] = ojson::parse(subCategories.dump());
    return out;
}

bool ExpenseCategory::operator==(const ExpenseCategory &other) const
{
    return id == other.id && name == other.name && businessId == other.businessId
        && code == other.code && parentId == other.parentId && deletedAt == other.deletedAt
        && createdAt == other.createdAt && updatedAt == other.updatedAt
        && subCategories == other.subCategories;
}

void ExpenseCategoryAdapter::writeRecord(BinaryWriter &writer, const ExpenseCategory &r) const
{
    writer.beginFields()
        .integer(0, r.id)
        .text(1, r.name)
        .text(2, r.businessId)
        .text(3, r.code)
        .text(4, r.parentId)
        .text(5, r.deletedAt)
        .text(6, r.createdAt)
        .text(7, r.updatedAt)
        .json(8, r.subCategories);
}

std::shared_ptr<ExpenseCategory> ExpenseCategoryAdapter::readRecord(const FieldSet &f) const
{
    auto c = std::make_shared<ExpenseCategory>();
    c->id = f.integer(0);
    c->name = f.text(1);
    c->businessId = f.text(2);
    c->code = f.optText(3);
    c->parentId = f.optText(4);
    c->deletedAt = f.optText(5);
    c->createdAt = f.text(6);
    c->updatedAt = f.text(7);
    const auto subs = f.optJson(8);
    if (!subs || !subs->is_array())
        FieldSet::fail(8, "must hold a list");
    c->subCategories = *subs;
    return c;
}

} // namespace quillomar

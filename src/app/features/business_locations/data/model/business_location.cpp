/*
 * Converts a business location from back-end JSON to a record, between the record and its stored
 * fields, and back to JSON. One table of member pointers and keys steers all of these, and a row's
 * position is the field's stored number. Payment accounts and the receipt layout are kept as JSON
 * text and have their own readers. On the way out the accounts remain a string, while the layout
 * is decoded into an object.
 */
#include "features/business_locations/data/model/business_location.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>

namespace quillomar {

using fields::memberOrNull;

namespace {

using TextMember = std::optional<QString> BusinessLocation::*;
struct Field {
    TextMember member;
    const char *key;
};

// Fields 0 to 30 in number order. Fields 22 and 30 are built by their own readers.
const std::array<Field, 31> &locationFields()
{
    using M = BusinessLocation;
    // Row order is part of the storage format: moving or inserting a row would make records
    // already stored read into the wrong members. New fields belong at the end, with the array
    // size raised to match.
    static const std::array<Field, 31> table = {{
        {&M::id, "id"},
        {&M::businessId, "business_id"},
        {&M::locationId, "location_id"},
        {&M::name, "name"},
        {&M::landmark, "landmark"},
        {&M::country, "country"},
        {&M::state, "state"},
        {&M::city, "city"},
        {&M::zipCode, "zip_code"},
        {&M::invoiceSchemeId, "invoice_scheme_id"},
        {&M::invoiceLayoutId, "invoice_layout_id"},
        {&M::saleInvoiceLayoutId, "sale_invoice_layout_id"},
        {&M::sellingPriceGroupId, "selling_price_group_id"},
        {&M::printReceiptOnInvoice, "print_receipt_on_invoice"},
        {&M::receiptPrinterType, "receipt_printer_type"},
        {&M::printerId, "printer_id"},
        {&M::mobile, "mobile"},
        {&M::alternateNumber, "alternate_number"},
        {&M::email, "email"},
        {&M::website, "website"},
        {&M::featuredProducts, "featured_products"},
        {&M::isActive, "is_active"},
        {&M::defaultPaymentAccounts, "default_payment_accounts"},
        {&M::customField1, "custom_field1"},
        {&M::customField2, "custom_field2"},
        {&M::customField3, "custom_field3"},
        {&M::customField4, "custom_field4"},
        {&M::deletedAt, "deleted_at"},
        {&M::createdAt, "created_at"},
        {&M::updatedAt, "updated_at"},
        {&M::invoiceLayout, "invoice_layout"},
    }};
    return table;
}

// Both numbers must match the table's rows. The layout's number also ends the loop in toJson, so
// it has to stay behind all the plain text fields there.
constexpr std::size_t kPaymentAccountsField = 22;
constexpr std::size_t kLayoutField = 30;

std::optional<QString> dumped(const nlohmann::json &value)
{
    requireNestingWithin(value, "A business location's value");
    // dump() raises when a string is not valid UTF-8; the field is then left empty.
    try {
        return QString::fromStdString(value.dump());
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::shared_ptr<BusinessLocation> BusinessLocation::fromJson(const nlohmann::json &json)
{
    auto location = std::make_shared<BusinessLocation>();
    const auto &table = locationFields();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // These two are not plain texts and are filled after the loop.
        if (i == kPaymentAccountsField || i == kLayoutField)
            continue;
        (*location).*(table[i].member) =
            json.is_object() ? backendTextOrNullWord(json, table[i].key) : QStringLiteral("null");
    }
    location->defaultPaymentAccounts = paymentAccountsFromJson(json);
    location->invoiceLayout = layoutJson(memberOrNull(json, "invoice_layout"));
    return location;
}

// A list such as [{"name":" cash ","account_id":5}] becomes {"cash":{"is_enabled":1,"account":5}}.
// Entries that are not objects or whose name is blank are skipped.
std::optional<QString> BusinessLocation::paymentAccountsFromJson(const nlohmann::json &json)
{
    const nlohmann::json &methods = memberOrNull(json, "payment_methods");
    // Any list decides the result, even an empty one, which gives "{}"; the default accounts are
    // consulted only when there is no list.
    if (methods.is_array()) {
        // The ordered type keeps the methods in the order of the list, where plain json would sort
        // them by name.
        nlohmann::ordered_json accounts = nlohmann::ordered_json::object();
        for (const auto &element : methods) {
            if (!element.is_object())
                continue;
            const QString name =
                backendText(memberOrNull(element, "name")).value_or(QString()).trimmed();
            if (name.isEmpty())
                continue;
            nlohmann::ordered_json entry = nlohmann::ordered_json::object();
            entry["is_enabled"] = 1;
            const nlohmann::json &account = memberOrNull(element, "account_id");
            requireNestingWithin(account, "A payment method's account");
            entry["account"] = nlohmann::ordered_json(account);
            // A name seen before keeps its place and takes the later account.
            accounts[name.toStdString()] = std::move(entry);
        }
        return QString::fromStdString(accounts.dump());
    }
    const nlohmann::json &defaults = memberOrNull(json, "default_payment_accounts");
    if (defaults.is_null())
        return std::nullopt;
    // Structured values are serialised, while a string passes through as it is, so JSON that
    // already arrives as text is not quoted a second time.
    if (defaults.is_object() || defaults.is_array())
        return dumped(defaults);
    return backendText(defaults);
}

std::optional<QString> BusinessLocation::layoutJson(const nlohmann::json &value)
{
    if (value.is_object())
        return dumped(value);
    if (value.is_string()) {
        QString text = QString::fromStdString(value.get_ref<const std::string &>());
        // Only the first visible character is checked. A text like "{abc" is therefore kept here,
        // and toJson leaves it out when it fails to parse. Trimming serves the test alone; the
        // text is returned with its blanks.
        if (text.trimmed().startsWith(QLatin1Char('{')))
            return text;
    }
    return std::nullopt;
}

nlohmann::ordered_json BusinessLocation::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    const auto &table = locationFields();
    // Stops before the layout, which may be left out altogether, whereas these keys are written
    // even when the value is absent.
    for (std::size_t i = 0; i < kLayoutField; ++i) {
        const auto &value = this->*(table[i].member);
        json[table[i].key] = value ? nlohmann::ordered_json(value->toStdString())
                                   : nlohmann::ordered_json(nullptr);
    }
    if (invoiceLayout && !invoiceLayout->isEmpty()) {
        // With exceptions turned off, malformed text gives a discarded value instead of raising,
        // and the key is then omitted.
        auto layout = nlohmann::ordered_json::parse(invoiceLayout->toStdString(), nullptr, false);
        if (!layout.is_discarded())
            json["invoice_layout"] = std::move(layout);
    }
    return json;
}

QString BusinessLocation::modelId() const
{
    // An empty id is refused like an absent one, so that records without an id cannot share one
    // empty key.
    if (!id || id->isEmpty())
        throw std::logic_error("A business location without id has no key");
    return *id;
}

namespace {

// Fields 0 to 30, all texts, from the table.
constexpr auto kLocationFields = [](auto &m, auto &v) {
    // Serves both directions: v either writes or reads each text, and m is the constant record or
    // the one being filled, hence the generic parameters. The index becomes the stored field
    // number, so both sides agree as long as they use this one list.
    const auto &table = locationFields();
    for (std::size_t i = 0; i < table.size(); ++i)
        v.text(int(i), table[i].key, m.*(table[i].member));
};

} // namespace

void BusinessLocationAdapter::writeRecord(BinaryWriter &writer,
                                          const BusinessLocation &record) const
{
    fields::writeStoredFields(writer, record, kLocationFields);
}

std::shared_ptr<BusinessLocation>
BusinessLocationAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<BusinessLocation>(stored, kLocationFields);
}

} // namespace quillomar

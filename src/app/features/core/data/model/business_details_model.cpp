/*
 * Builds the business's settings record from the back-end's object, writes it as JSON and text,
 * compares and hashes it, and defines its stored form. fromMap also works out the derived values
 * once, and the adapter stores them beside the plain settings. The twenty text settings share one
 * table that parsing, output, comparison and storage walk, while the remaining fields are named
 * one by one in each of those places. A new field outside the table must be added to each place
 * where it should count.
 */
#include "features/core/data/model/business_details_model.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/record_fields.h"
#include "features/core/data/model/checkout_settings.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

namespace quillomar {

using fields::memberOrNull;

namespace {

constexpr const char *kRecord = "BusinessDetailsModel";

using TextMember = std::optional<QString> BusinessDetailsModel::*;
// One row per text setting. readKey is the key in the back-end's object and the name given to the
// stored field; writeKey is the camel-case name used by toJson and toString.
struct TextField {
    std::uint8_t number;
    TextMember member;
    const char *readKey;
    const char *writeKey;
};

// Fields 3 to 22: the back-end's settings carried as text.
const std::array<TextField, 20> &textFields()
{
    using M = BusinessDetailsModel;
    // The size is part of the type, so a new row means raising 20 here and in the return type. Too
    // large a size would still compile and leave rows with null member pointers, which the loops
    // would then follow.
    static const std::array<TextField, 20> fields = {{
        {3, &M::startDate, "start_date", "startDate"},
        {4, &M::defaultProfitPercent, "default_profit_percent", "defaultProfitPercent"},
        {5, &M::ownerId, "owner_id", "ownerId"},
        {6, &M::timeZone, "time_zone", "timeZone"},
        {7, &M::fyStartMonth, "fy_start_month", "fyStartMonth"},
        {8, &M::accountingMethod, "accounting_method", "accountingMethod"},
        {9, &M::defaultSalesDiscount, "default_sales_discount", "defaultSalesDiscount"},
        {10, &M::sellPriceTax, "sell_price_tax", "sellPriceTax"},
        {11, &M::logo, "logo", "logo"},
        {12, &M::skuPrefix, "sku_prefix", "skuPrefix"},
        {13, &M::expiryType, "expiry_type", "expiryType"},
        {14, &M::enableProductExpiry, "enable_product_expiry", "enableProductExpiry"},
        {15, &M::keepSelling, "keep_selling", "keepSelling"},
        {16, &M::stopSellingBefore, "stop_selling_before", "stopSellingBefore"},
        {17, &M::enableTooltip, "enable_tooltip", "enableTooltip"},
        {18, &M::purchaseInDiffCurrency, "purchase_in_diff_currency", "purchaseInDiffCurrency"},
        {19, &M::purchaseCurrencyId, "purchase_currency_id", "purchaseCurrencyId"},
        {20, &M::pExchangeRate, "p_exchange_rate", "pExchangeRate"},
        {21, &M::transactionEditDays, "transaction_edit_days", "transactionEditDays"},
        {22, &M::stockExpiryAlertDays, "stock_expiry_alert_days", "stockExpiryAlertDays"},
    }};
    return fields;
}

} // namespace

std::shared_ptr<BusinessDetailsModel> BusinessDetailsModel::fromMap(const nlohmann::json &json)
{
    using namespace recordjson;
    auto b = std::make_shared<BusinessDetailsModel>();

    const nlohmann::json *id = fields::presentMember(json, "id", kRecord);
    if (!id || !id->is_number())
        fields::fail(kRecord, "id", "must be a number");
    // A real is cut toward zero: 7.9 becomes 7 and -7.9 becomes -7.
    if (id->is_number_float()) {
        const double whole = std::trunc(id->get<double>());
        // Converting a double outside the range of int64 is undefined, so the limit sits just
        // below the type's maximum of about 9.22e18. Infinity and NaN are refused for the same
        // reason.
        if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18)
            fields::fail(kRecord, "id", "is out of range");
        b->id = std::int64_t(whole);
    } else {
        b->id = fields::readInteger(json, "id", kRecord);
    }

    b->name = backendTextOrNullWord(json, "name");
    b->currencyId = backendTextOrNullWord(json, "currency_id");
    for (const auto &field : textFields())
        (*b).*(field.member) =
            fields::readText(json, field.readKey, fields::TextRule::ValueText, kRecord);

    // The currency is the one nested object that must be there; without it no record is built.
    const nlohmann::json *currency = fields::presentMember(json, "currency", kRecord);
    if (!currency || !currency->is_object())
        fields::fail(kRecord, "currency", "must be an object");
    b->currency = Currency::fromMap(*currency);

    // One value feeds two fields: the flag taken out of it, and the whole of it as text. For
    // {"allow_overselling": 1} the flag is true and the text is {"allow_overselling":1}.
    const nlohmann::json &posSettings = memberOrNull(json, "pos_settings");
    b->allowOverselling = parseAllowOverselling(posSettings);
    b->keyboardShortcuts = encodeJsonField(memberOrNull(json, "keyboard_shortcuts"));
    b->posSettingsRaw = encodeJsonField(posSettings);
    b->isDemo = fields::flagAt(json, "is_demo", fields::FlagRule::OneOrTrue);
    b->isSample = fields::flagAt(json, "is_sample", fields::FlagRule::OneOrTrue);
    b->itemAdditionMethod = parseItemAdditionMethod(memberOrNull(json, "item_addition_method"));
    // Takes the whole business object, not a single key of it. The result is held as text, which
    // checkoutSettings() decodes again.
    b->encodedCheckoutSettings = CheckoutSettings::fromBusinessMap(json).encode();
    return b;
}

CheckoutSettings BusinessDetailsModel::checkoutSettings() const
{
    // Decodes on every call and returns a fresh value; a caller that needs several settings can
    // keep the result.
    return CheckoutSettings::decode(encodedCheckoutSettings);
}

int BusinessDetailsModel::parseItemAdditionMethod(const nlohmann::json &value)
{
    const QString text = backendText(value).value_or(QString());
    const auto number = parseWholeNumber(text);
    // Anything that does not parse falls to 1 along with the other numbers: 0 and "0" give 0,
    // while "2", "abc" and null give 1.
    return number && *number == 0 ? 0 : 1;
}

std::optional<QString> BusinessDetailsModel::encodeJsonField(const nlohmann::json &value)
{
    // A discarded value is what the JSON library returns from a failed parse that was told not to
    // throw; it holds nothing to encode.
    if (value.is_null() || value.is_discarded())
        return std::nullopt;
    // Text is returned before the dump below, which would wrap it in quotes and escape it. The
    // trim serves the blank test alone: "  " becomes absent, but " {} " keeps its spaces.
    if (value.is_string()) {
        QString text = QString::fromStdString(value.get_ref<const std::string &>());
        if (text.trimmed().isEmpty())
            return std::nullopt;
        return text;
    }
    // The library writes nested values by recursion, so the depth is checked before the dump. The
    // check stands outside the try block, so an error from it is not turned into an absent value.
    requireNestingWithin(value, "A business setting");
    try {
        return QString::fromStdString(value.dump());
    } catch (const nlohmann::json::exception &) {
        return std::nullopt; // text that is no UTF-8 cannot be encoded
    }
}

bool BusinessDetailsModel::parseAllowOverselling(const nlohmann::json &posSettings)
{
    // Declared outside the if because settings may point at it until the end of the method.
    nlohmann::json decoded;
    const nlohmann::json *settings = &posSettings;
    if (posSettings.is_string()) {
        // The last argument turns off exceptions: broken JSON text gives a discarded value, which
        // is not an object and so ends as false below. Null and lists take the same way out.
        decoded = nlohmann::json::parse(posSettings.get_ref<const std::string &>(), nullptr, false);
        settings = &decoded;
    }
    if (!settings->is_object())
        return false;
    return fields::flagAt(*settings, "allow_overselling", fields::FlagRule::One);
}

nlohmann::ordered_json BusinessDetailsModel::toJson() const
{
    // Not a mirror of fromMap: the settings go out under camel-case keys where fromMap reads
    // snake-case ones. The sample flag and the encoded checkout settings are not written.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["name"] = name.toStdString();
    json["currencyId"] = currencyId.toStdString();
    for (const auto &field : textFields())
        json[field.writeKey] = textOrNull(this->*(field.member));
    if (currency) {
        nlohmann::ordered_json c = nlohmann::ordered_json::object();
        c["id"] = currency->id;
        c["country"] = currency->country.toStdString();
        c["currency"] = currency->currency.toStdString();
        c["code"] = currency->code.toStdString();
        c["symbol"] = currency->symbol.toStdString();
        c["thousand_separator"] = currency->thousandSeparator.toStdString();
        c["decimal_separator"] = currency->decimalSeparator.toStdString();
        c["created_at"] = textOrNull(currency->createdAt);
        c["updated_at"] = textOrNull(currency->updatedAt);
        json["currency"] = std::move(c);
    } else {
        // A record made without fromMap may have no currency yet; the key is still written, as
        // null.
        json["currency"] = nullptr;
    }
    // The double braces make an object, since the one inner list is a pair that starts with a
    // string. This holds the flag alone; the full settings follow under "pos_settings_raw".
    json["pos_settings"] = {{"allow_overselling", allowOverselling ? 1 : 0}};
    json["keyboard_shortcuts"] = textOrNull(keyboardShortcuts);
    json["pos_settings_raw"] = textOrNull(posSettingsRaw);
    json["is_demo"] = isDemo;
    json["item_addition_method"] = itemAdditionMethod;
    return json;
}

bool BusinessDetailsModel::operator==(const BusinessDetailsModel &other) const
{
    if (id != other.id || name != other.name || currencyId != other.currencyId)
        return false;
    for (const auto &field : textFields()) {
        if (this->*(field.member) != other.*(field.member))
            return false;
    }
    // Two present currencies are compared by value, so separately parsed copies can be equal.
    // Otherwise the pointers are compared, which is true just when both are null.
    const bool sameCurrency = currency && other.currency ? *currency == *other.currency
                                                         : currency == other.currency;
    return sameCurrency && allowOverselling == other.allowOverselling
        && keyboardShortcuts == other.keyboardShortcuts && posSettingsRaw == other.posSettingsRaw
        && isDemo == other.isDemo && isSample == other.isSample && itemAdditionMethod == other.itemAdditionMethod
        && encodedCheckoutSettings == other.encodedCheckoutSettings;
}

std::size_t BusinessDetailsModel::hash() const
{
    using recordjson::hashCombine;
    using recordjson::hashOf;
    // Combines the same fields that operator== compares, so equal records get equal hashes. A
    // field added to the comparison may be left out here, but one added here alone would break
    // that rule.
    std::size_t seed = 0;
    hashCombine(seed, hashOf(id));
    hashCombine(seed, hashOf(name));
    hashCombine(seed, hashOf(currencyId));
    for (const auto &field : textFields())
        hashCombine(seed, hashOf(this->*(field.member)));
    // An absent currency counts as 0, which keeps the number of combined values the same.
    hashCombine(seed, currency ? currency->hash() : 0);
    hashCombine(seed, hashOf(allowOverselling));
    hashCombine(seed, hashOf(keyboardShortcuts));
    hashCombine(seed, hashOf(posSettingsRaw));
    hashCombine(seed, hashOf(isDemo));
    hashCombine(seed, hashOf(isSample));
    hashCombine(seed, hashOf(std::int64_t(itemAdditionMethod)));
    hashCombine(seed, hashOf(encodedCheckoutSettings));
    return seed;
}

QString BusinessDetailsModel::toString() const
{
    using recordjson::valueText;
    // Covers the id, the name, the currency id, the table's texts and the currency. The flags, the
    // raw JSON texts and the checkout settings do not appear, so two unequal records can give the
    // same text.
    QString text = QStringLiteral("BusinessDetailsModel{ id: ") + valueText(id)
        + QStringLiteral(", name: ") + name + QStringLiteral(", currencyId: ") + currencyId;
    for (const auto &field : textFields())
        text += QStringLiteral(", ") + QLatin1String(field.writeKey) + QStringLiteral(": ")
            + valueText(this->*(field.member));
    text += QStringLiteral(", currency: ")
        + (currency ? currency->toString() : QStringLiteral("null"));
    return text + QStringLiteral(",}");
}

namespace {

// The stored form; 0 to 2 and 23 required, 24, 42, 30 and 44 read with their defaults when
// missing.
constexpr auto kStoredFields = [](auto &m, auto &v) {
    // The rows stand in the order in which the fields are visited, which is not numeric: 30 comes
    // after 42, and 44 is last. A number belongs to the records already stored, so a new field
    // needs an unused one.
    v.integer(0, "id", m.id);
    v.text(1, "name", m.name);
    v.text(2, "currency_id", m.currencyId);
    // The table's own numbers, 3 to 22, fill the gap between the currency id and the currency.
    for (const auto &field : textFields())
        v.text(field.number, field.readKey, m.*(field.member));
    v.requiredRecord(23, "currency", m.currency);
    v.flag(24, "allow_overselling", m.allowOverselling, false);
    v.text(40, "keyboard_shortcuts", m.keyboardShortcuts);
    v.text(41, "pos_settings", m.posSettingsRaw);
    v.flag(42, "is_demo", m.isDemo, false);
    v.integer(30, "item_addition_method", m.itemAdditionMethod, 1);
    v.text(43, "checkout_settings", m.encodedCheckoutSettings);
    v.flag(44, "is_sample", m.isSample, false);
};

} // namespace

void BusinessDetailsModelAdapter::writeRecord(BinaryWriter &writer,
                                              const BusinessDetailsModel &record) const
{
    fields::writeStoredFields(writer, record, kStoredFields);
}

std::shared_ptr<BusinessDetailsModel>
BusinessDetailsModelAdapter::readRecord(const FieldSet &stored) const
{
    // The derived values come back from their own stored fields and are not worked out again from
    // the raw settings. A change to a parsing rule therefore shows in a record once it is built
    // from the back-end's object again.
    return fields::readStoredFields<BusinessDetailsModel>(stored, kStoredFields);
}

} // namespace quillomar

/*
 * Reads a currency strictly from back-end JSON, compares and prints it, stores it, and tells how
 * many decimals its amounts have. Equality and hash share one tuple of members from fieldsOf,
 * while storage uses the numbered list kCurrencyFields in both directions. A new member therefore
 * has to be added to both lists, and to fromMap and toString as well.
 */
#include "features/core/data/model/currency.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace quillomar {

namespace {
// Handed to every JSON read below, so that an error can name the record as well as the key.
constexpr const char *kRecord = "Currency";

// Every field, in order: what equality compares and the hash combines.
auto fieldsOf(const Currency &c)
{
    // The tuple holds references to the members, not copies, so it must not outlive the currency
    // it was made from.
    return std::tie(c.id, c.country, c.currency, c.code, c.symbol, c.thousandSeparator,
                    c.decimalSeparator, c.createdAt, c.updatedAt);
}
} // namespace

std::shared_ptr<Currency> Currency::fromMap(const nlohmann::json &json)
{
    using namespace recordjson;
    // A failing read raises before the return, so a half-filled currency never reaches the caller.
    auto c = std::make_shared<Currency>();
    c->id = fields::readInteger(json, "id", kRecord);
    c->country = fields::readRequiredText(json, "country", kRecord);
    c->currency = fields::readRequiredText(json, "currency", kRecord);
    c->code = fields::readRequiredText(json, "code", kRecord);
    c->symbol = fields::readRequiredText(json, "symbol", kRecord);
    c->thousandSeparator = fields::readRequiredText(json, "thousand_separator", kRecord);
    c->decimalSeparator = fields::readRequiredText(json, "decimal_separator", kRecord);
    c->createdAt = fields::readText(json, "created_at", fields::TextRule::StringOnly, kRecord);
    c->updatedAt = fields::readText(json, "updated_at", fields::TextRule::StringOnly, kRecord);
    return c;
}

bool Currency::operator==(const Currency &other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

std::size_t Currency::hash() const
{
    return recordjson::hashFields(fieldsOf(*this));
}

// Looks the code up in a table of exceptions and falls back to two decimals. The table's size is
// part of its type: a row added without raising the 24 does not compile, and a removed one without
// lowering it leaves a null entry at the end.
int Currency::placesOf(QStringView code)
{
    // ISO 4217 currencies whose minor unit is not the hundredth.
    static constexpr std::array<std::pair<const char *, int>, 24> kOther = {{
        {"BHD", 3}, {"BIF", 0}, {"CLP", 0}, {"DJF", 0}, {"GNF", 0},
        {"IQD", 3}, {"ISK", 0}, {"JOD", 3}, {"JPY", 0}, {"KMF", 0}, {"KRW", 0},
        {"KWD", 3}, {"LYD", 3}, {"OMR", 3}, {"PYG", 0}, {"RWF", 0}, {"TND", 3},
        {"UGX", 0}, {"UYI", 0}, {"VND", 0}, {"VUV", 0}, {"XAF", 0}, {"XOF", 0}, {"XPF", 0},
    }};
    // Blanks around the code and its letter case do not matter: " jpy " becomes JPY and gives 0.
    const QString upper = code.trimmed().toString().toUpper();
    for (const auto &[known, places] : kOther) {
        if (upper == QLatin1String(known))
            return places;
    }
    // Reached by codes such as USD or EUR, and also by an empty code.
    return 2;
}

QString Currency::toString() const
{
    using recordjson::valueText;
    // Required texts are joined in directly; the optional dates go through valueText, which prints
    // null when they are absent.
    return QStringLiteral("Currency{ id: ") + valueText(id) + QStringLiteral(", country: ")
        + country + QStringLiteral(", currency: ") + currency + QStringLiteral(", code: ") + code
        + QStringLiteral(", symbol: ") + symbol + QStringLiteral(", thousandSeparator: ")
        + thousandSeparator + QStringLiteral(", decimalSeparator: ") + decimalSeparator
        + QStringLiteral(", createdAt: ") + valueText(createdAt) + QStringLiteral(", updatedAt: ")
        + valueText(updatedAt) + QStringLiteral(",}");
}

namespace {

// Fields in number order.
constexpr auto kCurrencyFields = [](auto &m, auto &v) {
    // Stored currencies are read back by these numbers, so existing ones must keep their meaning.
    v.integer(0, "id", m.id);
    v.text(1, "country", m.country);
    v.text(2, "currency", m.currency);
    v.text(3, "code", m.code);
    v.text(4, "symbol", m.symbol);
    v.text(5, "thousand_separator", m.thousandSeparator);
    v.text(6, "decimal_separator", m.decimalSeparator);
    v.text(7, "created_at", m.createdAt);
    v.text(8, "updated_at", m.updatedAt);
};

} // namespace

void CurrencyAdapter::writeRecord(BinaryWriter &writer, const Currency &record) const
{
    fields::writeStoredFields(writer, record, kCurrencyFields);
}

std::shared_ptr<Currency> CurrencyAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<Currency>(stored, kCurrencyFields);
}

} // namespace quillomar

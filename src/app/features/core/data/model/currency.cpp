#include "features/core/data/model/currency.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {
constexpr const char *kRecord = "Currency";

// Every field, in order: what equality compares and the hash combines.
auto fieldsOf(const Currency &c)
{
    return std::tie(c.id, c.country, c.currency, c.code, c.symbol, c.thousandSeparator,
                    c.decimalSeparator, c.createdAt, c.updatedAt);
}
} // namespace

std::shared_ptr<Currency> Currency::fromMap(const nlohmann::json &json)
{
    using namespace recordjson;
    auto c = std::make_shared<Currency>();
    c->id = requiredInteger(json, "id", kRecord);
    c->country = requiredText(json, "country", kRecord);
    c->currency = requiredText(json, "currency", kRecord);
    c->code = requiredText(json, "code", kRecord);
    c->symbol = requiredText(json, "symbol", kRecord);
    c->thousandSeparator = requiredText(json, "thousand_separator", kRecord);
    c->decimalSeparator = requiredText(json, "decimal_separator", kRecord);
    c->createdAt = strictText(json, "created_at", kRecord);
    c->updatedAt = strictText(json, "updated_at", kRecord);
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

QString Currency::toString() const
{
    using recordjson::valueText;
    return QStringLiteral("Currency{ id: ") + valueText(id) + QStringLiteral(", country: ")
        + country + QStringLiteral(", currency: ") + currency + QStringLiteral(", code: ") + code
        + QStringLiteral(", symbol: ") + symbol + QStringLiteral(", thousandSeparator: ")
        + thousandSeparator + QStringLiteral(", decimalSeparator: ") + decimalSeparator
        + QStringLiteral(", createdAt: ") + valueText(createdAt) + QStringLiteral(", updatedAt: ")
        + valueText(updatedAt) + QStringLiteral(",}");
}

void CurrencyAdapter::writeRecord(BinaryWriter &writer, const Currency &r) const
{
    writer.beginFields()
        .integer(0, r.id)
        .text(1, r.country)
        .text(2, r.currency)
        .text(3, r.code)
        .text(4, r.symbol)
        .text(5, r.thousandSeparator)
        .text(6, r.decimalSeparator)
        .text(7, r.createdAt)
        .text(8, r.updatedAt);
}

std::shared_ptr<Currency> CurrencyAdapter::readRecord(const FieldSet &f) const
{
    auto c = std::make_shared<Currency>();
    c->id = f.integer(0);
    c->country = f.text(1);
    c->currency = f.text(2);
    c->code = f.text(3);
    c->symbol = f.text(4);
    c->thousandSeparator = f.text(5);
    c->decimalSeparator = f.text(6);
    c->createdAt = f.optText(7);
    c->updatedAt = f.optText(8);
    return c;
}

} // namespace quillomar

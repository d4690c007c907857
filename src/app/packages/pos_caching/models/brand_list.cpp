#include "packages/pos_caching/models/brand_list.h"
#include "packages/pos_caching/models/json_text.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace quillomar {

namespace {

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude >= 1e21 || magnitude < 1e-6)) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::scientific);
        std::string text(buffer, end);
        // "1.5e-07" -> "1.5e-7", "1e+21" stays.
        const auto e = text.find('e');
        std::string mantissa = text.substr(0, e);
        std::string sign(1, text[e + 1]);
        std::string digits = text.substr(e + 2);
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        return QString::fromStdString(mantissa + "e" + sign + digits);
    }
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

} // namespace

std::optional<QString> jsonValueText(const nlohmann::json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return std::nullopt;
    case nlohmann::json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case nlohmann::json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return realText(value.get<double>());
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString::fromStdString(value.dump());
    }
}

std::shared_ptr<BrandList> BrandList::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("A brand must be a JSON object");
    const auto text = [&json](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        return it == json.end() ? std::nullopt : jsonValueText(*it);
    };
    auto brand = std::make_shared<BrandList>();
    brand->id = text("id");
    brand->businessId = text("business_id");
    brand->name = text("name");
    brand->description = text("description");
    return brand;
}

nlohmann::ordered_json BrandList::toJson() const
{
    const auto value = optionalTextJson;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = value(id);
    json["business_id"] = value(businessId);
    json["name"] = value(name);
    json["description"] = value(description);
    return json;
}

void BrandListAdapter::writeRecord(BinaryWriter &writer, const BrandList &record) const
{
    writer.beginFields()
        .text(0, record.id)
        .text(1, record.businessId)
        .text(2, record.name)
        .text(3, record.description);
}

std::shared_ptr<BrandList> BrandListAdapter::readRecord(const FieldSet &fields) const
{
    auto brand = std::make_shared<BrandList>();
    brand->id = fields.optText(0);
    brand->businessId = fields.optText(1);
    brand->name = fields.optText(2);
    brand->description = fields.optText(3);
    return brand;
}

} // namespace quillomar

/*
 * Gives the record tests their shared inputs and text forms: a marker for an absent field, a
 * parser that throws on malformed text, a writer that keeps key order, and one sample business.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <string>

namespace quillomar::test {

// A field left out of a back-end object altogether (not null).
inline const nlohmann::json kMissing = nlohmann::json(nlohmann::json::value_t::discarded);

inline nlohmann::json parsed(const char *text)
{
    return nlohmann::json::parse(text);
}

// The ordered type keeps keys as the model inserted them; plain nlohmann::json would sort them and
// hide a change of order.
inline std::string compact(const nlohmann::ordered_json &json)
{
    return json.dump();
}

// A whole back-end business object with its currency, for readers that need one.
inline nlohmann::json businessObject()
{
    // pos_settings and enabled_modules hold JSON inside a text, while keyboard_shortcuts is a real
    // object; readers have to cope with both.
    return parsed(R"({
        "id": 12, "name": "Tea House", "currency_id": 3, "start_date": "2024-01-01",
        "default_profit_percent": 25.0, "owner_id": 4, "time_zone": "Asia/Riyadh",
        "sku_prefix": null, "logo": "https://example.test/logo.png",
        "currency": {"id": 3, "country": "Saudi Arabia", "currency": "Riyal", "code": "SAR",
                     "symbol": "SR", "thousand_separator": ",", "decimal_separator": ".",
                     "created_at": null},
        "pos_settings": "{\"allow_overselling\":\"1\",\"disable_discount\":1}",
        "keyboard_shortcuts": {"pos": {}},
        "is_demo": "true", "is_sample": 1, "item_addition_method": "0",
        "enable_rp": 1, "rp_name": " Stars ", "redeem_amount_per_unit_rp": "0.5",
        "min_order_total_for_redeem": 100, "min_redeem_point": 3.7, "max_redeem_point": -2,
        "enabled_modules": "[\"tables\",\"types_of_service\"]"
    })");
}

} // namespace quillomar::test

// The business details with its currency, its value readers and the checkout settings it
// carries.
#include "records_support.h"

#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/checkout_settings.h"
#include "support/money_literal.h"
#include "utils/json_fields.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillomar::test {
namespace {

// The business object with one key replaced (or removed when value is discarded).
nlohmann::json businessWith(const char *key, const nlohmann::json &value)
{
    // Each call starts from a new sample object, so a change made for one case does not reach the
    // next.
    auto json = businessObject();
    // A discarded value is the JSON library's mark for no value at all, which is different from
    // null: null is stored under the key, while this removes the key.
    if (value.is_discarded())
        json.erase(key);
    else
        json[key] = value;
    return json;
}


TEST(BusinessDetailsJson, ReadsTheWholeObject)
{
    const auto b = BusinessDetailsModel::fromMap(businessObject());
    EXPECT_EQ(b->id, 12);
    // The business's own id is a number and modelId() gives it as text, whereas the ids of the
    // currency and the owner are held as text from the start.
    EXPECT_EQ(b->modelId(), QStringLiteral("12"));
    EXPECT_EQ(b->currencyId, QStringLiteral("3"));
    EXPECT_EQ(b->defaultProfitPercent, QStringLiteral("25.0"));
    EXPECT_EQ(b->ownerId, QStringLiteral("4"));
    EXPECT_FALSE(b->skuPrefix);
    EXPECT_EQ(b->currency->code, QStringLiteral("SAR"));
    // A date the currency lacks stays empty and is not turned into a text; toJson() below writes
    // it as null.
    EXPECT_FALSE(b->currency->createdAt);
    EXPECT_TRUE(b->allowOverselling);
    EXPECT_TRUE(b->isDemo);
    EXPECT_EQ(b->itemAdditionMethod, 0);
    EXPECT_EQ(b->keyboardShortcuts, QStringLiteral(R"({"pos":{}})"));

    // Compared as text, so the order of the keys counts as well. Flags are written as 0 or 1, and
    // amounts keep a decimal part, as in 100.0, while points are whole numbers.
    EXPECT_EQ(b->encodedCheckoutSettings,
              QStringLiteral(R"({"enable_rp":1,"rp_name":"Stars","redeem_amount_per_unit_rp":0.5,)"
                             R"("min_order_total_for_redeem":100.0,"min_redeem_point":3,)"
                             R"("max_redeem_point":0,"pos_settings":{"disable_discount":1,)"
                             R"("disable_suspend":0,"disable_quotation":0,)"
                             R"("disable_credit_sale_button":0,"disable_order_tax":0},)"
                             R"("enabled_modules":["types_of_service"]})"));
    // The record holds the settings as encoded text; this gives them back as typed values, with
    // 0.5 as an exact money amount and the 1 of disable_discount as true.
    const CheckoutSettings settings = b->checkoutSettings();
    EXPECT_TRUE(settings.enableRp);
    EXPECT_EQ(settings.rpName, QStringLiteral("Stars"));
    EXPECT_EQ(settings.redeemAmountPerUnitRp, 0.5_money);
    EXPECT_TRUE(settings.disableDiscount);
    EXPECT_TRUE(settings.typesOfServiceEnabled);

    // The output is not in the form fromMap() reads: the currency's id is read from currency_id
    // but written as currencyId. Values that are not there are written as null instead of being
    // left out. pos_settings is cut down to the overselling flag, with "1" turned into the number
    // 1, while pos_settings_raw keeps the full text it came from. The checkout settings have no
    // key here, so this output does not carry them.
    EXPECT_EQ(compact(b->toJson()),
              R"({"id":12,"name":"Tea House","currencyId":"3","startDate":"2024-01-01",)"
              R"("defaultProfitPercent":"25.0","ownerId":"4","timeZone":"Asia/Riyadh",)"
              R"("fyStartMonth":null,"accountingMethod":null,"defaultSalesDiscount":null,)"
              R"("sellPriceTax":null,"logo":"https://example.test/logo.png","skuPrefix":null,)"
              R"("expiryType":null,"enableProductExpiry":null,"keepSelling":null,)"
              R"("stopSellingBefore":null,"enableTooltip":null,"purchaseInDiffCurrency":null,)"
              R"("purchaseCurrencyId":null,"pExchangeRate":null,"transactionEditDays":null,)"
              R"("stockExpiryAlertDays":null,"currency":{"id":3,"country":"Saudi Arabia",)"
              R"("currency":"Riyal","code":"SAR","symbol":"SR","thousand_separator":",",)"
              R"("decimal_separator":".","created_at":null,"updated_at":null},)"
              R"("pos_settings":{"allow_overselling":1},"keyboard_shortcuts":"{\"pos\":{}}",)"
              R"("pos_settings_raw":"{\"allow_overselling\":\"1\",\"disable_discount\":1}",)"
              R"("is_demo":true,"item_addition_method":0})");
}

TEST(BusinessDetailsJson, IdNameAndCurrencyRules)
{
    // A fraction is cut off and not rounded, so 12.7 gives 12 and not 13.
    EXPECT_EQ(BusinessDetailsModel::fromMap(businessWith("id", 12.7))->id, 12);
    // A missing name gives the four-letter text "null" rather than an error or an empty name, and
    // a null currency_id does the same. Code that looks for an absent value has to compare with
    // that text.
    EXPECT_EQ(BusinessDetailsModel::fromMap(businessWith("name", kMissing))->name,
              QStringLiteral("null"));
    EXPECT_EQ(BusinessDetailsModel::fromMap(businessWith("currency_id", nullptr))->currencyId,
              QStringLiteral("null"));

    // businessWith() replaces top-level keys only, so changes inside the currency are made by
    // hand.
    auto nullSymbol = businessObject();
    nullSymbol["currency"]["symbol"] = nullptr;
    auto textCurrencyId = businessObject();
    textCurrencyId["currency"]["id"] = "3";
    auto realCurrencyId = businessObject();
    // The currency's id is read more strictly than the business's: 3.0 is refused here, although
    // 12.7 is accepted there.
    realCurrencyId["currency"]["id"] = 3.0;
    auto numberUpdatedAt = businessObject();
    numberUpdatedAt["currency"]["updated_at"] = 5;
    // These parts have no fallback. A business without a usable numeric id or a complete currency
    // is refused as a whole, and a flag does not pass for a number.
    const struct {
        const char *name;
        nlohmann::json object;
    } failing[] = {
        {"id as text", businessWith("id", "12")},
        {"id missing", businessWith("id", kMissing)},
        {"id a flag", businessWith("id", true)},
        {"currency missing", businessWith("currency", kMissing)},
        {"currency null", businessWith("currency", nullptr)},
        {"currency as text", businessWith("currency", "SAR")},
        {"currency symbol null", nullSymbol},
        {"currency id as text", textCurrencyId},
        {"currency id 3.0", realCurrencyId},
        {"currency date a number", numberUpdatedAt},
    };
    for (const auto &c : failing) {
        SCOPED_TRACE(c.name);
        // The different faults share one exception type, so a caller can catch them in one place.
        EXPECT_THROW(BusinessDetailsModel::fromMap(c.object), std::invalid_argument);
    }
}

TEST(BusinessDetailsJson, FlagReaders)
{
    // Accepted as true are the flag itself, the number 1, also as 1.0, and the exact texts "1" and
    // "true". Case matters, so "TRUE" is false, and other numbers such as 2 do not count. Null,
    // objects and lists read as false and do not throw.
    const struct {
        const char *json;
        bool flag;
    } flags[] = {
        {"true", true},   {"1", true},      {"1.0", true},  {R"("1")", true},  {R"("true")", true},
        {"false", false}, {"0", false},     {R"("0")", false}, {R"("TRUE")", false},
        {R"("yes")", false}, {"2", false},  {"null", false}, {"{}", false},   {"[1]", false},
    };
    for (const auto &c : flags) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(fields::flagOf(parsed(c.json), fields::FlagRule::OneOrTrue), c.flag);
    }

    // The method is 0 for the whole number 0 or the text "0", and 1 for each other value tried, a
    // missing key included. The type matters: 0.0 and false look like zero but give 1, so a change
    // to a looser comparison would break these two.
    const struct {
        nlohmann::json value;
        int method;
    } methods[] = {
        {0, 0}, {"0", 0}, {1, 1}, {2, 1}, {"2", 1}, {"abc", 1}, {0.0, 1}, {false, 1},
        {nullptr, 1}, {kMissing, 1},
    };
    for (const auto &c : methods) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(BusinessDetailsModel::fromMap(businessWith("item_addition_method", c.value))
                      ->itemAdditionMethod,
                  c.method);
    }

    // Follows the rule of the flag reader above: the text "true" and the number 1 count, while
    // "yes", 2 and a missing key do not.
    const struct {
        nlohmann::json value;
        bool demo;
    } demos[] = {{"true", true}, {1, true}, {"yes", false}, {2, false}, {kMissing, false}};
    for (const auto &c : demos) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(BusinessDetailsModel::fromMap(businessWith("is_demo", c.value))->isDemo, c.demo);
        // The shared sample's flag reads the same way.
        EXPECT_EQ(BusinessDetailsModel::fromMap(businessWith("is_sample", c.value))->isSample, c.demo);
    }
}

TEST(BusinessDetailsJson, PointOfSaleSettingsAndShortcutsAsText)
{
    // Two results come from one key: whether overselling is allowed, and the settings as raw text.
    // The key may hold either an object or a text with JSON in it, and both forms are covered.
    const struct {
        const char *name;
        nlohmann::json value;
        bool allow;
        std::optional<QString> raw;
    } cases[] = {
        {"text, allow \"1\"", R"({"allow_overselling":"1"})", true,
         QStringLiteral(R"({"allow_overselling":"1"})")},
        {"object, allow true", parsed(R"({"allow_overselling":true})"), true,
         QStringLiteral(R"({"allow_overselling":true})")},
        {"object, allow 1.0", parsed(R"({"allow_overselling":1.0})"), true,
         QStringLiteral(R"({"allow_overselling":1.0})")},
        {"object, allow \"true\"", parsed(R"({"allow_overselling":"true"})"), false,
         QStringLiteral(R"({"allow_overselling":"true"})")},
        {"object, allow 0", parsed(R"({"allow_overselling":0})"), false,
         QStringLiteral(R"({"allow_overselling":0})")},
        {"a list", parsed("[1]"), false, QStringLiteral("[1]")},
        {"a number", 5, false, QStringLiteral("5")},
        {"empty text", "", false, std::nullopt},
        {"blank text", "  ", false, std::nullopt},
        {"text that is no JSON", "not json", false, QStringLiteral("not json")},
        {"missing", kMissing, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = BusinessDetailsModel::fromMap(businessWith("pos_settings", c.value));
        // Inside an object, true and 1.0 allow overselling but the text "true" does not, so this
        // flag follows a narrower rule than is_demo. Lists, plain numbers and text that cannot be
        // parsed give false and do not raise an error.
        EXPECT_EQ(b->allowOverselling, c.allow);
        // Text is kept exactly as it came, even "not json", and other values are written as
        // compact JSON, so 5 becomes "5". Empty or blank text counts as absent, the same as a
        // missing key.
        EXPECT_EQ(b->posSettingsRaw, c.raw);
    }

    // Text is tested for being blank but not trimmed: two spaces give no value, while " a " keeps
    // its spaces. An object is turned into compact JSON text and a number into its digits.
    const struct {
        nlohmann::json value;
        std::optional<QString> text;
    } shortcuts[] = {
        {parsed(R"({"pos":{}})"), QStringLiteral(R"({"pos":{}})")},
        {"  ", std::nullopt},
        {" a ", QStringLiteral(" a ")},
        {nullptr, std::nullopt},
        {5, QStringLiteral("5")},
    };
    for (const auto &c : shortcuts) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(BusinessDetailsModel::fromMap(businessWith("keyboard_shortcuts", c.value))
                      ->keyboardShortcuts,
                  c.text);
    }
}

TEST(BusinessDetailsJson, EqualityCoversDerivedValues)
{
    const auto a = BusinessDetailsModel::fromMap(businessObject());
    const auto b = BusinessDetailsModel::fromMap(businessObject());
    EXPECT_EQ(*a, *b);
    // Equal records must have equal hashes, or hash-based containers would treat them as
    // different.
    EXPECT_EQ(a->hash(), b->hash());

    // Each copy differs from the original in one value, so a field left out of the comparison
    // would make one of these checks fail.
    auto otherMethod = *b;
    otherMethod.itemAdditionMethod = 1;
    EXPECT_FALSE(otherMethod == *a);
    auto otherSettings = *b;
    // The sample has reward points switched on and the defaults have them off, so the two encoded
    // texts are sure to differ.
    otherSettings.encodedCheckoutSettings = CheckoutSettings().encode();
    EXPECT_FALSE(otherSettings == *a);
    auto otherCurrency = *b;
    // Copying a record copies the pointer to its currency and not the currency itself. A new
    // currency is therefore made, changed and put in place, which leaves the one in b as it was.
    auto currency = std::make_shared<Currency>(*b->currency);
    currency->symbol = QStringLiteral("$");
    otherCurrency.currency = currency;
    EXPECT_FALSE(otherCurrency == *a);
    // Only the beginning is compared, so fields further along in the text do not matter to this
    // test.
    EXPECT_TRUE(a->toString().startsWith(QStringLiteral("BusinessDetailsModel{ id: 12, name: Tea House, currencyId: 3, startDate: 2024-01-01,")));
}

TEST(CheckoutSettingsJson, ReadsEachSettingTolerantly)
{
    // Settings that were never given: one unit of money per point, no name for the points, no
    // limits, nothing disabled and no modules. The cases below fall back to these values one
    // setting at a time.
    EXPECT_EQ(CheckoutSettings().encode(),
              QStringLiteral(R"({"enable_rp":0,"rp_name":null,"redeem_amount_per_unit_rp":1.0,)"
                             R"("min_order_total_for_redeem":0.0,"min_redeem_point":0,)"
                             R"("max_redeem_point":0,"pos_settings":{"disable_discount":0,)"
                             R"("disable_suspend":0,"disable_quotation":0,)"
                             R"("disable_credit_sale_button":0,"disable_order_tax":0},)"
                             R"("enabled_modules":[]})"));

    // Each object sets one or two keys and leaves the others out, so a row also shows that a bad
    // value does not disturb the settings next to it.
    const struct {
        const char *json;
        Money perPoint;
        std::optional<QString> rpName;
        Money minTotal;
        std::int64_t minPoints;
        bool disableSuspend;
        bool typesOfService;
    } cases[] = {
        {"{}", 1.0_money, std::nullopt, 0.0_money, 0, false, false},
        {R"({"redeem_amount_per_unit_rp":"abc","rp_name":"null"})", 1.0_money, std::nullopt, 0_money, 0, false, false},
        {R"({"redeem_amount_per_unit_rp":-5,"rp_name":"  "})", 1.0_money, std::nullopt, 0_money, 0, false, false},
        {R"({"redeem_amount_per_unit_rp":0})", 1.0_money, std::nullopt, 0_money, 0, false, false},
        {R"({"redeem_amount_per_unit_rp":"2.5","rp_name":7})", 2.5_money, QStringLiteral("7"), 0_money, 0, false, false},
        {R"({"min_order_total_for_redeem":"x","min_redeem_point":"9.9"})", 1.0_money, std::nullopt, 0_money, 9, false, false},
        {R"({"min_order_total_for_redeem":-3,"min_redeem_point":-1})", 1.0_money, std::nullopt, 0_money, 0, false, false},
        {R"({"min_order_total_for_redeem":"12.5"})", 1.0_money, std::nullopt, 12.5_money, 0, false, false},
        {R"({"pos_settings":{"disable_suspend":"true"}})", 1.0_money, std::nullopt, 0_money, 0, true, false},
        {R"({"pos_settings":"{\"disable_suspend\":1}"})", 1.0_money, std::nullopt, 0_money, 0, true, false},
        {R"({"pos_settings":"bad","enabled_modules":"types_of_service"})", 1.0_money, std::nullopt, 0_money, 0, false, false},
        {R"({"enabled_modules":["types_of_service"]})", 1.0_money, std::nullopt, 0_money, 0, false, true},
        {R"({"enabled_modules":"[\"x\"]"})", 1.0_money, std::nullopt, 0_money, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto s = CheckoutSettings::fromBusinessMap(parsed(c.json));
        // The amount per point must be above zero. "abc", -5 and 0 all give 1.0, while the text
        // "2.5" is read as a number.
        EXPECT_EQ(s.redeemAmountPerUnitRp, c.perPoint);
        // A blank name and the text "null" both count as no name. A number is accepted as text, so
        // 7 becomes "7".
        EXPECT_EQ(s.rpName, c.rpName);
        // Unreadable or negative totals become 0, and numeric text such as "12.5" is read.
        EXPECT_EQ(s.minOrderTotalForRedeem, c.minTotal);
        // Points are whole numbers: "9.9" is cut to 9 and not rounded to 10, and -1 becomes 0.
        EXPECT_EQ(s.minRedeemPoint, c.minPoints);
        // pos_settings may be an object or a text with JSON in it, and the flag inside may be 1 or
        // "true". The text "bad" cannot be parsed and leaves the flag off.
        EXPECT_EQ(s.disableSuspend, c.disableSuspend);
        // The modules must come as a list that contains types_of_service. The bare text
        // "types_of_service" is not a list and does not switch it on.
        EXPECT_EQ(s.typesOfServiceEnabled, c.typesOfService);
        // The encoded form reads back to the same settings.
        EXPECT_EQ(CheckoutSettings::decode(s.encode()), s);
    }

    // No text, a null string, JSON that is not an object and broken JSON.
    for (const std::optional<QString> &bad :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral("[1]")), std::optional<QString>(QStringLiteral("{bad"))}) {
        // Decoding answers bad text with the defaults and does not throw, so stored settings that
        // cannot be read act as if none had been saved.
        EXPECT_EQ(CheckoutSettings::decode(bad), CheckoutSettings::defaults());
    }
}

} // namespace
} // namespace quillomar::test

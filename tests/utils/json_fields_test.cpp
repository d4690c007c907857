/*
 * Checks how single values are read out of JSON objects and kept texts: texts under three error
 * policies, numbers, switches under five rules, and ids that may be a text or an integer. The
 * larger tests run on tables, where a row holds one input with what it should give and a loop puts
 * it through each policy or rule. Switches held as text are compared with the JSON reader instead
 * of a second table, so their expected values rest on the flag table before them. The tests share
 * no state and can run in any order.
 */
#include "utils/json_fields.h"
#include "utils/text_flags.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillomar {
namespace {

using fields::Policy;
using Json = nlohmann::json;

// Wraps the number 1 in as many arrays as asked: depth 0 gives 1, depth 2 gives [[1]].
Json nestedList(int depth)
{
    Json value = 1;
    // Json::array is spelled out because a plain brace list around a single Json may copy the
    // value instead of wrapping it, depending on the compiler.
    for (int i = 0; i < depth; ++i)
        value = Json::array({value});
    return value;
}

// One table for the three error policies: what each gives for a usable, a missing, a null and
// an unusable value, and what it names when it refuses.
TEST(JsonFields, EachPolicyTreatsMissingNullAndUnusableValuesItsOwnWay)
{
    // Nothing stands for an empty optional, Raises for a RecordParseError.
    enum class Gives { Value, Nothing, Raises };
    struct Case {
        const char *what;
        Json object;
        Gives required, optional, lenient;
    };
    // One level past the constant, so the row stays just over the limit when kMaxValueNesting
    // changes.
    const Json tooDeep = nestedList(kMaxValueNesting + 1);
    // Required parts from the other two on missing and null; Optional and Lenient differ only in
    // the last row, where a value is there but can't be used. Rows that give a value must all hold
    // 7, as text or number, because the loop compares with the fixed text "7".
    const Case cases[] = {
        {"text", {{"id", "7"}}, Gives::Value, Gives::Value, Gives::Value},
        {"number", {{"id", 7}}, Gives::Value, Gives::Value, Gives::Value},
        {"missing", Json::object(), Gives::Raises, Gives::Nothing, Gives::Nothing},
        {"null", {{"id", nullptr}}, Gives::Raises, Gives::Nothing, Gives::Nothing},
        {"no object at all", Json::array({1}), Gives::Raises, Gives::Nothing, Gives::Nothing},
        {"nested too deep", {{"id", tooDeep}}, Gives::Raises, Gives::Raises, Gives::Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All three pairs have the type pair<Policy, Gives>, which lets the braced list be looped
        // over directly.
        for (const auto &[policy, gives] : {std::pair{Policy::Required, c.required},
                                            std::pair{Policy::Optional, c.optional},
                                            std::pair{Policy::Lenient, c.lenient}}) {
            SCOPED_TRACE(int(policy));
            if (gives == Gives::Raises) {
                try {
                    (void)fields::textAt(c.object, "id", policy, "Register");
                    // Reached only when textAt returns normally, so an error that fails to come is
                    // reported.
                    ADD_FAILURE() << "no error raised";
                } catch (const RecordParseError &error) {
                    // Searching backwards from position 0 can match only at the start, so this
                    // pins the context and the key but leaves the rest of the message free.
                    EXPECT_EQ(std::string(error.what()).rfind("Register: \"id\" ", 0), 0u) << error.what();
                }
                // The read below would raise the same error again, outside the try block.
                continue;
            }
            const std::optional<QString> text = fields::textAt(c.object, "id", policy, "Register");
            EXPECT_EQ(text.has_value(), gives == Gives::Value);
            if (text)
                EXPECT_EQ(*text, QStringLiteral("7"));
        }
    }
}

// Numbers come as JSON numbers or numeric texts; anything else is no number, and a number that
// is not finite is none either.
TEST(JsonFields, ReadNumbersFromNumbersAndNumericTextsOnly)
{
    struct Case {
        Json value;
        std::optional<double> number;
    };
    // An empty second brace means no number. The text "1e400" is well formed but too large for a
    // double, so it falls under the rule for numbers that are not finite.
    const Case cases[] = {
        {12.5, 12.5},          {" -3.50 ", -3.5},   {".5", 0.5},       {"1e3", 1000.0},
        {"+4", 4.0},           {"1,000", {}},       {"0x10", {}},      {"12abc", {}},
        {"NaN", {}},           {"Infinity", {}},    {"1e400", {}},     {true, {}},
        {Json::array({1}), {}}, {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(fields::numberOf(c.value, Policy::Lenient), c.number);
    }
    // The table runs only under Lenient, so the raising policies are checked here: Optional
    // refuses an unusable text yet accepts null as nothing, while Required refuses null too.
    EXPECT_THROW((void)fields::numberOf(Json("twelve"), Policy::Optional, "Register", "amount"), RecordParseError);
    EXPECT_FALSE(fields::numberOf(Json(), Policy::Optional));
    EXPECT_THROW((void)fields::numberOf(Json(), Policy::Required), RecordParseError);
}

// Each switch rule over the forms the back-end and the stored maps write: which read as on.
TEST(JsonFields, EachFlagRuleReadsItsOwnForms)
{
    using fields::FlagRule;
    struct Case {
        Json value;
        bool one, wholeOne, oneOrTrue, wholeOneOrTrue, anyNonZero;
    };
    // The library stores signed, unsigned and floating numbers as different types, so one has a
    // row for each; the two whole rules turn down 1.0. AnyNonZero takes words such as "yes" and
    // the number 1.0, but not the text "1.0".
    const Case cases[] = {
        {true, true, true, true, true, true},
        {false, false, false, false, false, false},
        {1, true, true, true, true, true},
        {Json(std::uint64_t(1)), true, true, true, true, true},
        {1.0, true, false, true, false, true},
        {2, false, false, false, false, true},
        {-0.5, false, false, false, false, true},
        {0, false, false, false, false, false},
        {"1", true, true, true, true, true},
        {"true", false, false, true, true, true},
        {" TRUE ", false, false, false, false, true},
        {"yes", false, false, false, false, true},
        {"On", false, false, false, false, true},
        {"0", false, false, false, false, false},
        {"1.0", false, false, false, false, false},
        {"", false, false, false, false, false},
        {Json(), false, false, false, false, false},
        {Json::array({1}), false, false, false, false, false},
        {Json::object(), false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(fields::flagOf(c.value, FlagRule::One), c.one);
        EXPECT_EQ(fields::flagOf(c.value, FlagRule::WholeOne), c.wholeOne);
        EXPECT_EQ(fields::flagOf(c.value, FlagRule::OneOrTrue), c.oneOrTrue);
        EXPECT_EQ(fields::flagOf(c.value, FlagRule::WholeOneOrTrue), c.wholeOneOrTrue);
        EXPECT_EQ(fields::flagOf(c.value, FlagRule::AnyNonZero), c.anyNonZero);
    }
    // A list holding one pair that starts with a string becomes the object {"on": "1"}. A missing
    // key and a value that is no object both read as off, even under the widest rule.
    EXPECT_TRUE(fields::flagAt({{"on", "1"}}, "on", FlagRule::One));
    EXPECT_FALSE(fields::flagAt({{"on", "1"}}, "off", FlagRule::AnyNonZero));
    EXPECT_FALSE(fields::flagAt(Json::array({1}), "on", FlagRule::AnyNonZero));
}

// A switch a record keeps as text reads as the same text read from JSON under every rule, and
// a switch written by hand is "1" or "true" in any case with blanks around it, nothing else.
TEST(JsonFields, ASwitchKeptAsTextReadsAsItsJsonText)
{
    using fields::FlagRule;
    // A rule added to FlagRule must be listed here too, or its text reading goes unchecked.
    const FlagRule rules[] = {FlagRule::One, FlagRule::WholeOne, FlagRule::OneOrTrue, FlagRule::WholeOneOrTrue,
                              FlagRule::AnyNonZero};
    struct Case {
        const char *text;
        bool handWritten;
    };
    const Case cases[] = {
        {"1", true},    {"true", true},  {" TRUE ", true}, {"\tTrue\n", true}, {" 1 ", true},
        {"0", false},   {"false", false}, {"yes", false},  {"on", false},       {"1.0", false},
        {"", false},    {"tru", false},  {"truee", false}, {"\uff11", false},
        {"\u00a0true\u00a0", true},
        {"a switch written as a long text", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        for (const FlagRule rule : rules) {
            SCOPED_TRACE(int(rule));
            // Both the view and the optional overload must agree with the JSON reader.
            EXPECT_EQ(fields::flagOfText(QStringView(text), rule), fields::flagOf(Json(c.text), rule));
            EXPECT_EQ(fields::flagOfText(std::optional<QString>(text), rule), fields::flagOf(Json(c.text), rule));
        }
        EXPECT_EQ(fields::handWrittenFlagOfText(QStringView(text)), c.handWritten);
        EXPECT_EQ(fields::handWrittenFlagOfText(std::optional<QString>(text)), c.handWritten);
    }
    // An absent text is off under every rule, as JSON null is.
    for (const FlagRule rule : rules)
        EXPECT_FALSE(fields::flagOfText(std::optional<QString>(), rule));
    EXPECT_FALSE(fields::handWrittenFlagOfText(std::optional<QString>()));
}

// Ids and preferences come as a text or an integer; nothing else is read as either.
TEST(JsonFields, TextOrIntegerReadsOnlyTextsAndIntegers)
{
    EXPECT_EQ(fields::textOrIntegerOf(Json("B-7")), QStringLiteral("B-7"));
    EXPECT_EQ(fields::textOrIntegerOf(Json(42)), QStringLiteral("42"));
    EXPECT_EQ(fields::textOrIntegerOf(Json(-3)), QStringLiteral("-3"));
    // The largest unsigned 64-bit value, 2^64 - 1, would come out as -1 if it were read through a
    // signed integer.
    EXPECT_EQ(fields::textOrIntegerOf(Json(std::uint64_t(18446744073709551615ULL))),
              QStringLiteral("18446744073709551615"));
    // 5.0 is stored as a floating number, so it is no integer here even though its value is whole.
    EXPECT_EQ(fields::textOrIntegerOf(Json(5.0)), std::nullopt);
    EXPECT_EQ(fields::textOrIntegerOf(Json(true)), std::nullopt);
    EXPECT_EQ(fields::textOrIntegerOf(Json()), std::nullopt);
    EXPECT_EQ(fields::textOrIntegerOf(Json::array({1})), std::nullopt);
}

} // namespace
} // namespace quillomar

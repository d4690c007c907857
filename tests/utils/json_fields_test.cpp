#include "utils/json_fields.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillomar {
namespace {

using fields::Policy;
using Json = nlohmann::json;

Json nestedList(int depth)
{
    Json value = 1;
    for (int i = 0; i < depth; ++i)
        value = Json::array({value});
    return value;
}

// One table for the three error policies: what each gives for a usable, a missing, a null and
// an unusable value, and what it names when it refuses.
TEST(JsonFields, EachPolicyTreatsMissingNullAndUnusableValuesItsOwnWay)
{
    enum class Gives { Value, Nothing, Raises };
    struct Case {
        const char *what;
        Json object;
        Gives required, optional, lenient;
    };
    const Json tooDeep = nestedList(kMaxValueNesting + 1);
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
        for (const auto &[policy, gives] : {std::pair{Policy::Required, c.required},
                                            std::pair{Policy::Optional, c.optional},
                                            std::pair{Policy::Lenient, c.lenient}}) {
            SCOPED_TRACE(int(policy));
            if (gives == Gives::Raises) {
                try {
                    (void)fields::textAt(c.object, "id", policy, "Register");
                    ADD_FAILURE() << "no error raised";
                } catch (const RecordParseError &error) {
                    EXPECT_EQ(std::string(error.what()).rfind("Register: \"id\" ", 0), 0u) << error.what();
                }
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
    EXPECT_THROW((void)fields::numberOf(Json("twelve"), Policy::Optional, "Register", "amount"), RecordParseError);
    EXPECT_FALSE(fields::numberOf(Json(), Policy::Optional));
    EXPECT_THROW((void)fields::numberOf(Json(), Policy::Required), RecordParseError);
}

} // namespace
} // namespace quillomar

// The sign-up form's local rules, the mobile normalisation and the currency list.
#include "features/sign_up/domain/sign_up_validators.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

using Rule = std::optional<QString> (*)(const std::optional<QString> &);

// One row of the rules table. The rule is a plain function pointer, so it fits static functions
// that take one optional text; the confirmation rule also needs the password and therefore has its
// own test.
struct RuleCase {
    const char *name;
    Rule rule;
    // Nothing stands for a value that is missing, as opposed to an empty text. A rule has to cope
    // with both.
    std::optional<QString> text;
    std::optional<QString> key; // nothing: passes
};

TEST(SignUpValidatorsTest, FieldRulesTable)
{
    // The longest business name that passes. It is made of one repeated letter, so that nothing
    // but the length can decide the result.
    const QString s191(191, QLatin1Char('a'));
    // One character over the limit for names. With "@x.com" behind it, it makes a well-formed
    // address of 198 characters, which the e-mail rule must refuse for its length.
    const QString s192(192, QLatin1Char('a'));
    // Names are judged after trimming: blanks alone count as required, while " a " is one
    // character and so invalid. Username and mobile may be empty, but are checked once filled. A
    // mobile fails on a letter even with seven digits around it. A password needs letters and
    // digits together and enough of them: "abcdefg1" passes with eight characters, "abc1" does
    // not. Arabic letters and digits count the same way, here six letters and two digits.
    const std::vector<RuleCase> cases{
        {"business absent", &SignUpValidators::businessName, std::nullopt, QStringLiteral("signup_business_name_required")},
        {"business blanks", &SignUpValidators::businessName, QStringLiteral("   "), QStringLiteral("signup_business_name_required")},
        {"business one char trimmed", &SignUpValidators::businessName, QStringLiteral(" a "), QStringLiteral("signup_business_name_invalid")},
        {"business 191", &SignUpValidators::businessName, s191, std::nullopt},
        {"business 192", &SignUpValidators::businessName, s192, QStringLiteral("signup_business_name_invalid")},
        {"owner empty", &SignUpValidators::ownerName, QString(), QStringLiteral("signup_owner_name_required")},
        {"owner two", &SignUpValidators::ownerName, QStringLiteral("Al"), std::nullopt},
        {"email empty", &SignUpValidators::email, QString(), QStringLiteral("signup_email_required")},
        {"email plain", &SignUpValidators::email, QStringLiteral(" owner@shop.eg "), std::nullopt},
        {"email short tld", &SignUpValidators::email, QStringLiteral("a@b.c"), QStringLiteral("signup_email_invalid")},
        {"email two ats", &SignUpValidators::email, QStringLiteral("a@b@c.com"), QStringLiteral("signup_email_invalid")},
        {"email blank inside", &SignUpValidators::email, QStringLiteral("a b@c.com"), QStringLiteral("signup_email_invalid")},
        {"email too long", &SignUpValidators::email, s192 + QStringLiteral("@x.com"), QStringLiteral("signup_email_invalid")},
        {"username empty", &SignUpValidators::username, QString(), std::nullopt},
        {"username three", &SignUpValidators::username, QStringLiteral("abc"), QStringLiteral("signup_username_invalid")},
        {"username ten mixed", &SignUpValidators::username, QStringLiteral("ab.cd_ef1g"), std::nullopt},
        {"username blank inside", &SignUpValidators::username, QStringLiteral("ab cd"), QStringLiteral("signup_username_invalid")},
        {"username 101", &SignUpValidators::username, QString(101, QLatin1Char('a')), QStringLiteral("signup_username_invalid")},
        {"mobile empty", &SignUpValidators::mobile, QString(), std::nullopt},
        {"mobile dressed", &SignUpValidators::mobile, QStringLiteral("+20 (100) 123-45678"), std::nullopt},
        {"mobile arabic digits", &SignUpValidators::mobile, QStringLiteral("\u0660\u0661\u0662\u0663\u0664\u0665\u0666"), std::nullopt},
        {"mobile five", &SignUpValidators::mobile, QStringLiteral("12345"), QStringLiteral("signup_mobile_invalid")},
        {"mobile letters", &SignUpValidators::mobile, QStringLiteral("12345a78"), QStringLiteral("signup_mobile_invalid")},
        {"password empty", &SignUpValidators::password, QString(), QStringLiteral("password_empty")},
        {"password letters only", &SignUpValidators::password, QStringLiteral("abcdefgh"), QStringLiteral("signup_password_weak")},
        {"password digits only", &SignUpValidators::password, QStringLiteral("12345678"), QStringLiteral("signup_password_weak")},
        {"password seven and digit", &SignUpValidators::password, QStringLiteral("abcdefg1"), std::nullopt},
        {"password short", &SignUpValidators::password, QStringLiteral("abc1"), QStringLiteral("signup_password_weak")},
        {"password blanks", &SignUpValidators::password, QStringLiteral("        "), QStringLiteral("signup_password_weak")},
        {"password arabic letters and digits", &SignUpValidators::password,
         QStringLiteral("\u0643\u0644\u0645\u0629\u0633\u0631\u0661\u0662"), std::nullopt},
    };
    // A mismatch does not end the loop, so one run reports every broken row by its name.
    for (const RuleCase &c : cases)
        EXPECT_EQ(c.rule(c.text), c.key) << c.name;
}

TEST(SignUpValidatorsTest, ConfirmationComparesExactly)
{
    const QString password = QStringLiteral("secret123");
    EXPECT_EQ(SignUpValidators::confirmation(std::nullopt, password), QStringLiteral("signup_confirm_required"));
    // The trailing blank makes it a mismatch. Trimming here would accept a confirmation that
    // differs from the password, which is itself sent with its blanks.
    EXPECT_EQ(SignUpValidators::confirmation(QStringLiteral("secret123 "), password),
              QStringLiteral("signup_password_mismatch"));
    EXPECT_EQ(SignUpValidators::confirmation(password, password), std::nullopt);
}

TEST(SignUpValidatorsTest, MobileIsNormalisedToPlusAndAsciiDigits)
{
    EXPECT_EQ(SignUpValidators::normalizeMobile(QStringLiteral("+20 (100) 123-45678")), QStringLiteral("+2010012345678"));
    // Two Arabic digit ranges are mixed with invisible direction marks, as pasted numbers may have
    // them. The marks and the blank go, and the digits 2, 0, 1, 0, 1, 2 remain in order behind the
    // plus.
    EXPECT_EQ(SignUpValidators::normalizeMobile(QStringLiteral("\u200E+\u0662\u0660\u0661\u06F0\u200F\u061C 12")),
              QStringLiteral("+201012"));
    // A missing mobile becomes an empty text and not a lone plus sign.
    EXPECT_EQ(SignUpValidators::normalizeMobile(std::nullopt), QString());
}

TEST(SignUpCurrencyTest, ListOrderAndFallback)
{
    QStringList codes;
    for (const auto &currency : SignUpCurrency::all())
        codes << currency.code;
    // Joining the codes pins the order along with the content. EGP stands first and is also the
    // fallback checked below.
    EXPECT_EQ(codes.join(QLatin1Char(',')), QStringLiteral("EGP,SAR,AED,KWD,QAR,BHD,OMR,JOD,USD,EUR"));
    EXPECT_EQ(SignUpCurrency::byCode(QStringLiteral("SAR")).timeZone, QStringLiteral("Asia/Riyadh"));
    // A currency without a country holds nothing there, not an empty text; the request then leaves
    // the member out.
    EXPECT_FALSE(SignUpCurrency::byCode(QStringLiteral("USD")).country.has_value());
    // Codes are matched with regard to case, so "sar" is unknown and gives the fallback instead of
    // the Saudi entry.
    EXPECT_EQ(SignUpCurrency::byCode(QStringLiteral("sar")).code, QStringLiteral("EGP"));
}

} // namespace
} // namespace quillomar::test

#include "utils/error_scrubber.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillomar {
namespace {

struct ScrubCase {
    const char *rule;
    const char *input;
    const char *expected;
};

// Every rule of the scrubber, in one table. Rules run in order, each on the previous output.
TEST(ErrorScrubber, ScrubRules)
{
    const ScrubCase cases[] = {
        {"1 scheme kept, credential gone; then 2 takes the scheme word as the header's value",
         "Authorization: Bearer abc.def-123", "Authorization: <redacted> <redacted>"},
        {"1 basic credentials", "sent Basic dXNlcjpwYXNz to proxy", "sent Basic <redacted> to proxy"},
        {"1 ignores case", "bearer xyz", "bearer <redacted>"},
        {"2 query pair: the next pair stays", "password=hunter2&user=bob", "password=<redacted>&user=bob"},
        {"2 JSON pair: quoted key, colon and blank stay",
         R"({"password": "s3 cret", "user": "bob"})", R"({"password": <redacted>, "user": "bob"})"},
        {"2 single-quoted value with a blank", "token: 'a b c'", "token: <redacted>"},
        {"2 key must end at a word boundary", "passport=AB12", "passport=AB12"},
        {"2 api_key, any case, blanks around the sign", "API_KEY = xyz;", "API_KEY = <redacted>;"},
        {"2 apikey", "apikey:xyz", "apikey:<redacted>"},
        {"2 client_secret up to the comma", "client_secret=abc,next", "client_secret=<redacted>,next"},
        {"2 pin", "PIN: 1234", "PIN: <redacted>"},
        {"2 cookie value up to the blank", "Cookie: a=b c", "Cookie: <redacted> c"},
        {"2 session up to the semicolon", "session=abc; path=/", "session=<redacted>; path=/"},
        {"2 a key word inside another word is not a key", "my_token=abc", "my_token=abc"},
        {"3 web token",
         "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.dozjgNryP4J3jVmNHl0w failed", "jwt <token> failed"},
        {"4 service key", "key pk_ABCDEFGHIJabcdefghij rejected", "key <token> rejected"},
        {"4 kit key form",
         "init sk_0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab", "init <token>"},
        {"4 too short for a key", "sk_abc", "sk_abc"},
        {"5 e-mail", "mail a.b+c@example.co.uk now", "mail <email> now"},
        {"5 e-mail after a key that is not secret", "email=bob@example.com", "email=<email>"},
        {"6 query replaced, fragment stays", "GET https://api.example.com/v1/items?id=5&x=y#frag done",
         "GET https://api.example.com/v1/items?<query>#frag done"},
        {"6 URL without a query unchanged", "see https://example.com/path only",
         "see https://example.com/path only"},
        {"7 phone with blanks", "call +966 50 123 4567", "call <number>"},
        {"7 hyphenated digits", "ref 550-1234-55", "ref <number>"},
        {"7 seven digits", "order 1234567", "order <number>"},
        {"7 six digits stay", "order 123456 left", "order 123456 left"},
        {"7 two separators break the run", "1 2  3 4 5 6 7", "1 2  3 4 5 6 7"},
        {"8 long opaque token", "blob QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlq== end",
         "blob <token> end"},
        {"8 39 characters stay", "id abcdefghijabcdefghijabcdefghijabcdefghi",
         "id abcdefghijabcdefghijabcdefghijabcdefghi"},
        {"nothing to scrub", "Connection refused", "Connection refused"},
    };
    for (const ScrubCase &c : cases)
        EXPECT_EQ(ErrorScrubber::scrub(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.rule;
}

TEST(ErrorScrubber, ClipsAfterScrubbing)
{
    // An address that straddles the 500th character: clipping first would leak part of it.
    const QString filler = QString(QStringLiteral("x ")).repeated(245); // 490 characters
    const QString text = filler + QStringLiteral("bob@example.com ") + QString(QStringLiteral("y ")).repeated(50);
    const QString described = ErrorScrubber::describe(std::runtime_error(text.toStdString()));
    EXPECT_EQ(described.size(), 500);
    EXPECT_EQ(described, filler + QStringLiteral("<email> y "));
    EXPECT_FALSE(described.contains(QStringLiteral("bob")));

    EXPECT_EQ(ErrorScrubber::clip(QStringLiteral("abc"), 3), "abc");
    EXPECT_EQ(ErrorScrubber::clip(QStringLiteral("abcd"), 3), "abc");
}

TEST(ErrorScrubber, ReportedErrorCarriesTypeNameAndScrubbedDescription)
{
    const ReportedError reported =
        ErrorScrubber::reported(std::runtime_error("sync failed for owner@shop.example"));
    EXPECT_EQ(reported.typeName(), "std::runtime_error");
    EXPECT_EQ(reported.description(), "sync failed for <email>");
    EXPECT_EQ(reported.toString(), "std::runtime_error: sync failed for <email>");
    EXPECT_STREQ(reported.what(), "std::runtime_error: sync failed for <email>");

    EXPECT_EQ(ErrorScrubber::reported(std::invalid_argument("")).toString(), "std::invalid_argument");
    EXPECT_EQ(ErrorScrubber::reported(std::make_exception_ptr(std::out_of_range("pin=4321"))).toString(),
              "std::out_of_range: pin=<redacted>");
    EXPECT_EQ(ErrorScrubber::reported(std::make_exception_ptr(42)).toString(), "unknown");
    EXPECT_EQ(ErrorScrubber::reported(std::exception_ptr()).toString(), "unknown");
    EXPECT_EQ(ErrorScrubber::describe(std::make_exception_ptr(QStringLiteral("token=abc"))), "token=<redacted>");
}

} // namespace
} // namespace quillomar

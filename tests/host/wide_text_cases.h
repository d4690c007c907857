#pragma once

// Texts and the UTF-8 that WideToUtf8 gives for them, for both builds: the Linux program's own
// converter and, under Wine, the Windows program's (windows_program_test.cpp).

#include <string>
#include <vector>

namespace quillomar::host::test {

struct WideTextCase {
    const char *name;
    std::u16string input;
    std::string expected;
};

inline std::vector<WideTextCase> wideTextCases()
{
    return {
        {"ascii", u"abc", "abc"},
        {"empty", u"", ""},
        {"two-byte", u"caf\u00e9", "caf\xc3\xa9"},
        {"arabic", u"\u0628", "\xd8\xa8"},
        {"three-byte", u"\u20ac", "\xe2\x82\xac"},
        {"pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"lone high", std::u16string(u"a") + char16_t(0xD83D) + u"b", ""},
        {"high at end", std::u16string(u"a") + char16_t(0xD83D), ""},
        {"lone low", std::u16string(1, char16_t(0xDE00)), ""},
        {"reversed pair", std::u16string {char16_t(0xDE00), char16_t(0xD83D)}, ""},
    };
}

} // namespace quillomar::host::test

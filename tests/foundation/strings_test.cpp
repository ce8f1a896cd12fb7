#include <gtest/gtest.h>

#include "common/strings.h"

namespace {

struct SearchCase {
    const char* pattern;
    const char* text;
    int exact;  // find_substring
    int ci;     // find_substring_ci
};

const SearchCase cases[] = {
    {"a", "a", 0, 0},
    {"abc", "abc", 0, 0},
    {"b", "abc", 1, 1},
    {"c", "abc", 2, 2},
    {"d", "abc", -1, -1},
    {"abcd", "abc", -1, -1},   // longer than the text
    {"abc", "", -1, -1},
    {"ABC", "xabc", -1, 1},    // case only matters for the exact search
    {"abc", "xABC", -1, 1},
    {"aab", "aaab", 1, 1},     // restart one past the start of the partial match
    {"abab", "abaabab", 3, 3},
    {"aab", "aaaaaab", 4, 4},
    {"ab", "abab", 0, 0},      // the first occurrence wins
    {"b", "aBb", 2, 1},
    {"pic.jpg", "pic.jpg.old", 0, 0},
    {"pic.jpg", "xpic.jpg", 1, 1},
    // Only ASCII letters fold: code page 1250 letters, digits and signs must be equal.
    {"\xB9", "\xA5", -1, -1},  // small and capital a-ogonek
    {"\xE6", "\xC6", -1, -1},
    {"[", "{", -1, -1},        // 0x5B and 0x7B differ by 32 but are not letters
    {"@", "`", -1, -1},
    {"1", "Q", -1, -1},
    {"\xE9", "\xC9", -1, -1},
    {"Z", "z", -1, 0},
    {"a\xB9", "A\xB9", -1, 0},
};

TEST(Strings, SearchTable) {
    for (const SearchCase& c : cases) {
        EXPECT_EQ(find_substring(c.pattern, c.text), c.exact) << c.pattern << " in " << c.text;
        EXPECT_EQ(find_substring_ci(c.pattern, c.text), c.ci) << c.pattern << " in " << c.text;
        EXPECT_EQ(begins_with_ci(c.pattern, c.text), c.ci == 0) << c.pattern << " in " << c.text;
    }
}

// Names read from archives are printed with their control bytes escaped.
TEST(Strings, EscapeControls) {
    const struct {
        std::string text, shown;
    } table[] = {
        {"plain name.zml", "plain name.zml"},
        {"a\nb", "a\\nb"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash and \xB9\xE6", "back\\slash and \xB9\xE6"},  // only control bytes change
        {"", ""},
    };
    for (const auto& c : table) EXPECT_EQ(escape_controls(c.text), c.shown) << c.shown;
}

}  // namespace

// Skipping articles by their raw bytes never changes a result: random
// articles full of what the parser transforms (entities, tabs, line ends,
// preformatted text, Polish letters in three code pages, quotes, titles and
// authors), searched for pieces of themselves, give the same list with the
// skipping on and off.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/search.h"
#include "tests/foundation/fixture.h"
#include "vdisk/vdisk.h"

namespace {

const char* const kPieces[] = {
    "a", "b", "A", "B", "ab", "Ab", " ", "  ", "\t", "\n", "\r\n", "&nbsp;", "&amp;", "&quot;", "&lt;",
    "&gt;", "&", ";", "\"", "<P>", "</P>", "<PRE>", "</PRE>", "<pre>", "<TITLE NAME=\"T b\">",
    "<TITLE NAME=Ta>", "<AUTHOR NAME=\"ab Lis\">", "<AUTHOR NAME=Ba>", "<author name=\"a b\">",
    "\xA5", "\xB9", "\xA3", "\xB3",  // 1250: Ą ą Ł ł (and 852/Mazovia codes of other letters)
    "\xA4", "\x9D", "\x88", "\x86", "\x8F", "\x9C", "\x92",  // 852 and Mazovia letters
    ">", "<", "<>", "\xFF", "x",
};

std::string random_text(std::mt19937& rng, int pieces) {
    std::uniform_int_distribution<int> pick(0, int(std::size(kPieces)) - 1);
    std::string s;
    for (int i = 0; i < pieces; ++i) s += kPieces[pick(rng)];
    return s;
}

// The search texts: UTF-8 of what the articles hold after parsing.
const char* const kTexts[] = {
    "a", "ab", "AB", "b a", "a&b", "\"ab\"", "a\"", "<P>", "a>", "<", "ą", "Ą", "ł", "ła", "Łb",
    "aą", "ab Lis", "Ba", "T b", "Ta", "x", "b;", "&", "&nbsp;", "a  b", "ś", "ę",
};

TEST(SearchSkip, SameResultsWithAndWithout) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 6; ++round) {
        std::vector<fixture::Member> members;
        for (int i = 0; i < 40; ++i)
            members.push_back({"m" + std::to_string(round) + "_" + std::to_string(i) + ".zml",
                               random_text(rng, 5 + int(rng() % 40))});
        fixture::MountedArchive archive(members);
        ASSERT_TRUE(archive.mounted);
        for (const char* text : kTexts)
            for (int author = 0; author < 2; ++author)
                for (int whole = 0; whole < 3; ++whole) {
                    search_skip_by_raw_bytes = false;
                    search_articles(text, author, 1, whole);
                    std::vector<std::string> labels = search_state.search_labels;
                    std::vector<const char*> targets = search_state.results;
                    search_skip_by_raw_bytes = true;
                    search_articles(text, author, 1, whole);
                    EXPECT_EQ(search_state.search_labels, labels) << text << " " << author << whole;
                    EXPECT_EQ(search_state.results, targets) << text << " " << author << whole;
                }
    }
}

}  // namespace

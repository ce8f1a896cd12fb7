// The search's two shortcuts never change a result: skipping articles by
// their raw bytes, and scanning each article by its directory index instead
// of looking its name up. Random articles full of what the parser transforms
// (entities, tabs, line ends, preformatted text, Polish letters in three code
// pages, quotes, titles and authors), under random names that collide in
// case and by prefix, searched for pieces of themselves and texts with
// blanks, give the same list with each shortcut on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/search.h"
#include "vdisk/vfile.h"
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

// The list of one search with the shortcuts set as given.
struct Outcome {
    std::vector<std::string> labels;
    std::vector<const char*> targets;
    bool operator==(const Outcome&) const = default;
};

Outcome run(const std::string& text, int author, int content, int whole, bool skip, bool by_index) {
    search_skip_by_raw_bytes = skip;
    search_by_directory_index = by_index;
    search_articles(text.c_str(), author, content, whole);
    Outcome o{search_state.search_labels, search_state.results};
    search_reset();
    return o;
}

// Names that open each other by the lookup's rule (the first member whose
// name begins with the name, ASCII letters in any case), names that hold
// ".zml" only in upper case (not articles) and names that do not.
const char* const kNames[] = {
    "a.zml", "A.ZML", "a.Zml", "a.zml.old", "A.ZML.OLD", "a.zm", "ab.zml", "AB.zml", "ab.zml1", "b.zml",
    "x.zml", "\xA5.zml", "\xB9.zml", "a", "", "zml", "a.zmlab.zml",
};

std::string random_name(std::mt19937& rng) {
    std::string name = kNames[rng() % std::size(kNames)];
    // Now and then a fresh case mix of the same name.
    if (rng() % 3 == 0)
        for (char& c : name)
            if (rng() % 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = char(c ^ 0x20);
    return name;
}

// A search text: a random stretch of a random article (converted to UTF-8
// as the reader would type it), or a random text of pieces, often with
// blanks.
std::string random_query(std::mt19937& rng, const std::vector<fixture::Member>& members) {
    std::string raw;
    const std::string& bytes = members[rng() % members.size()].bytes;
    if (rng() % 2 && !bytes.empty()) {
        size_t at = rng() % bytes.size();
        raw = bytes.substr(at, 1 + rng() % 12);
    } else {
        raw = random_text(rng, 1 + int(rng() % 4));
    }
    raw.erase(std::remove(raw.begin(), raw.end(), '\0'), raw.end());
    return utf8_from_cp1250(raw.c_str());
}

// Every combination of the shortcuts against both off, for every option.
void expect_same_every_way(const std::string& text, const std::string& where) {
    for (int author = 0; author < 2; ++author)
        for (int content = 0; content < 2; ++content)
            for (int whole = 0; whole < 3; ++whole) {
                Outcome plain = run(text, author, content, whole, false, false);
                for (int way = 1; way < 4; ++way)
                    EXPECT_EQ(run(text, author, content, whole, way & 1, way & 2), plain)
                        << where << " text '" << text << "' " << author << content << whole << " way " << way;
            }
}

TEST(SearchShortcuts, SameResultsOnCollidingNames) {
    std::mt19937 rng(777);
    for (int round = 0; round < 12; ++round) {
        std::vector<fixture::Member> members;
        int n = 1 + int(rng() % 24);
        for (int i = 0; i < n; ++i) members.push_back({random_name(rng), random_text(rng, 3 + int(rng() % 30))});
        fixture::MountedArchive archive(members);
        ASSERT_TRUE(archive.mounted);
        for (const char* text : kTexts) expect_same_every_way(text, "round " + std::to_string(round));
        for (int k = 0; k < 12; ++k) expect_same_every_way(random_query(rng, members), "round " + std::to_string(round));
    }
}

// Titles and words with Polish letters in each of the three code pages (the
// article's majority decides how they are converted), searched for ASCII
// texts without the conversion and for others with it: the titles listed
// and the hits are those of the plain way.
TEST(SearchShortcuts, AsciiTextsWithoutConversionListConvertedTitles) {
    static const char* const titled[] = {
        "<TITLE NAME=\"\xA4" "b a\">", "<TITLE NAME=\"\x8F\x86 ab\">", "<TITLE NAME=\"\xA5\xB9\">",
        "<TITLE NAME=x\x9Dy>", "<AUTHOR NAME=\"\xA8" "a Lis\">", "\xA4\xA8\xA5 ", "\x8F\x95\x90 ", "\xB9\xEA\xA3 ",
    };
    static const char* const texts[] = {"a", "b", "ab", "Lis", "x", "b a", "ą", "Ą", "ę"};
    std::mt19937 rng(4242);
    for (int round = 0; round < 10; ++round) {
        std::vector<fixture::Member> members;
        for (int i = 0; i < 16; ++i) {
            std::string bytes;
            for (int k = 0; k < 12; ++k)
                bytes += rng() % 2 ? std::string(titled[rng() % std::size(titled)]) : random_text(rng, 2);
            members.push_back({"t" + std::to_string(i) + ".zml", bytes});
        }
        fixture::MountedArchive archive(members);
        ASSERT_TRUE(archive.mounted);
        for (const char* text : texts)
            for (int author = 0; author < 2; ++author)
                for (int whole = 0; whole < 3; ++whole) {
                    Outcome plain = run(text, author, 1, whole, false, false);
                    for (bool without : {true, false}) {
                        search_ascii_without_conversion = without;
                        EXPECT_EQ(run(text, author, 1, whole, true, true), plain)
                            << "round " << round << " '" << text << "' " << author << whole << " " << without;
                    }
                }
    }
}

// The member an article's name opens decides what is searched: a table of
// directories and what a search finds there, by name and by index alike.
TEST(SearchShortcuts, NameOpensTheFirstMemberItBegins) {
    struct Case {
        std::vector<fixture::Member> members;
        const char* text;
        std::vector<std::string> targets;  // the entries listed, in order
    };
    const Case cases[] = {
        // "a.zml" opens "A.ZML" (no article itself: ".zml" is looked for in
        // lower case), so it holds "alpha" and not "beta".
        {{{"A.ZML", "alpha "}, {"a.zml", "beta "}}, "alpha", {"a.zml"}},
        {{{"A.ZML", "alpha "}, {"a.zml", "beta "}}, "beta", {}},
        // A longer earlier name is opened by the shorter later one.
        {{{"a.zml.old", "alpha "}, {"a.zml", "beta "}}, "alpha", {"a.zml.old", "a.zml"}},
        // A longer later name opens itself.
        {{{"a.zml", "alpha "}, {"a.zml.old", "beta "}}, "beta", {"a.zml.old"}},
        // The earliest of several that begin with the name ("AB.ZML1" is no
        // article).
        {{{"ab.zml2", "gamma "}, {"AB.ZML1", "alpha "}, {"ab.zml", "beta "}}, "gamma", {"ab.zml2", "ab.zml"}},
        {{{"ab.zml2", "gamma "}, {"AB.ZML1", "alpha "}, {"ab.zml", "beta "}}, "beta", {}},
        // Only ASCII letters fold: "\xA5.zml" and "\xB9.zml" are two names.
        {{{"\xA5.zml", "alpha "}, {"\xB9.zml", "beta "}}, "beta", {"\xB9.zml"}},
        // An upper-case ".ZML" is no article of its own, but it is opened.
        {{{"b.ZML", "alpha "}, {"b.zml", "beta "}}, "alpha", {"b.zml"}},
    };
    for (const Case& c : cases) {
        fixture::MountedArchive archive(c.members);
        ASSERT_TRUE(archive.mounted);
        for (int way = 0; way < 4; ++way) {
            Outcome o = run(c.text, 0, 1, 0, way & 1, way & 2);
            std::vector<std::string> got(o.targets.begin(), o.targets.end());
            EXPECT_EQ(got, c.targets) << c.members[0].name << " " << c.text << " way " << way;
        }
        // The lookup by name that the index path stands for.
        for (const fixture::Member& m : c.members) {
            VFile* f = vfile_open(m.name.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->is_host, 0);
            vfile_close(f);
        }
    }
}

}  // namespace

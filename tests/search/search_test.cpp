// The article search over a small archive made here: content search in its
// three "whole words" states, author search, titles, the hidden word, code
// page 1250 letters and search texts with spaces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "search/search.h"
#include "tests/foundation/fixture.h"
#include "vdisk/vdisk.h"

namespace {

// Articles in code page 1250 (\xAF\xF3\xB3 is "Żół", \xA3\xF3d\x9F "Łódź").
const std::vector<fixture::Member> kMembers = {
    {"a1.zml",
     "<TITLE NAME=\"Winter tales\"><AUTHOR NAME=\"Anna Nowak\">\n"
     "<P>The snowman melted. A brown fox saw the snowman and one more snowman</P>\n"},
    {"a2.zml", "<P>snowball fight</P><TITLE NAME=\"Late title\"><AUTHOR NAME=\"Nowak Anna\">\n"},
    {"a3.zml",
     "<TITLE NAME=\"\xAF\xF3\xB3w\"><AUTHOR NAME=Piotr>\n"
     "<P>\xA3\xF3" "d\x9F hot&nbsp;tea</P>\n<PRE>\nice cold water\n</PRE>\n"},
    {"a4.zml", "<TITLE NAME=\"Nooks\"><PRE>\nquiet nooks here\n</PRE>\n"},
    {"x.zml.bak", "<P>snowdrift by Piotrowski</P>\n"},
    {"B.ZML", "<TITLE NAME=\"Upper\"><P>snowfall</P>\n"},
    {"notes.txt", "snow snow snowman</P>\n"},
    {"index.hdp", "<TITLE NAME=\"Index\"><P>snowman</P>\n"},
    // Opening "dup.zml" finds "dup.zml.old" first (names match by prefix),
    // so both entries read the old member's words.
    {"dup.zml.old", "<TITLE NAME=\"Old\"><P>walrus</P>\n"},
    {"dup.zml", "<TITLE NAME=\"New\"><P>seal</P>\n"},
    // Entities decode into the characters searched for.
    {"e.zml", "<TITLE NAME=\"Quotes\"><P>&quot;Hi&quot; a&amp;b</P>\n"},
    // Code page 852 ("\x9D\xA5ka" is "Łąka"): the parser turns it into 1250.
    {"pl852.zml", "<TITLE NAME=\"Meadow\"><P>\x9D\xA5ka \x9D\xA5ka</P>\n"},
};

// Every test starts with the fixture archive mounted.
class SearchTest : public ::testing::Test {
protected:
    // Mounts a fresh archive and clears the search state for each test, so nothing from an earlier
    // search carries over.
    void SetUp() override {
        archive = std::make_unique<fixture::MountedArchive>(kMembers);
        ASSERT_TRUE(archive->mounted);
        search_reset();
    }
    void TearDown() override { archive.reset(); }
    std::unique_ptr<fixture::MountedArchive> archive;
};

// The single label shown when nothing matches: not_found("snow") gives "'snow' not found :(".
std::string not_found(const std::string& text) { return "'" + text + "' not found :("; }

// author and content are the two radio states, and whole takes 0, 1 or 2, with 2 meaning
// indeterminate. All three are passed to search_articles unchanged.
struct Case {
    const char* what;
    const char* text;
    int author, content, whole;
    std::vector<std::string> labels;   // UTF-8
    std::vector<std::string> targets;  // the first search_state.flist labels open these
};

const Case kCases[] = {
    {"contains: inside longer words, once per article, title after hit", "snow", 0, 1, 0,
     {"Winter tales", "a2.zml", "x.zml.bak"}, {"a1.zml", "a2.zml", "x.zml.bak"}},
    {"whole word equal", "snowman", 0, 1, 1, {"Winter tales"}, {"a1.zml"}},
    {"whole word in another ASCII case", "SnowMan", 0, 1, 1, {"Winter tales"}, {"a1.zml"}},
    {"whole word does not match part of a word", "snow", 0, 1, 1, {not_found("snow")}, {}},
    {"indeterminate: no content search", "snow", 0, 1, 2, {not_found("snow")}, {}},
    {"author: first name", "Anna", 1, 0, 2, {"Winter tales"}, {"a1.zml"}},
    {"author: ASCII case ignored", "aNNA", 1, 0, 2, {"Winter tales"}, {"a1.zml"}},
    {"author: surname alone does not match", "Kowal", 1, 0, 2, {not_found("Kowal")}, {}},
    {"author: prefix after the title", "Nowak", 1, 0, 2, {"Late title"}, {"a2.zml"}},
    {"author: unquoted value, Polish title", "Piotr", 1, 0, 2, {"Żółw"}, {"a3.zml"}},
    {"author: whole words has no say", "Pio", 1, 0, 1, {"Żółw"}, {"a3.zml"}},
    {"content does not search authors", "Anna", 0, 1, 0, {not_found("Anna")}, {}},
    {"author does not search content", "snow", 1, 0, 0, {not_found("snow")}, {}},
    {"both radio states 0", "snow", 0, 0, 0, {not_found("snow")}, {}},
    {"both radio states 1", "Piotr", 1, 1, 0, {"Żółw", "x.zml.bak"}, {"a3.zml", "x.zml.bak"}},
    {"hidden word", "quiet nooks", 0, 1, 0, {"quiet nooks =)"}, {"index.hdp"}},
    {"hidden word with both radios 0", "quiet nooks", 0, 0, 2, {"quiet nooks =)"}, {"index.hdp"}},
    {"hidden word in another case searches", "Quiet nooks", 0, 1, 0, {"Nooks"}, {"a4.zml"}},
    {"hidden word with a trailing blank searches", "quiet nooks ", 0, 1, 0, {"Nooks"}, {"a4.zml"}},
    {"Polish letters in the same case", "Łódź", 0, 1, 1, {"Żółw"}, {"a3.zml"}},
    {"Polish letter in the other case", "łódź", 0, 1, 0, {not_found("łódź")}, {}},
    {"ASCII folds, Polish does not", "ŁÓDŹ", 0, 1, 0, {not_found("ŁÓDŹ")}, {}},
    {"space: preformatted line", "ice cold", 0, 1, 0, {"Żółw"}, {"a3.zml"}},
    {"space: &nbsp; word, whole", "HOT TEA", 0, 1, 1, {"Żółw"}, {"a3.zml"}},
    {"space: running text never", "brown fox", 0, 1, 0, {not_found("brown fox")}, {}},
    {"text code page 1250 cannot hold", "snow☃", 0, 1, 0, {not_found("snow☃")}, {}},
    {"names open by prefix", "walrus", 0, 1, 1, {"Old", "Old"}, {"dup.zml.old", "dup.zml"}},
    {"the member itself is never read under its name", "seal", 0, 1, 0, {not_found("seal")}, {}},
    {"entities decoded", "\"hi\"", 0, 1, 1, {"Quotes"}, {"e.zml"}},
    {"entity ampersand", "A&B", 0, 1, 1, {"Quotes"}, {"e.zml"}},
    {"code page 852 article", "Łąka", 0, 1, 1, {"Meadow"}, {"pl852.zml"}},
    {"text that is not UTF-8", "snow\xff", 0, 1, 0, {not_found("snow\xff")}, {}},
};

// All cases run one after another on the same archive, each search replacing the last one's state.
// Bounding the loop by both sizes reports a size mismatch instead of reading past the end.
TEST_F(SearchTest, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        search_articles(c.text, c.author, c.content, c.whole);
        EXPECT_EQ(search_state.search_labels, c.labels);
        EXPECT_EQ(search_state.flist, int(c.targets.size()));
        EXPECT_EQ(search_state.results.size(), c.targets.size());
        for (size_t k = 0; k < c.targets.size() && k < search_state.results.size(); ++k)
            EXPECT_STREQ(search_state.results[k], c.targets[k].c_str());
    }
}

// An empty text clears an earlier list instead of giving a not-found row.
TEST_F(SearchTest, EmptyTextLeavesTheListEmpty) {
    search_articles("snow", 0, 1, 0);
    ASSERT_FALSE(search_state.search_labels.empty());
    search_articles("", 0, 1, 0);
    EXPECT_TRUE(search_state.search_labels.empty());
    EXPECT_TRUE(search_state.results.empty());
    EXPECT_EQ(search_state.flist, 0);
}

// EXPECT_EQ on two const char* compares addresses. The result must therefore be the directory
// entry's own name pointer, not a copy.
TEST_F(SearchTest, ResultsPointIntoTheDirectory) {
    search_articles("snowman", 0, 1, 1);
    ASSERT_EQ(search_state.flist, 1);
    EXPECT_EQ(search_state.results[0], vdisk_entry(0)->name);
}

// The cut counts characters, not bytes. 300 letters of two bytes make 600 bytes, and 255 letters
// (510 bytes) are kept, so no letter is split.
TEST_F(SearchTest, TextIsCutAt255Characters) {
    // 300 characters, two bytes each in UTF-8: the box holds the first 255.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "ą";
    search_articles(text.c_str(), 0, 1, 0);
    std::string kept;
    for (int i = 0; i < 255; ++i) kept += "ą";
    EXPECT_EQ(search_state.search_labels, std::vector<std::string>{not_found(kept)});
}

// In t.zml the title is "Second", the last one before the hit, even unquoted, and "Third" after
// the hit is ignored. q.zml's lone quote gives an empty title. n.zml's TITLE tags have no value,
// so its name is used.
TEST_F(SearchTest, LastTitleBeforeTheHitCounts) {
    // Another archive: two titles around a hit, and a lone quote as title.
    archive.reset();  // let the fixture archive go before mounting another
    archive = std::make_unique<fixture::MountedArchive>(std::vector<fixture::Member>{
        {"t.zml", "<TITLE NAME=\"First\"><TITLE NAME=Second><P>tern</P><TITLE NAME=\"Third\">\n"},
        {"q.zml", "<TITLE NAME=\"><P>tern</P>\n"},
        {"n.zml", "<TITLE><TITLE NAME><P>tern</P>\n"},
    });
    ASSERT_TRUE(archive->mounted);
    search_articles("tern", 0, 1, 1);
    EXPECT_EQ(search_state.search_labels, (std::vector<std::string>{"Second", "", "n.zml"}));
}

// The text is "aaab xsno". For "aab", the match "aa" fails at the third 'a'. Restarting one
// character after where that match began finds "aab" at offset 1. "snow" and "bx" fail because
// "sno" ends the text and a space follows 'b'.
TEST_F(SearchTest, PartialMatchesRestartOneCharacterOn) {
    archive.reset();  // let the fixture archive go before mounting another
    archive = std::make_unique<fixture::MountedArchive>(std::vector<fixture::Member>{
        {"r.zml", "<TITLE NAME=R><P>aaab xsno</P>\n"},
    });
    ASSERT_TRUE(archive->mounted);
    const struct {
        const char* text;
        bool found;
    } cases[] = {{"aab", true}, {"AAB", true}, {"aaab", true}, {"aaaab", false},
                 {"sno", true}, {"snow", false}, {"b", true}, {"bx", false}};
    for (const auto& c : cases) {
        search_articles(c.text, 0, 1, 0);
        EXPECT_EQ(search_state.flist, c.found ? 1 : 0) << c.text;
    }
}

// Byte 0 is skipped because it would end the string. Every other byte must survive the trip to
// UTF-8 and back unchanged.
TEST(Cp1250, EveryByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        char one[2] = {char(b), 0};
        std::string utf8 = utf8_from_cp1250(one);
        std::string back;
        ASSERT_TRUE(cp1250_from_utf8(utf8, &back)) << b;
        EXPECT_EQ(back, std::string(one)) << b;
    }
}

// Capitals first, then small letters, each converted to a single byte.
TEST(Cp1250, PolishLetters) {
    std::string out;
    ASSERT_TRUE(cp1250_from_utf8("ĄĆĘŁŃÓŚŹŻąćęłńóśźż", &out));
    EXPECT_EQ(out, "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF");
}

// Characters outside the code page and several kinds of malformed UTF-8 must all be refused.
TEST(Cp1250, RefusesWhatItCannotHold) {
    const char* bad[] = {
        "日本", "☃", "\xF0\x9F\x98\x80",  // characters outside the code page
        "\xC3", "\xE2\x82", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80",
    };
    for (const char* s : bad) {
        std::string out;
        EXPECT_FALSE(cp1250_from_utf8(s, &out)) << s;
    }
}

}  // namespace

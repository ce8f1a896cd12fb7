#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "fixture.h"
#include "markup/markup.h"
#include "vdisk/vdisk.h"

using fixture::ScratchDir;

namespace {

enum Source { MEMBER, REAL_FILE };

struct ParseCase {
    const char* what;
    std::string bytes;
    Source source;
    std::string dump;
};

class Parser : public ::testing::Test {
protected:
    ScratchDir dir;
    void TearDown() override { vdisk_unmount(); }

    // Parses `bytes` as an archive member called doc.zml or as a real file,
    // and returns the node list in its text form.
    std::string parse(const std::string& bytes, Source source, MarkupFile** out = nullptr) {
        std::string name;
        if (source == MEMBER) {
            std::string path = dir.write("zanto.res", fixture::archive({{"doc.zml", bytes}}));
            EXPECT_EQ(vdisk_mount(path.c_str()), 1);
            name = "doc.zml";
        } else {
            vdisk_unmount();
            name = dir.write("doc.zml", bytes);
        }
        MarkupFile* file = markup_file_new(name.c_str());
        EXPECT_EQ(markup_parse(file), 1);
        std::string text = markup_dump(file);
        if (out)
            *out = file;
        else
            markup_file_free(file);
        return text;
    }
};

const std::string x20239(20239, 'x');

const ParseCase cases[] = {
    {"tags and words", "<b>one two</b>", MEMBER,
     "O sa=0 lb=0 \"B\"\n"
     "W sa=1 lb=0 \"one\"\n"
     "W sa=0 lb=0 \"two\"\n"
     "C sa=0 lb=0 \"B\"\n"},
    {"the example of the tool", "<P ALIGN=left>Hi there", REAL_FILE,
     "O sa=0 lb=0 \"P\"\n"
     "  A \"ALIGN\" = \"left\"\n"
     "W sa=1 lb=0 \"Hi\"\n"
     "W sa=0 lb=0 \"there\"\n"},
    {"space after a tag marks the word before it", "a<b> c ", MEMBER,
     "W sa=1 lb=0 \"a\"\n"
     "O sa=0 lb=0 \"B\"\n"
     "W sa=1 lb=0 \"c\"\n"},
    {"no space after the tag", "a<b>c ", MEMBER,
     "W sa=0 lb=0 \"a\"\n"
     "O sa=0 lb=0 \"B\"\n"
     "W sa=1 lb=0 \"c\"\n"},
    {"runs of blanks and line ends separate words", "a \t\r\n  b\n", MEMBER,
     "W sa=1 lb=0 \"a\"\n"
     "W sa=1 lb=0 \"b\"\n"},
    {"quoted value keeps its spaces and quotes", "<title name=\"two words\">", MEMBER,
     "O sa=0 lb=0 \"TITLE\"\n"
     "  A \"NAME\" = \"\\\"two words\\\"\"\n"},
    {"one space before > is removed", "<p a=1 >", MEMBER,
     "O sa=0 lb=0 \"P\"\n"
     "  A \"A\" = \"1\"\n"},
    {"two spaces before > add an empty attribute", "<p a=1  >", MEMBER,
     "O sa=0 lb=0 \"P\"\n"
     "  A \"A\" = \"1\"\n"
     "  A \"\"\n"},
    {"two spaces between attributes", "<p a=1  b=2>", MEMBER,
     "O sa=0 lb=0 \"P\"\n"
     "  A \"A\" = \"1\"\n"
     "  A \" B\" = \"2\"\n"},
    {"attribute without = runs on to the next =", "<p a b=Two>", MEMBER,
     "O sa=0 lb=0 \"P\"\n"
     "  A \"A B\" = \"Two\"\n"},
    {"last attribute without =", "<p b=2 a>", MEMBER,
     "O sa=0 lb=0 \"P\"\n"
     "  A \"B\" = \"2\"\n"
     "  A \"A\"\n"},
    {"values keep their case, names do not", "<Link Name=\"Index.hdp\" stay>", MEMBER,
     "O sa=0 lb=0 \"LINK\"\n"
     "  A \"NAME\" = \"\\\"Index.hdp\\\"\"\n"
     "  A \"STAY\"\n"},
    {"closing tag with attributes", "</a x=1>", MEMBER,
     "C sa=0 lb=0 \"A\"\n"
     "  A \"X\" = \"1\"\n"},
    {"a tag whose first character is a space is not split", "a< x=1>", MEMBER,
     "W sa=0 lb=0 \"a\"\n"
     "O sa=0 lb=0 \" X=1\"\n"},
    {"blanks after a < that follows a blank are skipped", "a < x=1>", MEMBER,
     "W sa=1 lb=0 \"a\"\n"
     "O sa=0 lb=0 \"X=1\"\n"},
    {"comment ends at its first >", "<!-- a > b -->x ", MEMBER,
     "O sa=0 lb=0 \"!-- A \"\n"
     "W sa=1 lb=0 \"b\"\n"
     "W sa=1 lb=0 \"-->x\"\n"},
    {"quotes do not protect >", "<a x=\">\"> ", MEMBER,
     "O sa=0 lb=0 \"A\"\n"
     "  A \"X\" = \"\\\"\"\n"
     "W sa=1 lb=0 \"\\\">\"\n"},
    {"< inside a tag and > outside are ordinary", "<a<b>c>d ", MEMBER,
     "O sa=0 lb=0 \"A<B\"\n"
     "W sa=1 lb=0 \"c>d\"\n"},
    {"entities", "&quot;hi&quot; &amp;lt; &foo; a&nbsp;b &lt;&gt;& ", MEMBER,
     "W sa=1 lb=0 \"\\\"hi\\\"\"\n"
     "W sa=1 lb=0 \"&lt;\"\n"
     "W sa=1 lb=0 \"&foo;\"\n"
     "W sa=1 lb=0 \"a b\"\n"
     "W sa=1 lb=0 \"<>&\"\n"},
    {"tags and values are not decoded", "<p a=&amp;>&amp;x</p>", MEMBER,
     "O sa=0 lb=0 \"P\"\n"
     "  A \"A\" = \"&amp;\"\n"
     "W sa=0 lb=0 \"&x\"\n"
     "C sa=0 lb=0 \"P\"\n"},
    {"preformatted lines", "<pre>\n  a\tb\n\n</pre>", MEMBER,
     "O sa=0 lb=0 \"PRE\"\n"
     "L sa=1 lb=1 \"\"\n"
     "L sa=1 lb=1 \"  a     b\"\n"
     "L sa=1 lb=1 \"\"\n"
     "L sa=0 lb=0 \"\"\n"
     "C sa=0 lb=0 \"PRE\"\n"},
    {"preformatted text with CR LF", "<PRE>\r\nab\r\n</PRE>", MEMBER,
     "O sa=0 lb=0 \"PRE\"\n"
     "L sa=1 lb=1 \"\"\n"
     "L sa=1 lb=1 \"\"\n"
     "L sa=1 lb=1 \"ab\"\n"
     "L sa=1 lb=1 \"\"\n"
     "L sa=0 lb=0 \"\"\n"
     "C sa=0 lb=0 \"PRE\"\n"},
    {"tags inside preformatted text", "<pre><b>x</b></pre>a ", MEMBER,
     "O sa=0 lb=0 \"PRE\"\n"
     "L sa=0 lb=0 \"\"\n"
     "O sa=0 lb=0 \"B\"\n"
     "L sa=0 lb=0 \"x\"\n"
     "C sa=0 lb=0 \"B\"\n"
     "L sa=0 lb=0 \"\"\n"
     "C sa=0 lb=0 \"PRE\"\n"
     "W sa=1 lb=0 \"a\"\n"},
    // The column counts every character delivered since the last line feed,
    // the five of "<pre>" too; after a line feed a tab at position 7 gives 9.
    {"tab stops", "<pre>a\tb\n1234567\tx\n</pre>", MEMBER,
     "O sa=0 lb=0 \"PRE\"\n"
     "L sa=1 lb=1 \"a   b\"\n"
     "L sa=1 lb=1 \"1234567         x\"\n"
     "L sa=0 lb=0 \"\"\n"
     "C sa=0 lb=0 \"PRE\"\n"},
    {"tab at the start of a line", "<pre>\n\tx\n</pre>", MEMBER,
     "O sa=0 lb=0 \"PRE\"\n"
     "L sa=1 lb=1 \"\"\n"
     "L sa=1 lb=1 \"        x\"\n"
     "L sa=0 lb=0 \"\"\n"
     "C sa=0 lb=0 \"PRE\"\n"},
    {"mixed-case PRE does not switch", "<Pre>a  b </Pre>", MEMBER,
     "O sa=0 lb=0 \"PRE\"\n"
     "W sa=1 lb=0 \"a\"\n"
     "W sa=1 lb=0 \"b\"\n"
     "C sa=0 lb=0 \"PRE\"\n"},
    {"PRE with attributes does not switch", "<pre x>a  b </pre>", MEMBER,
     "O sa=0 lb=0 \"PRE\"\n"
     "  A \"X\"\n"
     "W sa=1 lb=0 \"a\"\n"
     "W sa=1 lb=0 \"b\"\n"
     "C sa=0 lb=0 \"PRE\"\n"},
    {"a member loses its last word", "one two", MEMBER,
     "W sa=1 lb=0 \"one\"\n"},
    {"a real file keeps its last word", "one two", REAL_FILE,
     "W sa=1 lb=0 \"one\"\n"
     "W sa=0 lb=0 \"two\"\n"},
    {"a real file ending in a line break ends with an empty node", "one\n", REAL_FILE,
     "W sa=1 lb=0 \"one\"\n"
     "W sa=0 lb=0 \"\"\n"},
    {"the same member has no empty node", "one\n", MEMBER,
     "W sa=1 lb=0 \"one\"\n"},
    {"empty real file", "", REAL_FILE,
     "W sa=0 lb=0 \"\"\n"},
    {"empty member", "", MEMBER, ""},
    {"byte 0xFF is a delimiter", "ab\xFF" "cd ", MEMBER,
     "W sa=0 lb=0 \"ab\"\n"
     "W sa=1 lb=0 \"cd\"\n"},
    {"empty tag after a word swallows the member", "word<>rest of <b> file", MEMBER,
     "W sa=0 lb=0 \"word\"\n"},
    {"empty tag after a word swallows the real file", "word<>rest of <b> file", REAL_FILE,
     "W sa=0 lb=0 \"word\"\n"
     "O sa=0 lb=0 \"REST\"\n"
     "  A \"OF <B> FILE\"\n"},
    {"empty tag after a space is dropped", "word <>rest ", MEMBER,
     "W sa=1 lb=0 \"word\"\n"
     "W sa=1 lb=0 \"rest\"\n"},
    {"code page 852 beats Mazovia on a tie", "\xA5\x86 ", MEMBER,
     "W sa=1 lb=0 \"\\xb9\\xe6\"\n"},
    {"code page 852 majority", "\xA4\x8F\xA8 ", MEMBER,
     "W sa=1 lb=0 \"\\xa5\\xc6\\xca\"\n"},
    {"Mazovia majority", "\x86\x8D\x91 ", MEMBER,
     "W sa=1 lb=0 \"\\xb9\\xe6\\xea\"\n"},
    {"Windows-1250 passes unchanged", "\xB9\xE6\x86 ", MEMBER,
     "W sa=1 lb=0 \"\\xb9\\xe6\\x86\"\n"},
    {"no Polish letters, no conversion", "\x81\x82 ", MEMBER,
     "W sa=1 lb=0 \"\\x81\\x82\"\n"},
    {"conversion applies to tags too", "<p a=\xA5>\xA5\xA5 ", MEMBER,
     "O sa=0 lb=0 \"P\"\n"
     "  A \"A\" = \"\\xb9\"\n"
     "W sa=1 lb=0 \"\\xb9\\xb9\"\n"},
    {"a long word is cut to 20239 characters", x20239 + "yyy z ", MEMBER,
     "W sa=1 lb=0 \"" + x20239 + "\"\n"
     "W sa=1 lb=0 \"z\"\n"},
    {"a long tag is cut too", "<" + x20239 + "yyy>z ", REAL_FILE,
     "O sa=0 lb=0 \"" + std::string(20239, 'X') + "\"\n"
     "W sa=1 lb=0 \"z\"\n"
     "W sa=0 lb=0 \"\"\n"},
};

TEST_F(Parser, Cases) {
    for (const ParseCase& c : cases) EXPECT_EQ(parse(c.bytes, c.source), c.dump) << c.what;
}

TEST_F(Parser, NodeFields) {
    MarkupFile* file = nullptr;
    parse("<a href=x>w</a><pre>\nl\n</pre>", MEMBER, &file);
    ASSERT_NE(file, nullptr);
    const MarkupNode* n = file->first;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, NODE_TAG);
    EXPECT_EQ(n->kind, KIND_OPEN);
    EXPECT_EQ(n->owns_text, 0);  // the text is part of the parsed record
    EXPECT_EQ(n->link_target, nullptr);
    EXPECT_EQ(n->picture, nullptr);
    EXPECT_EQ(n->font, nullptr);
    // Attribute names and values are pieces of the node's text buffer.
    ASSERT_NE(n->attributes, nullptr);
    EXPECT_EQ(n->attributes->name, n->text + 2);
    EXPECT_EQ(n->attributes->next, nullptr);
    n = n->next;
    EXPECT_EQ(n->type, NODE_TEXT);
    EXPECT_EQ(n->kind, KIND_WORD);
    n = n->next;
    EXPECT_EQ(n->kind, KIND_CLOSE);
    EXPECT_EQ(n->text[-1], '/');  // the text begins past the '/'
    EXPECT_STREQ(n->text, "A");
    n = n->next->next;
    EXPECT_EQ(n->type, NODE_TEXT);
    EXPECT_EQ(n->kind, KIND_PRE_LINE);
    EXPECT_EQ(n->line_break, 1);
    EXPECT_EQ(file->last->kind, KIND_CLOSE);
    EXPECT_EQ(file->last->next, nullptr);
    markup_file_free(file);
}

TEST_F(Parser, MissingFile) {
    MarkupFile* file = markup_file_new(dir.file("none.zml").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(markup_parse(file), 0);
    EXPECT_EQ(file->first, nullptr);
    EXPECT_EQ(file->sections, nullptr);
    EXPECT_EQ(markup_parse(nullptr), 0);
    markup_file_free(file);
}

// The archive is searched first, so the same name parses differently once mounted.
TEST_F(Parser, MemberBeforeRealFile) {
    std::string path = dir.write("doc.zml", "disk ");
    std::string res = dir.write("zanto.res", fixture::archive({{path, "archive "}}));
    ASSERT_EQ(vdisk_mount(res.c_str()), 1);
    MarkupFile* file = markup_file_new(path.c_str());
    ASSERT_EQ(markup_parse(file), 1);
    EXPECT_EQ(markup_dump(file), "W sa=1 lb=0 \"archive\"\n");
    markup_file_free(file);
}

// A second parse into the same list appends, and decodes only its own nodes.
TEST_F(Parser, ParseAppends) {
    MarkupFile* file = nullptr;
    parse("&amp;lt; ", MEMBER, &file);
    ASSERT_EQ(markup_parse(file), 1);
    EXPECT_EQ(markup_dump(file), "W sa=1 lb=0 \"&lt;\"\nW sa=1 lb=0 \"&lt;\"\n");
    markup_file_free(file);
}

TEST(MarkupLists, AppendInsertAndAttributes) {
    MarkupFile* list = markup_file_new("visited");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "visited");
    EXPECT_EQ(list->first, nullptr);
    MarkupNode* a = markup_node_append(list);
    markup_node_set_text(a, "a.zml");
    MarkupNode* c = markup_node_append(list);
    markup_node_set_text(c, "c.zml");
    MarkupNode* b = markup_node_insert_after(a);
    markup_node_set_text(b, "b.zml");
    EXPECT_EQ(list->first, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(list->last, c);  // insert_after leaves the end alone
    EXPECT_EQ(b->link_target, nullptr);
    EXPECT_EQ(b->attributes, nullptr);
    EXPECT_STREQ(b->text, "b.zml");
    EXPECT_EQ(markup_node_insert_after(nullptr), nullptr);
    EXPECT_EQ(markup_node_append(nullptr), nullptr);

    MarkupAttribute* x = markup_attribute_append(a);
    MarkupAttribute* y = markup_attribute_append(a);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->name, nullptr);
    EXPECT_EQ(x->value, nullptr);
    EXPECT_EQ(a->attributes, x);
    EXPECT_EQ(x->next, y);
    EXPECT_EQ(y->next, nullptr);

    list->sections = markup_file_new("sections");
    markup_node_set_text(markup_node_append(list->sections), "s1");
    markup_file_free(list);  // with its sections; the sanitizer checks the rest
}

TEST_F(Parser, AttributeValueAndSetText) {
    MarkupFile* file = nullptr;
    parse("<font name=a size=3 name=\"b\" flag>", MEMBER, &file);
    MarkupNode* n = file->first;
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(markup_attribute_value(n, "NAME"), "\"b\"");  // the last one wins
    EXPECT_STREQ(markup_attribute_value(n, "SIZE"), "3");
    EXPECT_EQ(markup_attribute_value(n, "FLAG"), nullptr);
    EXPECT_EQ(markup_attribute_value(n, "name"), nullptr);      // names are upper case
    EXPECT_EQ(markup_attribute_value(n, "COLOR"), nullptr);
    EXPECT_EQ(markup_attribute_value(nullptr, "NAME"), nullptr);
    // A new text leaves the attributes readable.
    markup_node_set_text(n, "FONT2");
    markup_node_set_text(n, "FONT3");
    EXPECT_STREQ(n->text, "FONT3");
    EXPECT_STREQ(markup_attribute_value(n, "SIZE"), "3");
    markup_file_free(file);
}

// The document engine drops empty words: unlink, then release.
TEST_F(Parser, DroppingANode) {
    MarkupFile* file = nullptr;
    parse("<p a=1>one  two ", MEMBER, &file);
    MarkupNode* tag = file->first;
    MarkupNode* one = tag->next;
    ASSERT_STREQ(one->text, "one");
    tag->next = one->next;
    markup_node_free(one);
    markup_node_free(nullptr);
    EXPECT_EQ(markup_dump(file), "O sa=0 lb=0 \"P\"\n  A \"A\" = \"1\"\nW sa=1 lb=0 \"two\"\n");
    markup_node_set_text(file->last, "three");  // the parsed text was part of the node
    markup_node_free(tag);                      // with its attributes
    file->first = file->last;
    EXPECT_EQ(markup_dump(file), "W sa=1 lb=0 \"three\"\n");
    markup_file_free(file);
}

TEST(MarkupQuote, Bytes) {
    EXPECT_EQ(markup_quote("a \"b\" \\ ~"), "\"a \\\"b\\\" \\\\ ~\"");
    EXPECT_EQ(markup_quote("\x01\x1f\x7f\x80\xff"), "\"\\x01\\x1f\\x7f\\x80\\xff\"");
    EXPECT_EQ(markup_quote(nullptr), "\"\"");
}


// ---- The fast tokenizer, the scan and the arena ----------------------------

// Documents made of the pieces the tokenizer treats differently: words short
// and long (past 16 and 64 bytes, past the token buffer), blanks, tabs, line
// ends, tags with quoted attributes, preformatted text, entities, 0xFF, and
// Polish letters of code page 852 (so that some files are converted).
std::string random_document(std::mt19937& rng) {
    static const char* pieces[] = {
        " ", " ", " ", "  ", "\t", "\n", "\r\n", "<p>", "</p>", "<font name=\"a b\" size=3>", "<pre>",
        "</pre>", "<PRE>", "&amp;", "&lt;b&gt;", "&nbsp;", "&", "\xFF", "<", ">", "<>", "<!-- c -->",
        "\xA5\x86", "\xA4\xA8", "x&quot;y", "=", "\"", "<a\thref=x>", "</a>",
    };
    std::uniform_int_distribution<int> kind(0, 9), piece(0, int(sizeof pieces / sizeof *pieces) - 1);
    std::uniform_int_distribution<int> pieces_count(0, 400), letter(0, 25);
    std::geometric_distribution<int> length(0.15);
    std::string s;
    int n = pieces_count(rng);
    for (int k = 0; k < n; ++k) {
        if (kind(rng) < 6) {
            int len = 1 + length(rng);
            for (int j = 0; j < len; ++j) s += char('a' + letter(rng));
            if (kind(rng) < 7) s += ' ';  // mostly running text
        } else {
            s += pieces[piece(rng)];
        }
    }
    if (rng() % 50 == 0) s += std::string(MARKUP_TOKEN_SIZE + 40, 'q') + " tail ";
    return s;
}

std::string parse_with(bool fast, const std::string& name) {
    markup_fast_tokenizer = fast;
    MarkupFile* file = markup_file_new(name.c_str());
    EXPECT_EQ(markup_parse(file), 1);
    std::string text = markup_dump(file);
    markup_file_free(file);
    markup_fast_tokenizer = true;
    return text;
}

// The node list the scan hands over, each node dumped as it is visited.
struct ScanRecord {
    std::string dump;
    int nodes = 0;
    int stop_after = -1;  // stop when this many nodes were seen
};

bool record_node(const MarkupNode* node, void* context) {
    ScanRecord& r = *static_cast<ScanRecord*>(context);
    MarkupFile one;
    one.first = one.last = const_cast<MarkupNode*>(node);
    EXPECT_EQ(node->next, nullptr);
    r.dump += markup_dump(&one);
    return ++r.nodes == r.stop_after;
}

// The list's dump with the scan's view of space_after: a blank after the tag
// that follows a text node is counted for it only after the node was handed
// over, so the scan may show sa=0 where the list has sa=1.
bool same_but_later_spaces(const std::string& list, const std::string& scan) {
    std::istringstream a(list), b(scan);
    std::string la, lb;
    while (true) {
        bool more_a = bool(std::getline(a, la)), more_b = bool(std::getline(b, lb));
        if (more_a != more_b) return false;
        if (!more_a) return true;
        if (la == lb) continue;
        if ((la[0] == 'W' || la[0] == 'L') && la.compare(1, 5, " sa=1") == 0) {
            la[5] = '0';
            if (la == lb) continue;
        }
        return false;
    }
}

// Running text taken many bytes at a time gives the nodes the character-by-
// character way gives, from an archive member and from a real file.
TEST_F(Parser, FastTokenizerMatchesCharacterByCharacter) {
    std::mt19937 rng(12);
    for (int round = 0; round < 150; ++round) {
        std::string doc = random_document(rng);
        std::string path = dir.write("zanto.res", fixture::archive({{"doc.zml", doc}}));
        ASSERT_EQ(vdisk_mount(path.c_str()), 1);
        std::string slow = parse_with(false, "doc.zml");
        EXPECT_EQ(parse_with(true, "doc.zml"), slow) << "member, round " << round;
        vdisk_unmount();
        std::string real = dir.write("real.zml", doc);
        EXPECT_EQ(parse_with(true, real), parse_with(false, real)) << "real file, round " << round;
    }
}

TEST_F(Parser, ScanMatchesParse) {
    std::mt19937 rng(34);
    std::vector<std::pair<std::string, Source>> docs;
    for (const ParseCase& c : cases) docs.push_back({c.bytes, c.source});
    for (int round = 0; round < 100; ++round) docs.push_back({random_document(rng), round % 2 ? MEMBER : REAL_FILE});
    for (const auto& [bytes, source] : docs) {
        std::string list = parse(bytes, source);
        ScanRecord r;
        std::string name = source == MEMBER ? "doc.zml" : dir.file("doc.zml");
        EXPECT_EQ(markup_scan(name.c_str(), record_node, &r), 1);
        EXPECT_TRUE(same_but_later_spaces(list, r.dump)) << list << "--- scan:\n" << r.dump;
    }
}

// The code page is told by counting the Polish letters of 852, Mazovia and
// 1250 over the whole file; the fast way counts only the bytes with the high
// bit set. Files where the three compete closely, of every length around the
// 32-byte blocks, convert alike both ways.
TEST_F(Parser, CodePageTallyAlikeBothWays) {
    static const char* letters[] = {
        "\xA5\x86", "\xA4\xA8", "\xE4",  // 852
        "\x86\x8D", "\x8F\x95", "\xA4",  // Mazovia
        "\xB9\xEA", "\xA5\xC6", "\xF1",  // 1250
    };
    std::mt19937 rng(78);
    for (int round = 0; round < 300; ++round) {
        std::string doc;
        const size_t length = rng() % 200;
        while (doc.size() < length) {
            if (rng() % 3 == 0)
                doc += letters[rng() % std::size(letters)];
            else
                doc += rng() % 5 ? std::string(1, char('a' + rng() % 26)) : std::string(" ");
        }
        doc += ' ';
        std::string path = dir.write("zanto.res", fixture::archive({{"doc.zml", doc}}));
        ASSERT_EQ(vdisk_mount(path.c_str()), 1);
        EXPECT_EQ(parse_with(true, "doc.zml"), parse_with(false, "doc.zml")) << "round " << round;
        vdisk_unmount();
    }
}

// The list handed over node by node gives the list itself, line for line
// (space_after included), with either tokenizer, from members and real
// files; it stops when asked.
TEST_F(Parser, ParseEachGivesTheListItself) {
    std::mt19937 rng(56);
    std::vector<std::pair<std::string, Source>> docs;
    for (const ParseCase& c : cases) docs.push_back({c.bytes, c.source});
    for (int round = 0; round < 150; ++round) docs.push_back({random_document(rng), round % 2 ? MEMBER : REAL_FILE});
    docs.push_back({"a <b> <i>  c", MEMBER});  // the blank after two tags counts for "a"
    for (bool fast : {true, false}) {
        for (const auto& [bytes, source] : docs) {
            std::string list = parse(bytes, source);
            std::string name = source == MEMBER ? "doc.zml" : dir.file("doc.zml");
            markup_fast_tokenizer = fast;
            ScanRecord r;
            EXPECT_EQ(markup_parse_each(name.c_str(), record_node, &r), 1);
            markup_fast_tokenizer = true;
            EXPECT_EQ(r.dump, list) << (fast ? "fast" : "plain");
        }
    }
    parse("one two three four", MEMBER);
    ScanRecord r;
    r.stop_after = 2;
    EXPECT_EQ(markup_parse_each("doc.zml", record_node, &r), 1);
    EXPECT_EQ(r.dump, "W sa=1 lb=0 \"one\"\nW sa=1 lb=0 \"two\"\n");
    EXPECT_EQ(markup_parse_each("none.zml", record_node, &r), 0);
}

TEST_F(Parser, ScanStopsAndChecksBytes) {
    parse("one two three four", MEMBER);
    ScanRecord r;
    r.stop_after = 2;
    EXPECT_EQ(markup_scan("doc.zml", record_node, &r), 1);
    EXPECT_EQ(r.dump, "W sa=1 lb=0 \"one\"\nW sa=1 lb=0 \"two\"\n");

    // The bytes check sees the member and can skip its parse.
    struct Seen {
        ScanRecord record;
        std::string bytes;
        bool answer = false;
    } seen;
    auto check = [](const unsigned char* bytes, size_t size, void* context) {
        Seen& s = *static_cast<Seen*>(context);
        s.bytes.assign(reinterpret_cast<const char*>(bytes), size);
        return s.answer;
    };
    auto visit = [](const MarkupNode* node, void* context) {
        return record_node(node, &static_cast<Seen*>(context)->record);
    };
    EXPECT_EQ(markup_scan("doc.zml", visit, &seen, check), 1);
    EXPECT_EQ(seen.bytes, "one two three four");
    EXPECT_EQ(seen.record.nodes, 0);
    seen.answer = true;
    EXPECT_EQ(markup_scan("doc.zml", visit, &seen, check), 1);
    EXPECT_EQ(seen.record.nodes, 3);  // the last word never meets its delimiter

    // A real file is parsed without the check.
    vdisk_unmount();
    std::string real = dir.write("real.zml", "a b ");
    seen = Seen{};
    EXPECT_EQ(markup_scan(real.c_str(), visit, &seen, check), 1);
    EXPECT_EQ(seen.bytes, "");
    EXPECT_EQ(seen.record.nodes, 3);  // with the empty node after a real file
    EXPECT_EQ(markup_scan(dir.file("none.zml").c_str(), visit, &seen, check), 0);
    EXPECT_EQ(markup_scan(nullptr, visit, &seen), 0);
}

// What the document engine does to a parsed list: everything made or set
// later is released with the file, a dropped parsed node is safe to release
// (the sanitizer checks for leaks and double releases).
TEST_F(Parser, ParsedNodesLiveInTheFile) {
    MarkupFile* file = nullptr;
    parse("<link name=a.zml>one two three", MEMBER, &file);
    MarkupNode* tag = file->first;
    MarkupNode* one = tag->next;
    MarkupNode* two = one->next;
    ASSERT_STREQ(two->text, "two");
    MarkupNode* dots = markup_node_insert_after(one);
    markup_node_set_text(dots, "...");
    MarkupAttribute* extra = markup_attribute_append(tag);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(tag->attributes->next, extra);
    EXPECT_EQ(extra->next, nullptr);
    // Set twice: the first copy goes, the attributes cut from the parsed
    // text stay.
    markup_node_set_text(tag, "LINK2");
    markup_node_set_text(tag, "LINK3");
    EXPECT_STREQ(tag->text, "LINK3");
    EXPECT_STREQ(markup_attribute_value(tag, "NAME"), "a.zml");
    markup_node_set_text(two, "deux");
    ASSERT_EQ(file->last, two);  // "three" never met its delimiter
    dots->next = nullptr;        // two dropped, with the text set on it
    file->last = dots;
    markup_node_free(two);
    MarkupNode* end = markup_node_append(file);
    markup_node_set_text(end, "end");
    EXPECT_EQ(markup_dump(file),
              "O sa=0 lb=0 \"LINK3\"\n  A \"NAME\" = \"a.zml\"\n  A \"\"\n"
              "W sa=1 lb=0 \"one\"\nW sa=0 lb=0 \"...\"\nW sa=0 lb=0 \"end\"\n");
    // A second parse into the same list.
    ASSERT_EQ(markup_parse(file), 1);
    EXPECT_EQ(file->last->text, std::string("two"));
    markup_file_free(file);

    // Nodes appended before the file is parsed.
    file = markup_file_new("doc.zml");
    markup_node_set_text(markup_node_append(file), "first");
    ASSERT_EQ(markup_parse(file), 1);
    EXPECT_STREQ(file->first->text, "first");
    EXPECT_STREQ(file->last->text, "two");
    markup_file_free(file);
}

// ---- where each node begins ----------------------------------------------------

struct Placed {
    std::string text;
    uint32_t offset;
};

std::vector<Placed> placed_nodes(const MarkupFile* file) {
    std::vector<Placed> out;
    for (const MarkupNode* n = file->first; n; n = n->next) out.push_back({n->text, n->source_offset});
    return out;
}

std::string placed_text(const std::vector<Placed>& nodes) {
    std::string s;
    for (const Placed& p : nodes) s += markup_quote(p.text.c_str()) + "@" + std::to_string(p.offset) + " ";
    return s;
}

std::vector<Placed> placed_with(bool fast, const std::string& name) {
    markup_fast_tokenizer = fast;
    MarkupFile* file = markup_file_new(name.c_str());
    EXPECT_EQ(markup_parse(file), 1);
    std::vector<Placed> nodes = placed_nodes(file);
    markup_file_free(file);
    markup_fast_tokenizer = true;
    return nodes;
}

// A tag begins at its '<', a word or a preformatted line at its first byte
// (a tab's spaces at the tab), an empty line at the delimiter that ends it.
TEST_F(Parser, NodesKnowWhereTheyBegin) {
    struct Case {
        const char* what;
        std::string bytes;
        Source source;
        std::string placed;
    } cases[] = {
        {"tags and words", "<b>one two</b>", MEMBER, "\"B\"@0 \"one\"@3 \"two\"@7 \"B\"@10 "},
        {"blanks and a line break", "word  <p a=1>\n  next ", MEMBER, "\"word\"@0 \"P\"@6 \"next\"@16 "},
        {"a word right after a tag", "<i>x</i>y z", REAL_FILE, "\"I\"@0 \"x\"@3 \"I\"@4 \"y\"@8 \"z\"@10 "},
        {"a comment", "x<!-- c -->y z ", MEMBER, "\"x\"@0 \"!-- C --\"@1 \"y\"@11 \"z\"@13 "},
        {"entities", "&amp;x &lt;b&gt; ", MEMBER, "\"&x\"@0 \"<b>\"@7 "},
        {"preformatted lines", "<PRE>\n\tx\n</PRE>", MEMBER,
         "\"PRE\"@0 \"\"@5 \"        x\"@6 \"\"@9 \"PRE\"@9 "},
        {"the empty node after a real file", "a\n", REAL_FILE, "\"a\"@0 \"\"@2 "},
        {"a tag spread over lines", "w\n<img\n name=p.jpg\n>\nv ", MEMBER, "\"w\"@0 \"IMG\"@2 \"v\"@21 "},
        {"code page 852 letters converted", "\xA4\xA8 <b>", MEMBER, "\"\\xa5\\xca\"@0 \"B\"@3 "},
        {"a cut token", std::string(20300, 'q') + " <b>", MEMBER, "\"" + std::string(20239, 'q') + "\"@0 \"B\"@20301 "},
    };
    for (const Case& c : cases) {
        MarkupFile* file = nullptr;
        parse(c.bytes, c.source, &file);
        EXPECT_EQ(placed_text(placed_nodes(file)), c.placed) << c.what;
        std::string name = file->name;
        markup_file_free(file);
        EXPECT_EQ(placed_text(placed_with(false, name)), c.placed) << c.what << ", character by character";
    }
}

// The fast tokenizer and the scan place every node where the character-by-
// character way does; a tag's place holds its '<' and a word's its text.
TEST_F(Parser, FastTokenizerAndScanPlaceNodesAlike) {
    std::mt19937 rng(56);
    for (int round = 0; round < 150; ++round) {
        std::string doc = random_document(rng);
        Source source = round % 2 ? MEMBER : REAL_FILE;
        MarkupFile* file = nullptr;
        parse(doc, source, &file);
        std::string name = file->name;
        std::vector<Placed> fast = placed_nodes(file);
        EXPECT_EQ(placed_text(placed_with(false, name)), placed_text(fast)) << "round " << round;
        std::vector<uint32_t> scanned;
        auto visit = [](const MarkupNode* node, void* context) {
            static_cast<std::vector<uint32_t>*>(context)->push_back(node->source_offset);
            return false;
        };
        EXPECT_EQ(markup_scan(name.c_str(), visit, &scanned), 1);
        ASSERT_EQ(scanned.size(), fast.size()) << "round " << round;
        for (size_t k = 0; k < fast.size(); ++k) EXPECT_EQ(scanned[k], fast[k].offset) << "round " << round;
        for (const MarkupNode* n = file->first; n; n = n->next) {
            ASSERT_LE(n->source_offset, doc.size()) << "round " << round;
            if (n->type == NODE_TAG) {
                EXPECT_EQ(doc[n->source_offset], '<') << "round " << round << " " << n->text;
            } else if (n->kind == KIND_WORD) {
                // Words that an entity or a converted letter may have made
                // differ from their bytes.
                std::string text = n->text;
                bool plain = text.find_first_of("&<>\" ") == std::string::npos;
                for (unsigned char ch : text) plain = plain && ch < 0x80;
                if (plain) {
                    EXPECT_EQ(doc.compare(n->source_offset, text.size(), text), 0) << "round " << round << " " << text;
                }
            }
        }
        markup_file_free(file);
    }
}

// An article far larger than one arena block.
TEST_F(Parser, LargeFile) {
    std::string doc;
    for (int k = 0; k < 40000; ++k) doc += k % 50 ? "word " : "<p a=\"1\">";
    doc += "last ";
    std::string text = parse(doc, MEMBER);
    EXPECT_EQ(text.substr(text.size() - 19), "W sa=1 lb=0 \"last\"\n");
    EXPECT_EQ(parse_with(false, "doc.zml"), text);
}

}  // namespace

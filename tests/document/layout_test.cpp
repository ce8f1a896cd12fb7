// Layout: documents written in the test, parsed, prepared and laid out. The
// viewport is 400 x 300 at (100, 50), so lines are 398 wide; in font1 every
// character advances 5 pixels and a space 5, lines are 8 high.
#include <cstring>
#include <string>
#include "fixture.h"

namespace doctest {
namespace {

using Layout = DocumentTest;

constexpr int NONE = -9999;

struct Pos {
    const char* word;
    int n;     // which of the words with that text
    int x, y;  // NONE: never positioned
};

struct VocabularyCase {
    const char* name;
    const char* source;
    std::vector<Pos> positions;
    int bottom;  // document_bottom after layout
};

// Nine-letter words: 45 wide, 50 with their space; seven fill a line.
const std::string W9 = "aaaaaaaaa";
std::string words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += W9 + (i + 1 < n ? " " : "");
    return s;
}

TEST_F(Layout, Vocabulary) {
    const std::string justified = "<J>" + words(9) + "</J>";
    const std::string justified_line = "<J>" + words(9) + "<LINE>" + words(9) + "</J>";
    const char* a = W9.c_str();
    const VocabularyCase cases[] = {
        {"empty document", "", {}, 50},
        {"words", "ab cd", {{"ab", 0, 100, 50}, {"cd", 0, 115, 50}}, 58},
        {"B ends the line", "ab<B>cd</B>ef", {{"ab", 0, 100, 50}, {"cd", 0, 100, 58}, {"ef", 0, 100, 66}}, 74},
        {"two B leave no blank line", "ab<B><B>cd", {{"cd", 0, 100, 58}}, 66},
        {"P leaves 16 above and below", "<P>ab</P>cd", {{"ab", 0, 100, 66}, {"cd", 0, 100, 90}}, 98},
        {"LINE", "ab<LINE>cd", {{"cd", 0, 100, 74}}, 82},
        {"R", "<R>ab</R>cd", {{"ab", 0, 488, 50}, {"cd", 0, 100, 58}}, 66},
        {"C", "<C>ab</C>cd", {{"ab", 0, 294, 50}, {"cd", 0, 100, 58}}, 66},
        {"L after R", "<R>ab<L>cd</L>", {{"ab", 0, 488, 50}, {"cd", 0, 100, 58}}, 66},
        // Seven words stretched by 8 pixels a space, the last line flush left.
        {"J", justified.c_str(),
         {{a, 0, 100, 50}, {a, 1, 158, 50}, {a, 6, 448, 50}, {a, 7, 100, 58}, {a, 8, 150, 58}}, 66},
        // LINE makes the rest of the block flush left.
        {"LINE inside J", justified_line.c_str(),
         {{a, 6, 448, 50}, {a, 8, 150, 58}, {a, 9, 100, 82}, {a, 10, 150, 82}, {a, 16, 100, 90}}, 98},
        {"PRE", "<PRE>ab cd\nef\n</PRE>gh ij", {{"ab cd", 0, 100, 50}, {"ef", 0, 100, 58}, {"gh", 0, 100, 66}, {"ij", 0, 115, 66}}, 74},
        {"IMG like a word", "<IMG NAME=red.bmp>ab", {{"ab", 0, 135, 62}}, 70},
        {"IMG floating left", "<IMG NAME=tall.bmp ALIGN=left>ab", {{"ab", 0, 152, 50}}, 58},
        {"IMG without a name takes no room", "ab<IMG ALIGN=none>cd", {{"cd", 0, 110, 50}}, 58},
        {"PAGE Y", "ab<PAGE Y=100>cd", {{"ab", 0, 100, 50}, {"cd", 0, 100, 150}}, 158},
        {"PAGE Y moves up for a second column", "ab<B>cd<PAGE START=50 Y=0>ef",
         {{"ef", 0, 300, 50}}, 66},
        // The PAGE tag's own flush of the empty first line sets the bottom to
        // the viewport top, before the page is entered.
        {"PAGE Y above the screen", "<PAGE Y=-100>ab<B>cd", {{"ab", 0, NONE, NONE}, {"cd", 0, NONE, NONE}}, 50},
        {"quoted numbers read as 0", "<PAGE START=\"50\" Y=\"20\">ab", {{"ab", 0, 100, 50}}, 58},
        {"PAGE STAY", "ab<PAGE STAY=1>cd<B>ef", {{"cd", 0, 100, 58}, {"ef", 0, 100, 66}}, 58},
        {"everything in a STAY page", "<PAGE STAY=1>ab", {{"ab", 0, 100, 50}}, 50},
        {"closing PAGE does nothing", "ab</PAGE>cd", {{"cd", 0, 110, 50}}, 58},
        {"unknown tags", "ab<BLINK>cd<!-- x -->ef", {{"cd", 0, 110, 50}}, 58},
        {"tags in any case", "ab<b>cd", {{"cd", 0, 100, 58}}, 66},
        {"section to go back to", "ab<B><SECTION NAME=#s>cd<PAGE START=50 Y=#s>ef",
         {{"cd", 0, 100, 58}, {"ef", 0, 300, 58}}, 66},
        {"section defined further down", "ab<B><PAGE Y=#s>cd<SECTION NAME=#s>", {{"cd", 0, 100, 58}}, 66},
        {"the first section of a name wins", "<SECTION NAME=#s>ab<B><SECTION NAME=#s><PAGE Y=#s>cd",
         {{"cd", 0, 100, 50}}, 58},
    };
    for (const VocabularyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MarkupFile* f = lay(c.source);
        for (const Pos& p : c.positions) {
            MarkupNode* n = word(f, p.word, p.n);
            ASSERT_NE(n, nullptr);
            if (p.x == NONE) {
                EXPECT_EQ(n->has_position, 0) << p.word;
                continue;
            }
            EXPECT_EQ(n->has_position, 1) << p.word << " " << p.n;
            EXPECT_EQ(n->x, p.x) << p.word << " " << p.n;
            EXPECT_EQ(n->y, p.y) << p.word << " " << p.n;
        }
        EXPECT_EQ(dv.page.document_bottom, c.bottom);
        EXPECT_EQ(dv.page.scroll_position, 0);
        EXPECT_EQ(dv.page.redraw_pending, 0);
    }
}

TEST_F(Layout, LayoutStartsFresh) {
    dv.page.scroll_position = 77;
    dv.page.redraw_pending = 1;
    dv.page.bar_scroll = 5;
    dv.page.pending_link_set = 1;
    lay("<R><LINK NAME=x.zml><PAGE START=50 STAY=1>ab");
    EXPECT_EQ(dv.page.link_area_count, 1);
    EXPECT_EQ(dv.page.bar_scroll, -1);
    EXPECT_EQ(dv.page.pending_link_set, 0);
    // The next layout starts with a left, unlinked, scrolling, whole column...
    MarkupFile* f = lay("cd");
    EXPECT_EQ(word(f, "cd")->x, 100);
    EXPECT_EQ(word(f, "cd")->in_link, 0);
    EXPECT_EQ(word(f, "cd")->stay, 0);
    EXPECT_EQ(dv.page.link_area_count, 0);
    EXPECT_EQ(dv.page.document_bottom, 58);
    // ... but keeps the colours.
    lay("<COLOR TEXT=#123456>ab");
    EXPECT_EQ(word(lay("cd"), "cd")->color, 0x123456u);
}

TEST_F(Layout, RightAlignedLinesLeaveTheCurrentFontAlone) {
    lay("<FONT NAME=big.bmp><R>ab</R><FONT NAME=font1.bmp>");
    EXPECT_EQ(dv.screen.current_font, font1);
    MarkupFile* next = lay("cd");
    EXPECT_EQ(word(next, "cd")->font, font1);
}

TEST_F(Layout, NoViewportNoLayout) {
    set_viewport(0, 0, 0, 0);
    MarkupFile* f = lay("ab");
    EXPECT_EQ(word(f, "ab")->has_position, 0);
    EXPECT_EQ(dv.page.document_bottom, -1);
}

TEST_F(Layout, LayingOutAgainGivesTheSamePositions) {
    MarkupFile* f = lay("ab cd<PAGE Y=-100>ef");
    const int x = word(f, "cd")->x;
    layout_document(dv);
    EXPECT_EQ(word(f, "cd")->x, x);
    EXPECT_EQ(word(f, "cd")->has_position, 1);
    EXPECT_EQ(word(f, "ef")->has_position, 0);
}

struct PageCase {
    const char* source;
    int viewport_left, viewport_width;
    int column_left, column_right;
};

TEST_F(Layout, PageColumns) {
    const PageCase cases[] = {
        {"<PAGE START=10 END=90>ab", 100, 600, 160, 540},
        // END counts from the screen's left edge; the edges are swapped.
        {"<PAGE START=60 END=40>ab", 100, 600, 240, 460},
        {"<PAGE END=100>ab", 100, 600, 100, 600},
        {"<PAGE START=-10>ab", 100, 600, 40, 700},
        // START and END stay for later PAGE tags that do not repeat them.
        {"<PAGE START=20 END=80>ab<PAGE Y=0>cd", 0, 500, 100, 400},
        {"<PAGE START=+7x>ab", 0, 100, 7, 100},  // C's reading of numbers
        {"<PAGE START=x7>ab", 0, 100, 0, 100},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.source);
        set_viewport(c.viewport_left, 50, c.viewport_width, 300);
        MarkupFile* f = lay(c.source);
        EXPECT_EQ(dv.line.column_left, c.column_left);
        EXPECT_EQ(dv.line.column_right, c.column_right);
        EXPECT_EQ(dv.line.line_left, c.column_left);
        EXPECT_EQ(dv.line.line_right, c.column_right - 2);
        EXPECT_EQ(word(f, "ab")->x, c.column_left);
    }
}

struct ColorCase {
    const char* value;
    uint32_t colour;
};

TEST_F(Layout, ParseColor) {
    const ColorCase cases[] = {
        {"#1a2B3c", 0x1A2B3C},
        {"#GG0000", 0x000000},
        {"#FFFFFF", 0xFFFFFF},
        {"x0000ff", 0x0000FF},   // the first character is skipped, whatever it is
        {"#12345678", 0x123456},
        {"#abc", 0xABC000},      // missing digits count as 0
        {"#", 0},
        {"", 0},
        {nullptr, 0},
        {"\"#ff0000\"", 0x0FF000},  // quotes are part of the value
    };
    for (const ColorCase& c : cases) EXPECT_EQ(parse_color(c.value), c.colour) << (c.value ? c.value : "null");
}

TEST_F(Layout, ColoursAndLinks) {
    MarkupFile* f = lay(
        "<COLOR TEXT=#102030 LINK=#405060>ab <LINK NAME=x.zml>cd</LINK> ef "
        "<COLOR NAME=#111111 TEXT=#222222>gh <COLOR LINK=#333333></COLOR><LINK>ij</LINK> "
        "<LINK NAME=one NAME=two>kl</LINK>");
    EXPECT_EQ(word(f, "ab")->color, 0x102030u);
    EXPECT_EQ(word(f, "cd")->color, 0x405060u);
    EXPECT_EQ(word(f, "ef")->color, 0x102030u);
    EXPECT_EQ(word(f, "gh")->color, 0x222222u);  // attributes in order
    // An opening LINK without NAME changes nothing.
    EXPECT_EQ(word(f, "ij")->in_link, 0);
    EXPECT_EQ(word(f, "ij")->color, 0x222222u);
    MarkupNode* cd = word(f, "cd");
    EXPECT_EQ(cd->in_link, 1);
    EXPECT_EQ(cd->link_target, markup_attribute_value(tag(f, "LINK"), "NAME"));
    EXPECT_STREQ(word(f, "kl")->link_target, "two");  // the last NAME
    EXPECT_EQ(word(f, "kl")->color, 0x333333u);
    ASSERT_EQ(dv.page.link_area_count, 2);
    EXPECT_STREQ(dv.page.link_areas[0].target, "x.zml");
    EXPECT_EQ(dv.page.link_areas[0].left, 115);
    EXPECT_EQ(dv.page.link_areas[0].right, 125);  // "cd" has no space: the closing tag follows it
}

TEST_F(Layout, Sections) {
    MarkupFile* f = lay("ab<B><SECTION NAME=#one NAME=#two>cd<P><SECTION NAME=#one NAME=three></SECTION>");
    ASSERT_NE(f->sections, nullptr);
    std::vector<std::pair<std::string, int>> got;
    for (MarkupNode* s = f->sections->first; s; s = s->next) got.emplace_back(s->text, s->section_offset);
    const std::vector<std::pair<std::string, int>> want = {{"#one", 8}, {"#two", 8}, {"three", 32}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(lay("ab")->sections, nullptr);
}

struct Calls {
    std::vector<std::string> opened;
    std::vector<int> pen_y;
    int saves = 0;
    int saved_count = -1;
    MarkupFile* saved_sections = nullptr;
};
Calls calls;

TEST_F(Layout, ImmediateLinks) {
    calls = Calls{};
    dv.hooks.open_link = [](const char* target) {
        calls.opened.push_back(target);
        calls.pen_y.push_back(dv.line.pen_y);
        return 1;
    };
    lay("ab<B><IMMLINK NAME=song.mo3>cd<IMMLINK NAME=next.zml NAME=NEXT.ZML>");
    // Not a .zml: opened at once, in the middle of layout.
    ASSERT_EQ(calls.opened.size(), 2u);
    EXPECT_EQ(calls.opened[0], "song.mo3");
    EXPECT_EQ(calls.pen_y[0], 58);
    EXPECT_EQ(calls.opened[1], "NEXT.ZML");  // the test is case-sensitive
    // A .zml: after the frame.
    EXPECT_EQ(dv.page.pending_link_set, 1);
    EXPECT_STREQ(dv.page.pending_link, "next.zml");

    // Too long for the buffer: not taken.
    std::string long_name(1100, 'x');
    lay("<IMMLINK NAME=" + long_name + ".zml>");
    EXPECT_EQ(dv.page.pending_link_set, 0);
}

TEST_F(Layout, ImmediateLinkThatReplacesTheDocumentStopsTheWalk) {
    calls = Calls{};
    static MarkupFile* other;
    other = keep(markup_file_new("other"));
    dv.hooks.save_layout = [](const LinkArea*, int count, MarkupFile* sections) {
        ++calls.saves;
        calls.saved_count = count;
        calls.saved_sections = sections;
    };
    dv.hooks.open_link = [](const char*) {
        dv.page.current_document = other;
        return 1;
    };
    MarkupFile* f = lay("ab<IMMLINK NAME=other.hdp>cd");
    EXPECT_EQ(word(f, "cd")->has_position, 0);
    EXPECT_EQ(calls.saves, 0);

    // An immediate link to the document being laid out does not lay it out
    // again inside itself.
    calls = Calls{};
    dv.hooks.open_link = [](const char*) {
        layout_document(dv);
        return 1;
    };
    f = lay("<LINK NAME=x.zml>ab</LINK><IMMLINK NAME=self.hdp><SECTION NAME=#s>");
    EXPECT_EQ(calls.saves, 1);
    EXPECT_EQ(calls.saved_count, 1);
    EXPECT_EQ(calls.saved_sections, f->sections);
}

struct DotsCase {
    const char* name;
    const char* source;
    int dots;
};

TEST_F(Layout, DotLeaders) {
    // "one" (15, no space) leaves R = 383; with its space 388; "12" is 10; a
    // dot 5: (383 + 5 - 10 - 25) / 5 = 70.
    const std::string crowded = "one<DOTS>" + std::string(74, 'x') + "</DOTS>";
    const DotsCase cases[] = {
        {"the example", "one<DOTS>12</DOTS>", 70},
        {"a word with its space: R is 378", "one <DOTS>12</DOTS>", 68},
        {"no closing DOTS: up to the end", "one<DOTS>12 34", 68},
        {"several items", "one<DOTS>1 2<B>3</DOTS>", 69},
        {"the items do not fit: no dots", crowded.c_str(), 0},
    };
    for (const DotsCase& c : cases) {
        SCOPED_TRACE(c.name);
        MarkupFile* f = lay(c.source);
        MarkupNode* dots = tag(f, "DOTS")->next;
        ASSERT_NE(dots, nullptr);
        ASSERT_EQ(dots->type, NODE_TEXT);
        EXPECT_EQ(std::string(dots->text), std::string(size_t(c.dots), '.'));
        EXPECT_EQ(dots->font, font1);
        EXPECT_EQ(dots->height, 8);
        EXPECT_EQ(dots->width, 5 * c.dots + 5);
        EXPECT_EQ(dots->space_after, 1);
        EXPECT_EQ(word(f, "one")->space_after, 1);
        EXPECT_EQ(word(f, "one")->width, 20);
        EXPECT_EQ(dots->x, 120);
        EXPECT_EQ(dots->y, 50);
    }
    // The example's "12" follows the leader on the same line.
    MarkupFile* f = lay("one<DOTS>12</DOTS>ab");
    EXPECT_EQ(word(f, "12")->space_after, 1);
    EXPECT_EQ(word(f, "12")->width, 10);
    EXPECT_EQ(word(f, "12")->x, 120 + 355);
    EXPECT_EQ(word(f, "12")->y, 50);
    EXPECT_EQ(word(f, "ab")->y, 58);  // the closing DOTS ends the line
}

TEST_F(Layout, DotLeaderWithoutAWordBefore) {
    // No text node placed since the start: no leader.
    dv.line.last_text_node = nullptr;
    MarkupFile* f = lay("<DOTS>12</DOTS>");
    EXPECT_EQ(tag(f, "DOTS")->next, word(f, "12"));
    EXPECT_EQ(texts(f).size(), 1u);
}

TEST_F(Layout, DotLeaderAtTheEndOfTheDocument) {
    MarkupFile* f = lay("one<DOTS>");
    MarkupNode* dots = tag(f, "DOTS")->next;
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(f->last, dots);
    EXPECT_EQ(std::strlen(dots->text), size_t((388 - 25) / 5));
}

TEST_F(Layout, LayingOutAgainRemakesTheDotLeader) {
    // A document brought back before it was ever drawn is laid out a second
    // time: each DOTS keeps one leader, remade, and the leader is not measured
    // as one of its own items.
    MarkupFile* f = lay("one<DOTS>12</DOTS><B>two<DOTS>3</DOTS>");
    layout_document(dv);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        MarkupNode* dots = tag(f, "DOTS", 2 * i)->next;
        ASSERT_EQ(dots->type, NODE_TEXT);
        ASSERT_NE(dots->text[0], 0);
        EXPECT_EQ(std::strspn(dots->text, "."), std::strlen(dots->text));
        EXPECT_STREQ(dots->next->text, i == 0 ? "12" : "3");
        EXPECT_EQ(dots->y, 50 + 8 * i);
        EXPECT_EQ(dots->next->y, 50 + 8 * i);  // the page number stays on the line
    }
    EXPECT_EQ(texts(f).size(), 6u);
    // "one" kept the space the first layout gave it, so the room after it is
    // 378 now: (378 - 10 - 25) / 5 = 68 dots.
    EXPECT_EQ(std::strlen(tag(f, "DOTS")->next->text), 68u);
}

TEST_F(Layout, SavesItsResults) {
    calls = Calls{};
    dv.hooks.save_layout = [](const LinkArea* areas, int count, MarkupFile* sections) {
        ++calls.saves;
        calls.saved_count = count;
        calls.saved_sections = sections;
        EXPECT_EQ(areas, dv.page.link_areas);
    };
    MarkupFile* f = lay("<SECTION NAME=#a><LINK NAME=x>ab</LINK> <LINK NAME=y>cd</LINK>");
    EXPECT_EQ(calls.saves, 1);
    EXPECT_EQ(calls.saved_count, 2);
    EXPECT_EQ(calls.saved_sections, f->sections);
    EXPECT_NE(f->sections, nullptr);
}

}  // namespace
}  // namespace doctest

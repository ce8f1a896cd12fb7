// Drawing into the frame buffer of a fixture screen: the document area is
// erased to 0x112233 by the backing sprite, font1's glyphs are 4 x 8 blocks.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "fixture.h"

namespace doctest {
namespace {

constexpr uint32_t BACK = 0x112233;
constexpr uint32_t RED = 0xFF0000;
constexpr uint32_t GREEN = 0x00FF00;   // the tick
constexpr uint32_t YELLOW = 0xFFFF00;  // the underline

class Draw : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The screen's sprites as screen loading makes them.
        bar = sprite_add_progress_bar(dv.screen.sprite_list, "page.bmp", "page", 600, 0, 0, 0);
        dv.screen.back_sprite = backing("back", dv.screen.viewport.left, dv.screen.viewport.top, dv.screen.viewport.width, dv.screen.viewport.height + 1);
        dv.screen.title_rect = Rect{100, 10, 500, 30};
        dv.screen.title_back_sprite = backing("title", 100, 10, 400, 20);
        dv.screen.tick_sprite = sprite_add_bitmap(dv.screen.sprite_list, "ptaszek.bmp", "ptaszek.bmp", 1000, 0, 1, 255);
        dv.screen.line_sprite = sprite_add_bitmap(dv.screen.sprite_list, "linia.bmp", "linia.bmp", 1000, 0, 0, 255);
        fill(0);
    }
    void draw(int scroll) {
        dv.page.scroll_position = scroll;
        dv.page.redraw_pending = 1;
        draw_document(dv);
        EXPECT_EQ(dv.page.redraw_pending, 0);
    }
    Sprite* bar = nullptr;
};

struct ScrollCase {
    int bottom;     // document_bottom
    int requested;  // scroll position asked for
    int scroll;     // after clamping
    int bar;        // page bar progress
};

TEST_F(Draw, ClampingAndPageBar) {
    move_viewport(100, 100, 400, 400);  // viewport bottom at 500
    const ScrollCase cases[] = {
        {1000, 0, 0, 128},
        {1000, 500, 500, 256},
        {1000, -40, 0, 128},
        {1000, 900, 500, 256},
        {1000, 250, 250, 192},
        {500, 30, 0, 256},   // ends at the viewport bottom: cannot scroll
        {450, 30, 0, 256},   // (0 + 500) * 256 / 450 is more than 256
        {300, 30, 0, 256},   // shorter than the viewport
        {-1, 30, 0, 256},
    };
    lay("ab");
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bottom << " " << c.requested);
        dv.page.document_bottom = c.bottom;
        dv.page.bar_scroll = -1;
        bar->progress = -5;
        bar->dirty = 0;
        draw(c.requested);
        EXPECT_EQ(dv.page.scroll_position, c.scroll);
        EXPECT_EQ(bar->progress, c.bar);
        EXPECT_EQ(bar->dirty, 1);
        EXPECT_EQ(dv.page.bar_scroll, c.scroll);
    }
    // The bar is set only when the scroll position (or the document's
    // length) changed.
    dv.page.document_bottom = 1000;
    draw(0);
    EXPECT_EQ(bar->progress, 128);
    bar->progress = 7;
    bar->dirty = 0;
    draw(0);
    EXPECT_EQ(bar->progress, 7);
    EXPECT_EQ(bar->dirty, 0);
    draw(100);
    EXPECT_EQ(bar->progress, 153);  // (100 + 500) * 256 / 1000
    EXPECT_EQ(bar->dirty, 1);
}

TEST_F(Draw, PageBarFollowsADocumentRestoredWithoutLayout) {
    // Going back to a drawn document restores its bottom without a layout.
    // At the same scroll position as the document before it, the bar must
    // still show the restored document's length.
    move_viewport(100, 100, 400, 400);  // viewport bottom at 500
    MarkupFile* longer = lay("ab");
    dv.page.document_bottom = 1000;
    draw(0);
    EXPECT_EQ(bar->progress, 128);
    MarkupFile* shorter = lay("cd");
    dv.page.document_bottom = 2000;
    draw(0);
    EXPECT_EQ(bar->progress, 64);
    // Back to the first: no layout, its saved bottom comes back.
    dv.page.current_document = longer;
    dv.page.document_bottom = longer->saved_bottom;
    bar->dirty = 0;
    draw(0);
    EXPECT_EQ(bar->progress, 128);
    EXPECT_EQ(bar->dirty, 1);
    EXPECT_NE(shorter, longer);
}

TEST_F(Draw, TextPixels) {
    fill(0x777777);
    lay("<COLOR TEXT=#FF0000>ab");
    draw(0);
    // The document area is erased, the clip row below it too.
    EXPECT_EQ(pixel(499, 350), BACK);
    EXPECT_EQ(pixel(500, 350), 0x777777u);
    // a at 100..103, b at 105..108, rows 50..57.
    EXPECT_EQ(count(RED, 100, 50, 500, 351), 64);
    EXPECT_EQ(count(RED, 100, 50, 104, 58), 32);
    EXPECT_EQ(count(RED, 105, 50, 109, 58), 32);
    EXPECT_EQ(pixel(104, 50), BACK);
    EXPECT_EQ(pixel(100, 58), BACK);
}

TEST_F(Draw, ScrollingOnlySubtracts) {
    MarkupFile* f = lay("<COLOR TEXT=#FF0000>ab<PAGE Y=500>cd");
    MarkupNode* ab = word(f, "ab");
    draw(0);
    EXPECT_EQ(count(RED, 100, 50, 109, 58), 64);
    draw(5);
    EXPECT_EQ(ab->y, 50);  // not laid out again
    EXPECT_EQ(count(RED, 100, 50, 109, 53), 24);  // the word's last three rows show at 50..52
    EXPECT_EQ(count(RED, 100, 53, 500, 351), 0);
    draw(8);
    EXPECT_EQ(count(RED, 100, 50, 500, 351), 0);
}

TEST_F(Draw, VisibilityAtTheEdges) {
    // A word whose bottom edge lies on the viewport top is drawn (text_draw
    // sets the pen colour) but clipped away; one whose top lies on the
    // viewport bottom is not drawn at all, though the clip has one row more.
    pen_colour = 0;
    lay("<COLOR TEXT=#00FF00><PAGE Y=-8>ab");
    draw(0);
    EXPECT_EQ(pen_colour, 0x00FF00);
    EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 0);

    pen_colour = 0;
    lay("<COLOR TEXT=#00FF00><PAGE Y=300>ab");
    draw(0);
    EXPECT_NE(pen_colour, 0x00FF00);
    EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 0);

    // One row higher: two rows show, the last in the clip's extra row.
    lay("<COLOR TEXT=#00FF00><PAGE Y=299>ab");
    draw(0);
    EXPECT_EQ(count(GREEN, 100, 349, 109, 351), 16);
    EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 16);
}

TEST_F(Draw, Pictures) {
    lay("<PAGE Y=100><IMG NAME=red.bmp><IMG NAME=blue.bmp I=1 ALIGN=right>");
    draw(0);
    EXPECT_EQ(count(RED, 0, 0, SCREEN_W, SCREEN_H), 30 * 20);
    EXPECT_EQ(pixel(100, 150), RED);
    EXPECT_EQ(pixel(129, 169), RED);
    EXPECT_EQ(count(0x0000FF, 456, 150, 496, 160), 40 * 10);  // floating at the right edge
    lay("<IMG NAME=red.bmp><PAGE Y=400>ab");
    draw(10);
    EXPECT_EQ(count(RED, 0, 0, SCREEN_W, SCREEN_H), 30 * 10);  // the top half is above the viewport
    EXPECT_EQ(pixel(100, 50), RED);
    EXPECT_EQ(pixel(100, 49), 0u);
}

struct MarkCase {
    const char* name;
    int stay;
    int scroll;
    int underline_row;
    int tick_top;
    int text_y;
};

int visited_x(const char* target) { return std::strcmp(target, "x.zml") == 0; }

TEST_F(Draw, UnderlineTicksAndStay) {
    dv.hooks.visited_contains = visited_x;
    // The link "ab" at 115..125, on the line from 90 to 98.
    const MarkCase cases[] = {
        {"scrolling", 0, 0, 97, 89, 90},
        {"scrolled by 4", 0, 4, 93, 85, 86},
        {"a STAY page keeps still", 1, 4, 97, 89, 90},
        {"any nonzero STAY keeps still", 2, 4, 97, 89, 90},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        lay("<PAGE STAY=" + std::to_string(c.stay) +
            " Y=40>xx <COLOR TEXT=#0000FE LINK=#FF0000><LINK NAME=x.zml>ab</LINK><PAGE STAY=0 Y=600>zz");
        ASSERT_EQ(dv.page.link_area_count, 1);
        EXPECT_EQ(dv.page.link_areas[0].stay, c.stay);
        dv.page.link_areas[0].selected = 1;
        fill(0);
        draw(c.scroll);
        EXPECT_EQ(count(YELLOW, 0, 0, SCREEN_W, SCREEN_H), 10);
        EXPECT_EQ(count(YELLOW, 115, c.underline_row, 125, c.underline_row + 1), 10);
        EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 30);
        EXPECT_EQ(count(GREEN, 107, c.tick_top, 113, c.tick_top + 5), 30);
        // The text moves with its line; the underline covers its last row.
        EXPECT_EQ(count(RED, 115, c.text_y, 124, c.text_y + 7), 56);
    }
}

TEST_F(Draw, NoMarksWithoutSelectionOrVisit) {
    lay("xx <LINK NAME=y.zml>ab</LINK>");
    dv.hooks.visited_contains = visited_x;
    draw(0);
    EXPECT_EQ(count(YELLOW, 0, 0, SCREEN_W, SCREEN_H), 0);
    EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 0);
}

std::vector<std::string> asked;

TEST_F(Draw, VisitedTickComparesTheWholeTarget) {
    asked.clear();
    dv.hooks.visited_contains = [](const char* target) {
        asked.push_back(target);
        return int(std::strcmp(target, "doc.zml#part") == 0);
    };
    lay("xx <LINK NAME=doc.zml#part>ab</LINK> <LINK NAME=doc.zml#other>cd</LINK>");
    draw(0);
    EXPECT_EQ(asked, (std::vector<std::string>{"doc.zml#part", "doc.zml#other"}));
    // One tick, at (107, 49): its top row is above the clip.
    EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 24);
    EXPECT_EQ(count(GREEN, 107, 50, 113, 54), 24);
}

TEST_F(Draw, SettingsTicks) {
    asked.clear();
    dv.hooks.settings_matching = [](const char* value) {
        asked.push_back(value);
        return int(std::strcmp(value, "1") == 0);
    };
    const char* source = "<PAGE Y=20>xx <LINK NAME=reg://music#1>on</LINK> <LINK NAME=reg://cover#1>yes</LINK> "
                         "<LINK NAME=reg://panel#0>no</LINK> <LINK NAME=plain.zml>z</LINK>";
    lay(source);
    draw(0);
    EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 0);  // only on the settings screen
    EXPECT_TRUE(asked.empty());

    dv.screen.setup_mode = 1;
    lay(source);
    draw(0);
    EXPECT_EQ(asked, (std::vector<std::string>{"1", "1", "0"}));
    // "on" at 115, "yes" at 130: ticks at x 107 and 122, top 70 + 8 - 9 = 69.
    EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 60);
    EXPECT_EQ(count(GREEN, 107, 69, 113, 74), 30);
    EXPECT_EQ(count(GREEN, 122, 69, 128, 74), 30);

    // On a STAY page the tick keeps still with its link.
    asked.clear();
    lay("<PAGE STAY=1 Y=20>xx <LINK NAME=reg://music#1>on</LINK><PAGE STAY=0 Y=600>zz");
    fill(0);
    draw(4);
    EXPECT_EQ(dv.page.scroll_position, 4);
    EXPECT_EQ(count(GREEN, 107, 69, 113, 74), 30);
    EXPECT_EQ(count(GREEN, 0, 0, SCREEN_W, SCREEN_H), 30);
}

TEST_F(Draw, Title) {
    fill(0x777777);
    MarkupFile* f = lay("<TITLE NAME=\"Hello there\"><COLOR TEXT=#FF0000>ab");
    MarkupAttribute* name = tag(f, "TITLE")->attributes;
    draw(0);
    EXPECT_STREQ(name->value, "Hello there");
    // Ten letters of 4 x 8 in white, from (100, 10); the space draws nothing.
    EXPECT_EQ(count(0xFFFFFF, 100, 10, 500, 30), 320);
    EXPECT_EQ(count(0xFFFFFF, 100, 10, 104, 18), 32);        // H
    EXPECT_EQ(count(0xFFFFFF, 125, 10, 130, 18), 0);         // the space after "Hello"
    EXPECT_EQ(count(BACK, 100, 10, 500, 30), 400 * 20 - 320);
    draw(0);
    EXPECT_STREQ(name->value, "Hello there");
    EXPECT_EQ(count(0xFFFFFF, 100, 10, 500, 30), 320);

    // The quotes go once: a value that still begins with one after that is
    // shown as it then reads, on every drawing.
    fill(0x777777);
    f = lay("<TITLE NAME=\"\"Hi\"\">ab");
    name = tag(f, "TITLE")->attributes;
    for (int i = 0; i < 3; ++i) {
        draw(0);
        EXPECT_STREQ(name->value, "\"Hi\"") << i;
    }

    // Without a TITLE (or with an empty one) the title area is left alone.
    for (const char* source : {"ab", "<TITLE NAME=>ab", "<TITLE>ab"}) {
        fill(0x777777);
        lay(source);
        draw(0);
        EXPECT_EQ(count(0x777777, 100, 10, 500, 30), 400 * 20) << source;
    }
}

TEST_F(Draw, FirstDrawingSortsByColourStably) {
    MarkupFile* f = lay(
        "<COLOR TEXT=#000002>a1 <COLOR TEXT=#000001>b1 <COLOR TEXT=#000002>a2 <COLOR TEXT=#000001>b2 "
        "<COLOR TEXT=#000000>c1");
    EXPECT_EQ(f->layout_done, 0);
    dv.page.document_bottom = 123;
    draw(0);
    EXPECT_EQ(f->layout_done, 1);
    EXPECT_EQ(f->saved_bottom, 123);
    std::vector<std::string> order;
    for (MarkupNode* n : texts(f)) order.push_back(n->text);
    EXPECT_EQ(order, (std::vector<std::string>{"c1", "b1", "b2", "a1", "a2"}));
    MarkupNode* last = f->first;
    while (last->next) last = last->next;
    EXPECT_EQ(f->last, last);
    // Later drawings neither sort again nor change the saved bottom.
    dv.page.document_bottom = 456;
    draw(0);
    EXPECT_EQ(f->saved_bottom, 123);
}

// The sort deals the nodes into one chain per colour; with more colours
// than it keeps chains for it sorts an array. Either way the list must be
// what a stable sort by colour (as a signed number) makes of it.
TEST_F(Draw, SortByColourIsAStableSortWithAnyNumberOfColours) {
    struct Case {
        int colours;
        int nodes;
    };
    const Case cases[] = {{1, 50}, {2, 2}, {5, 400}, {300, 3000}, {1024, 5000}, {1025, 5000}, {3000, 6000}};
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        std::vector<uint32_t> palette;
        for (int k = 0; k < c.colours; ++k) palette.push_back(uint32_t(rng()));  // the high bit too
        MarkupFile* f = markup_file_new("colours.zml");
        std::vector<MarkupNode*> made;
        for (int i = 0; i < c.nodes; ++i) {
            MarkupNode* n = markup_node_append(f);
            // Runs of one colour, as documents have, and jumps between them.
            n->color = palette[(i % 7 == 0 || made.empty()) ? rng() % palette.size() : 0];
            if (!made.empty() && i % 7 != 0) n->color = made.back()->color;
            made.push_back(n);
        }
        std::vector<MarkupNode*> expected = made;
        std::stable_sort(expected.begin(), expected.end(), [](const MarkupNode* a, const MarkupNode* b) {
            return int32_t(a->color) < int32_t(b->color);
        });
        dv.page.current_document = f;
        draw(0);
        std::vector<MarkupNode*> order;
        for (MarkupNode* n = f->first; n; n = n->next) order.push_back(n);
        EXPECT_EQ(order, expected) << c.colours << " colours";
        EXPECT_EQ(f->last, expected.back()) << c.colours << " colours";
        dv.page.current_document = nullptr;
        markup_file_free(f);
    }
}

TEST_F(Draw, NothingToDo) {
    lay("<COLOR TEXT=#FF0000>ab");
    fill(5);
    draw_document(dv);  // redraw_pending not set
    EXPECT_EQ(count(5, 0, 0, SCREEN_W, SCREEN_H), SCREEN_W * SCREEN_H);
    dv.page.redraw_pending = 1;
    dv.page.current_document = nullptr;
    draw_document(dv);
    EXPECT_EQ(dv.page.redraw_pending, 1);
    EXPECT_EQ(count(5, 0, 0, SCREEN_W, SCREEN_H), SCREEN_W * SCREEN_H);
}

}  // namespace
}  // namespace doctest

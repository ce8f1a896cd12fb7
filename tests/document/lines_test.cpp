// Line building: items made by hand with known sizes, placed and flushed
// directly, so that every position can be worked out on paper.
#include "fixture.h"

namespace doctest {
namespace {

struct Item {
    int width = 0;
    int height = 8;
    bool picture = false;
    bool space = false;  // space_after
    int align = ALIGN_NONE;
};

Item text(int w, bool space = true) { return Item{w, 8, false, space, ALIGN_NONE}; }
Item pic(int w, int h = 20, int align = ALIGN_NONE) { return Item{w, h, true, false, align}; }

class Lines : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        file = keep(markup_file_new("hand"));
        start();
    }
    // A fresh layout with the viewport as it is.
    void start() {
        line_state_start(dv);
        dv.page.document_bottom = -1;
        dv.page.link_area_count = 0;
    }
    MarkupNode* make(const Item& item) {
        MarkupNode* n = markup_node_append(file);
        n->width = item.width;
        n->height = item.height;
        n->space_after = item.space;
        n->align = item.align;
        if (item.picture) {
            markup_node_set_text(n, "IMG");
            n->type = NODE_TAG;
            n->kind = KIND_OPEN;
        } else {
            markup_node_set_text(n, "w");
            n->type = NODE_TEXT;
            n->font = font1;
        }
        return n;
    }
    std::vector<MarkupNode*> place(const std::vector<Item>& items) {
        std::vector<MarkupNode*> nodes;
        for (const Item& i : items) {
            nodes.push_back(make(i));
            place_node(dv, nodes.back());
        }
        return nodes;
    }
    MarkupFile* file = nullptr;
};

struct AlignCase {
    const char* name;
    int alignment;
    int line_width;  // W: the viewport is two pixels wider
    std::vector<Item> items;
    std::vector<int> offsets;  // x - line_left
};

TEST_F(Lines, Alignment) {
    const AlignCase cases[] = {
        {"left", ALIGN_LINE_LEFT, 398, {text(15), text(15), text(10, false)}, {0, 15, 30}},
        {"left steps past a picture by 5", ALIGN_LINE_LEFT, 398, {pic(30), text(15)}, {0, 35}},
        // Three words: the first offset counts 5 per item, the steps do not,
        // so the line ends 10 pixels short of line_right.
        {"right", ALIGN_LINE_RIGHT, 398, {text(15), text(15), text(10, false)}, {348, 363, 378}},
        {"right with a picture", ALIGN_LINE_RIGHT, 398, {pic(30), text(15)}, {348, 383}},
        {"centre", ALIGN_LINE_CENTRE, 398, {text(15), text(15), text(10, false)}, {179, 194, 209}},
        {"centre rounds down", ALIGN_LINE_CENTRE, 398, {text(15)}, {191}},
        // Two pictures: centred as if the 5-pixel gap did not exist.
        {"centre of two pictures", ALIGN_LINE_CENTRE, 398, {pic(30), pic(40)}, {164, 199}},
        {"justify, whole pixels", ALIGN_LINE_JUSTIFY, 398,
         {text(50), text(50), text(50), text(50), text(50), text(50), text(50)},
         {0, 58, 116, 174, 232, 290, 348}},
        // gap = 20 * 256 / 3 = 1706: offsets 26.66, 53.3, 79.99 rounded down.
        {"justify in 1/256 pixel", ALIGN_LINE_JUSTIFY, 100, {text(20), text(20), text(20), text(20)}, {0, 26, 53, 79}},
        {"justify without spaces", ALIGN_LINE_JUSTIFY, 100, {text(20, false), text(20, false)}, {0, 20}},
        {"justify with one space", ALIGN_LINE_JUSTIFY, 100, {text(20), text(20, false)}, {0, 80}},
        {"justify gives pictures no 5 pixels", ALIGN_LINE_JUSTIFY, 100, {pic(30), text(20), text(20)}, {0, 30, 80}},
        {"empty line", ALIGN_LINE_RIGHT, 398, {}, {}},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_viewport(100, 50, c.line_width + 2, 300);
        start();
        dv.line.alignment = c.alignment;
        std::vector<MarkupNode*> nodes = place(c.items);
        flush_line(dv);
        ASSERT_EQ(nodes.size(), c.offsets.size());
        int h = 0;
        for (MarkupNode* n : nodes) h = std::max(h, n->height);
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i]->has_position, 1);
            EXPECT_EQ(nodes[i]->x - 100, c.offsets[i]) << "item " << i;
            EXPECT_EQ(nodes[i]->y, 50 + h - nodes[i]->height) << "item " << i;  // shared bottom edge
        }
        EXPECT_EQ(dv.line.pen_y, 50 + h);
        EXPECT_EQ(dv.page.document_bottom, 50 + h);
    }
}

TEST_F(Lines, WordsWrapWhenTheRoomRunsOut) {
    // Each word takes its width and one pixel of room: seven words of 50 fill
    // 357 of 398, the eighth does not fit.
    std::vector<Item> items(9, text(50));
    std::vector<MarkupNode*> n = place(items);
    flush_line(dv);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(n[i]->x, 100 + 50 * i);
        EXPECT_EQ(n[i]->y, 50);
    }
    EXPECT_EQ(n[7]->x, 100);
    EXPECT_EQ(n[7]->y, 58);
    EXPECT_EQ(n[8]->x, 150);
    EXPECT_EQ(dv.line.pen_y, 66);
}

TEST_F(Lines, WordWiderThanTheLineIsDropped) {
    std::vector<MarkupNode*> n = place({text(50), text(399), text(50), pic(400)});
    flush_line(dv);
    EXPECT_EQ(n[0]->x, 100);
    EXPECT_EQ(n[1]->has_position, 0);
    EXPECT_EQ(n[2]->x, 150);  // as if the wide word were not there
    EXPECT_EQ(n[2]->y, 50);
    EXPECT_EQ(n[3]->has_position, 0);
    EXPECT_EQ(dv.line.pen_y, 58);
    // Exactly as wide as the line still fits, on a line of its own.
    start();
    std::vector<MarkupNode*> m = place({text(10), text(398)});
    flush_line(dv);
    EXPECT_EQ(m[1]->has_position, 1);
    EXPECT_EQ(m[1]->x, 100);
    EXPECT_EQ(m[1]->y, 58);
}

struct FloatCase {
    const char* name;
    int align;
    int picture_x;
    int narrowed_left, narrowed_right;  // the line edges beside the picture
};

TEST_F(Lines, FloatingPictures) {
    const FloatCase cases[] = {
        {"left", ALIGN_LEFT, 100, 152, 498},
        {"right", ALIGN_RIGHT, 446, 100, 446},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // A 50 x 40 picture at the start of a paragraph, then 40 words of 46
        // (47 pixels of room each): 7 fit beside the picture (346 wide), 8 on
        // a whole line (398).
        MarkupNode* picture = make(pic(50, 40, c.align));
        place_node(dv, picture);
        EXPECT_EQ(picture->has_position, 1);
        EXPECT_EQ(picture->x, c.picture_x);
        EXPECT_EQ(picture->y, 50);
        EXPECT_EQ(dv.line.float_bottom, 90);
        EXPECT_EQ(dv.line.line_left, c.narrowed_left);
        EXPECT_EQ(dv.line.line_right, c.narrowed_right);
        EXPECT_EQ(dv.line.line_room, 346);
        std::vector<MarkupNode*> n = place(std::vector<Item>(40, text(46)));
        flush_line(dv);
        // Lines start at 50, 58, ..., 90: the line at 90 is still beside the
        // picture, since the flush before it left pen_y at 90, not below it.
        for (int i = 0; i < 40; ++i) {
            const int line = i / 7;
            EXPECT_EQ(n[i]->y, 50 + 8 * line) << i;
            EXPECT_EQ(n[i]->x, c.narrowed_left + 46 * (i % 7)) << i;
        }
        // The last flush left pen_y at 98, below the picture: the next word
        // has the whole column again.
        MarkupNode* after = make(text(46));
        EXPECT_EQ(dv.line.line_left, 100);
        EXPECT_EQ(dv.line.line_right, 498);
        place_node(dv, after);
        flush_line(dv);
        EXPECT_EQ(after->x, 100);
        EXPECT_EQ(picture->has_position, 1);  // a floating picture makes no line item
    }
}

TEST_F(Lines, FloatAfterWordsIsAppliedAgainOnTheNextLine) {
    // Six words of 50 leave 92 of 398. A 100-wide left float narrows the line
    // to 296, which holds it, but not beside 306 pixels already used: the line
    // ends (positioned between the narrowed margins) and the float is applied
    // again at the new pen_y from the margins then in force.
    std::vector<MarkupNode*> n = place(std::vector<Item>(6, text(50)));
    MarkupNode* picture = make(pic(100, 20, ALIGN_LEFT));
    place_node(dv, picture);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(n[i]->y, 50);
        EXPECT_EQ(n[i]->x, 202 + 50 * i);
    }
    EXPECT_EQ(picture->x, 202);
    EXPECT_EQ(picture->y, 58);
    EXPECT_EQ(dv.line.line_left, 202);
    EXPECT_EQ(dv.line.line_room, 296);
    EXPECT_EQ(dv.line.float_bottom, 78);
}

TEST_F(Lines, LineHoldsAtMost256Items) {
    std::vector<MarkupNode*> n = place(std::vector<Item>(300, text(0, false)));
    flush_line(dv);
    EXPECT_EQ(n[255]->y, 50);
    EXPECT_EQ(n[255]->x, 100);
    EXPECT_EQ(n[256]->y, 58);
    EXPECT_EQ(n[299]->y, 58);
    EXPECT_EQ(dv.line.pen_y, 66);
}

TEST_F(Lines, LinesAtOrAboveTheTopGetNoPosition) {
    struct Case {
        int pen_y, height;
        bool positioned;
    } cases[] = {{-20, 8, false}, {-20, 20, false}, {-19, 20, true}, {0, 8, true}};
    for (const Case& c : cases) {
        start();
        dv.line.pen_y = c.pen_y;
        dv.line.in_link = 1;
        dv.line.link_target = "x.zml";
        MarkupNode* n = make(Item{20, c.height, false, false, ALIGN_NONE});
        place_node(dv, n);
        flush_line(dv);
        EXPECT_EQ(n->has_position, c.positioned ? 1 : 0) << c.pen_y << " " << c.height;
        EXPECT_EQ(dv.page.link_area_count, c.positioned ? 1 : 0);
        EXPECT_EQ(dv.line.pen_y, c.pen_y + c.height);  // pen_y moves past it all the same
    }
}

TEST_F(Lines, DocumentBottomIgnoresStayLines) {
    place({text(10)});
    flush_line(dv);
    EXPECT_EQ(dv.page.document_bottom, 58);
    dv.line.stay = 1;
    place({text(10)});
    flush_line(dv);
    EXPECT_EQ(dv.line.pen_y, 66);
    EXPECT_EQ(dv.page.document_bottom, 58);
    dv.line.stay = 0;
    dv.line.pen_y = 10;  // a line higher up never lowers it
    place({text(10)});
    flush_line(dv);
    EXPECT_EQ(dv.page.document_bottom, 58);
}

// ---- Link areas -------------------------------------------------------------------

struct LinkRun {
    const char* target;  // null: outside a link
    std::vector<Item> items;
};

struct LinkCase {
    const char* name;
    int alignment;
    std::vector<LinkRun> runs;
    std::vector<LinkArea> areas;  // target compared by text; identity checked separately
};

TEST_F(Lines, LinkAreas) {
    static char first[] = "a.zml";
    static char second[] = "a.zml";  // same text, another LINK tag
    const LinkCase cases[] = {
        {"trailing space left out", ALIGN_LINE_LEFT, {{first, {text(20), text(20)}}}, {{100, 50, 135, 58, first}}},
        {"last word without a space", ALIGN_LINE_LEFT, {{first, {text(20), text(20, false)}}}, {{100, 50, 140, 58, first}}},
        {"in the middle of a line", ALIGN_LINE_LEFT,
         {{nullptr, {text(20)}}, {first, {text(30), text(25)}}, {nullptr, {text(20)}}},
         {{120, 50, 170, 58, first}}},
        {"neighbours with equal text", ALIGN_LINE_LEFT,
         {{first, {text(20), text(20)}}, {second, {text(30)}}},
         {{100, 50, 135, 58, first}, {140, 50, 165, 58, second}}},
        {"a picture counts its whole width", ALIGN_LINE_LEFT,
         {{first, {text(20), pic(30)}}}, {{100, 50, 150, 70, first}}},
        {"over two lines", ALIGN_LINE_LEFT,
         {{nullptr, {text(50), text(50), text(50), text(50), text(50), text(50)}}, {first, {text(50), text(50), text(30)}}},
         {{400, 50, 445, 58, first}, {100, 58, 175, 66, first}}},
        {"right-aligned", ALIGN_LINE_RIGHT, {{first, {text(20, false)}}}, {{478, 50, 498, 58, first}}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        dv.line.alignment = c.alignment;
        std::vector<MarkupNode*> all;
        for (const LinkRun& r : c.runs) {
            dv.line.in_link = r.target ? 1 : 0;
            dv.line.link_target = r.target;
            for (MarkupNode* n : place(r.items)) {
                EXPECT_EQ(n->in_link, r.target ? 1 : 0);
                EXPECT_EQ(n->link_target, r.target);
            }
        }
        flush_line(dv);
        ASSERT_EQ(dv.page.link_area_count, int(c.areas.size()));
        for (int i = 0; i < dv.page.link_area_count; ++i) {
            const LinkArea& a = dv.page.link_areas[i];
            const LinkArea& e = c.areas[size_t(i)];
            EXPECT_EQ(a.left, e.left) << i;
            EXPECT_EQ(a.top, e.top) << i;
            EXPECT_EQ(a.right, e.right) << i;
            EXPECT_EQ(a.bottom, e.bottom) << i;
            EXPECT_EQ(a.target, e.target) << i;  // the very string of the LINK tag
            EXPECT_EQ(a.selected, 0);
            EXPECT_EQ(a.stay, 0);
        }
    }
}

TEST_F(Lines, LinkAreasCarryStayAndTheTableIsBounded) {
    dv.line.stay = 1;
    dv.line.in_link = 1;
    dv.line.link_target = "x.zml";
    place({text(10)});
    flush_line(dv);
    ASSERT_EQ(dv.page.link_area_count, 1);
    EXPECT_EQ(dv.page.link_areas[0].stay, 1);

    start();
    dv.line.in_link = 1;
    dv.line.link_target = "x.zml";
    for (int i = 0; i < LINK_AREA_MAX + 100; ++i) {
        place({text(10)});
        flush_line(dv);
    }
    EXPECT_EQ(dv.page.link_area_count, LINK_AREA_MAX);
    EXPECT_EQ(dv.page.link_areas[LINK_AREA_MAX - 1].top, 50 + 8 * (LINK_AREA_MAX - 1));
}

TEST_F(Lines, ItemsTakeTheColourAndLinkInForce) {
    dv.line.text_color = 0x112233;
    dv.line.link_color = 0x445566;
    dv.line.stay = 1;
    MarkupNode* plain = place({text(10)})[0];
    dv.line.in_link = 1;
    dv.line.link_target = "x.zml";
    MarkupNode* linked = place({text(10)})[0];
    EXPECT_EQ(plain->color, 0x112233u);
    EXPECT_EQ(linked->color, 0x445566u);
    EXPECT_EQ(plain->stay, 1);
    EXPECT_EQ(plain->in_link, 0);
    EXPECT_EQ(plain->link_target, nullptr);
    EXPECT_EQ(dv.line.last_text_node, linked);
    // Room after the last item: its width taken off, its one-pixel gap not.
    EXPECT_EQ(dv.line.room_after_last, 398 - 11 - 10);
}

}  // namespace
}  // namespace doctest

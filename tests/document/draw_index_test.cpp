// The drawing index against the plain walk: random documents (words in two
// fonts, colours, links, pictures standing and floating, columns, STAY
// pages, dot leaders, sections, titles, documents tens of thousands of
// pixels long) drawn at random scroll positions both ways must leave the
// same frame buffer, pixel for pixel, and the same page bar, pen colour and
// scroll position. The index is also followed through what may make it
// stale: a second layout, another viewport, a document brought back from the
// history without a layout.
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "fixture.h"

namespace doctest {
namespace {

// Everything a drawing leaves behind that a reader (or the next drawing)
// could see.
struct Drawn {
    std::vector<uint32_t> pixels;
    int scroll = 0;
    int32_t bar = 0;
    int32_t pen = 0;
};

int visited_by_length(const char* target) { return int(std::strlen(target) % 2); }

int settings_by_length(const char* value) { return int(std::strlen(value) % 3); }

class DrawIndexTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        bar = sprite_add_progress_bar(dv.screen.sprite_list, "page.bmp", "page", 600, 0, 0, 0);
        dv.screen.back_sprite = backing("back", 100, 50, 400, 301);
        dv.screen.title_rect = Rect{100, 10, 500, 30};
        dv.screen.title_back_sprite = backing("title", 100, 10, 400, 20);
        dv.screen.tick_sprite = sprite_add_bitmap(dv.screen.sprite_list, "ptaszek.bmp", "ptaszek.bmp", 1000, 0, 1, 255);
        dv.screen.line_sprite = sprite_add_bitmap(dv.screen.sprite_list, "linia.bmp", "linia.bmp", 1000, 0, 0, 255);
        dv.hooks.visited_contains = visited_by_length;
        dv.hooks.settings_matching = settings_by_length;
    }
    void TearDown() override {
        document_fast_drawing = true;
        DocumentTest::TearDown();
    }

    // One drawing at `scroll`, the fast way or the plain one.
    Drawn draw_way(bool fast, int scroll) {
        Drawn d;
        document_fast_drawing = fast;
        // Every byte 0x44: a colour no document here uses.
        std::memset(display.frame_buffer.pixels.data(), 0x44, display.frame_buffer.pixels.size() * sizeof(uint32_t));
        pen_colour = 0x010203;
        // A font keeps the colour it was last drawn in, and a font never
        // drawn in a colour shows black text white: both drawings start
        // from fonts in the same colour.
        for (Sprite* sprite = dv.screen.sprite_list->head; sprite; sprite = sprite->next)
            if (sprite->kind == SPRITE_FONT) sprite_tint(sprite, 0x010101);
        dv.page.scroll_position = scroll;
        dv.page.redraw_pending = 1;
        dv.page.bar_scroll = -1;  // the bar is set on both drawings
        draw_document(dv);
        document_fast_drawing = true;
        d.pixels = display.frame_buffer.pixels;
        d.scroll = dv.page.scroll_position;
        d.bar = bar->progress;
        d.pen = pen_colour;
        return d;
    }

    // Both ways at `scroll`; the first difference is reported.
    void expect_same(int scroll, const std::string& what) {
        const Drawn fast = draw_way(true, scroll);
        const Drawn plain = draw_way(false, scroll);
        expect_same(fast, plain, what + " at " + std::to_string(scroll));
    }
    static void expect_same(const Drawn& fast, const Drawn& plain, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(fast.scroll, plain.scroll);
        EXPECT_EQ(fast.bar, plain.bar);
        EXPECT_EQ(fast.pen, plain.pen);
        ASSERT_EQ(fast.pixels.size(), plain.pixels.size());
        if (std::memcmp(fast.pixels.data(), plain.pixels.data(), fast.pixels.size() * sizeof(uint32_t)) == 0) return;
        for (size_t i = 0; i < fast.pixels.size(); ++i) {
            if (fast.pixels[i] != plain.pixels[i]) {
                ADD_FAILURE() << "pixel (" << i % SCREEN_W << ", " << i / SCREEN_W << "): fast " << std::hex
                              << fast.pixels[i] << ", plain " << plain.pixels[i];
                return;
            }
        }
    }

    // The state that survives from one document to the next, set back so
    // that two layouts of one text come out alike.
    void forget_previous_documents() {
        dv.line.text_color = 0;
        dv.line.link_color = 0;
        dv.line.last_text_node = nullptr;
        dv.line.room_after_last = 0;
        dv.screen.current_font = nullptr;
    }

    // Scroll positions worth trying in the current document: random ones
    // across it (and beyond both ends), the ends, and the edges of the
    // index's bands at the viewport's top and bottom.
    std::vector<int> scrolls(std::mt19937& rng, int random_count) {
        const int bottom = dv.page.document_bottom;
        std::vector<int> out = {0, -50, bottom, bottom - dv.screen.viewport.bottom, bottom + 1000};
        std::uniform_int_distribution<int> anywhere(-300, std::max(0, bottom) + 300);
        for (int i = 0; i < random_count; ++i) out.push_back(anywhere(rng));
        const int band = 1 << DRAW_BAND_SHIFT;
        for (int k = 0; k < 6; ++k) {
            const int edge = int(rng() % 64) * band;
            for (int d = -1; d <= 1; ++d) {
                out.push_back(edge - dv.screen.viewport.top + d);
                out.push_back(edge - dv.screen.viewport.bottom + d);
            }
        }
        return out;
    }

    Sprite* bar = nullptr;
};

std::string random_word(std::mt19937& rng) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;";
    std::string w;
    const int length = 1 + int(rng() % 12);
    for (int i = 0; i < length; ++i) w += letters[rng() % (sizeof letters - 1)];
    return w;
}

std::string random_colour(std::mt19937& rng) {
    static const char* const colours[] = {"#FF0000", "#00FF01", "#0000FE", "#E0E0E0", "#FFD040", "#102030", "#FF8040"};
    return colours[rng() % 7];
}

// A random document of about `items` words, tags and pictures.
std::string random_document(std::mt19937& rng, int items) {
    std::string s;
    if (rng() % 2) s += "<TITLE NAME=\"" + random_word(rng) + " " + random_word(rng) + "\">";
    int sections = 0;
    bool in_link = false, in_pre = false, in_dots = false;
    for (int i = 0; i < items; ++i) {
        const unsigned pick = rng() % 100;
        if (pick < 55) {
            s += random_word(rng);
            s += (in_pre && rng() % 4 == 0) ? "\n" : " ";
        } else if (pick < 60) {
            s += "<COLOR TEXT=" + random_colour(rng) + " LINK=" + random_colour(rng) + ">";
        } else if (pick < 66) {
            if (in_link) {
                s += "</LINK> ";
            } else {
                const unsigned kind = rng() % 3;
                const std::string target = kind == 0   ? "reg://music#" + std::to_string(rng() % 20)
                                           : kind == 1 ? "t" + std::to_string(rng() % 30) + ".zml"
                                                       : "doc.zml#s" + std::to_string(rng() % 5);
                s += "<LINK NAME=" + target + ">";
            }
            in_link = !in_link;
        } else if (pick < 71) {
            static const char* const pictures[] = {"red.bmp", "blue.bmp", "tall.bmp", "wide.bmp"};
            static const char* const aligns[] = {"", " ALIGN=left", " ALIGN=right", " ALIGN=left", " ALIGN=right"};
            s += std::string("<IMG NAME=") + pictures[rng() % 4] + aligns[rng() % 5] + (rng() % 3 ? "" : " I=1") + ">";
        } else if (pick < 80) {
            static const char* const breaks[] = {"<P>", "</P>", "<B>", "<J>", "</J>", "<C>", "</C>", "<R>", "</R>", "<LINE>", "<L>"};
            s += breaks[rng() % 11];
        } else if (pick < 82) {
            s += in_pre ? "</PRE>" : "<PRE>";
            in_pre = !in_pre;
        } else if (pick < 85) {
            std::string page = "<PAGE";
            if (rng() % 2) page += " START=" + std::to_string(rng() % 60);
            if (rng() % 2) page += " END=" + std::to_string(40 + rng() % 90);
            const unsigned y = rng() % 5;
            if (y == 0) page += " Y=" + std::to_string(int(rng() % 3000) - 200);
            if (y == 1 && sections > 0) page += " Y=#s" + std::to_string(rng() % sections);
            if (rng() % 4 == 0) page += " STAY=" + std::to_string(1 + rng() % 2);
            s += page + ">";
        } else if (pick < 88) {
            s += "<SECTION NAME=#s" + std::to_string(sections++) + ">";
        } else if (pick < 91) {
            s += in_dots ? "</DOTS>" : "<DOTS>";
            in_dots = !in_dots;
        } else if (pick < 94) {
            s += rng() % 2 ? "<FONT NAME=big.bmp>" : "<FONT NAME=font1.bmp>";
        } else if (pick < 95) {
            s += "<TITLE NAME=\"" + random_word(rng) + "\">";
        } else {
            s += "<P>";
        }
    }
    return s;
}

TEST_F(DrawIndexTest, RandomDocumentsDrawTheSameBothWays) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Every eighth document is long: many bands, tens of thousands of pixels.
        const int items = seed % 8 == 0 ? 12000 : 50 + int(rng() % 900);
        const std::string text = random_document(rng, items);
        dv.screen.setup_mode = int(rng() % 2);

        // The first drawing sorts the nodes and shows the titles in the
        // order before the sort: two layouts of the same text, one drawn each way.
        const int first_scroll = int(rng() % 400);
        forget_previous_documents();
        lay(text);
        const Drawn fast = draw_way(true, first_scroll);
        forget_previous_documents();
        lay(text);
        const Drawn plain = draw_way(false, first_scroll);
        expect_same(fast, plain, "first drawing");

        // Later drawings, with a link selected now and then.
        std::vector<int> positions = scrolls(rng, seed % 8 == 0 ? 40 : 12);
        for (int scroll : positions) {
            if (dv.page.link_area_count > 0 && rng() % 3 == 0)
                dv.page.link_areas[rng() % unsigned(dv.page.link_area_count)].selected ^= 1;
            expect_same(scroll, "later drawing");
        }
        if (HasFailure()) return;
    }
}

TEST_F(DrawIndexTest, TheIndexFollowsEveryLayout) {
    std::mt19937 rng(77);
    const std::string text = random_document(rng, 3000);
    lay(text);
    for (int scroll : scrolls(rng, 6)) expect_same(scroll, "first layout");
    // Laid out again (as the history does before a first drawing) and in
    // other viewports: every node moves.
    layout_document(dv);
    for (int scroll : scrolls(rng, 6)) expect_same(scroll, "laid out again");
    move_viewport(60, 40, 500, 380);
    layout_document(dv);
    for (int scroll : scrolls(rng, 6)) expect_same(scroll, "wider viewport");
    move_viewport(150, 80, 200, 120);
    layout_document(dv);
    for (int scroll : scrolls(rng, 6)) expect_same(scroll, "narrower viewport");
}

TEST_F(DrawIndexTest, ADocumentBackFromTheHistoryWithoutLayout) {
    // As the link dispatcher brings a document back: its saved bottom and
    // link areas return, its nodes keep the places of their last layout.
    std::mt19937 rng(5);
    MarkupFile* first = lay(random_document(rng, 2500));
    const std::vector<LinkArea> first_areas(dv.page.link_areas, dv.page.link_areas + dv.page.link_area_count);
    expect_same(300, "the first document");
    MarkupFile* second = lay(random_document(rng, 2500));
    expect_same(300, "the second document");
    ASSERT_NE(first, second);

    dv.page.current_document = first;
    dv.page.document_bottom = first->saved_bottom;
    std::copy(first_areas.begin(), first_areas.end(), dv.page.link_areas);
    dv.page.link_area_count = int(first_areas.size());
    for (int scroll : scrolls(rng, 10)) expect_same(scroll, "back to the first");
}

TEST_F(DrawIndexTest, ColumnsFarApartAndPicturesTallerThanManyBands) {
    // Columns a hundred million pixels apart (the bands are sorted another
    // way then), and a picture whose height reaches over more bands than
    // are listed one by one.
    MarkupFile* f = parse(
        "<COLOR TEXT=#FF0000>top words <IMG NAME=red.bmp> here<PAGE Y=100000000>far below "
        "<IMG NAME=blue.bmp ALIGN=left>beside<PAGE Y=-100000000 STAY=1>still<PAGE Y=200 STAY=0>"
        "<IMG NAME=tall.bmp>after");
    tag(f, "IMG", 0)->height = 5'000'000;
    layout_document(dv);
    ASSERT_GT(dv.page.document_bottom, 100000000);
    for (int scroll : {0, 10, 100, 4'000'000, 4'999'950, 5'000'100, 99'999'900, 100'000'000 - 50, 100'000'000})
        expect_same(scroll, "far apart");
    // The tall picture (its line's words lie five million pixels lower) is
    // found at the top, and so is the word after the last column.
    draw_way(true, 0);
    EXPECT_EQ(count(0xFF0000, 0, 0, SCREEN_W, SCREEN_H), 30 * 20 + 5 * 32);
    draw_way(true, 10);
    EXPECT_EQ(count(0xFF0000, 100, 50, 500, 60), 30 * 10);
}

TEST_F(DrawIndexTest, TicksThatCannotShowAreNotLookedUp) {
    // A long list of links: the plain walk asks the visited list about every
    // one; the fast way only about those whose tick may reach the viewport.
    std::string text;
    for (int i = 0; i < 400; ++i) text += "<LINK NAME=t" + std::to_string(i) + ".zml>link</LINK><B>";
    static int questions = 0;
    dv.hooks.visited_contains = [](const char*) {
        ++questions;
        return 1;
    };
    lay(text);
    questions = 0;
    draw_way(false, 800);
    EXPECT_EQ(questions, 400);
    questions = 0;
    draw_way(true, 800);
    // Lines of 8 pixels, a viewport of 301 rows: about 38 lines show.
    EXPECT_GT(questions, 30);
    EXPECT_LT(questions, 45);
    expect_same(800, "ticks");
}

}  // namespace
}  // namespace doctest

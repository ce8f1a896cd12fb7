// Sprites: creation and frames, finds with their inclusive edges and kind
// mask, buttons, clipping, progress bars, the redraw, lines, destruction.
#include <cstring>
#include <string>

#include "display_fixtures.h"

namespace {

// Column c of the picture has colour base + c (so a copied column tells
// where it came from), row r adds r << 8.
void write_ramp_bmp(const std::string& path, int width, int height, uint32_t base)
{
    std::vector<uint32_t> pixels;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            pixels.push_back(base + static_cast<uint32_t>(c) + (static_cast<uint32_t>(r) << 8));
    write_bmp(path, width, height, pixels);
}

class SpriteTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        list = sprite_list_create();
    }
    void TearDown() override
    {
        sprite_list_destroy(list);
        DisplayTest::TearDown();
    }
    SpriteList* list = nullptr;
};

TEST_F(SpriteTest, NewListClipsToTheScreenRect)
{
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->next_id, 1u);
    EXPECT_EQ(list->clip, &display.screen_rect);
}

TEST_F(SpriteTest, SpritesAreNumberedAndFoundByNameFirstCreatedFirst)
{
    write_solid_bmp("one.bmp", 2, 2, 0x111111);
    Sprite* a = sprite_add_bitmap(list, "one.bmp", "same", 0, 0, 0, 0);
    Sprite* b = sprite_add_bitmap(list, "one.bmp", "same", 5, 5, 0, 0);
    Sprite* c = sprite_add_empty(list, "other", 1, 2, 3, 4);
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(b->id, 2u);
    EXPECT_EQ(c->id, 3u);
    EXPECT_EQ(list->head, a);
    EXPECT_EQ(list->tail, c);
    EXPECT_EQ(sprite_find_by_name(list, "same"), a);
    EXPECT_EQ(sprite_find_by_name(list, "other"), c);
    EXPECT_EQ(sprite_find_by_name(list, "SAME"), nullptr);
    EXPECT_EQ(sprite_find_by_name(list, "sam"), nullptr);
}

TEST_F(SpriteTest, BitmapButtonAndProgressBarFields)
{
    write_ramp_bmp("pic.bmp", 6, 101, 0);
    Sprite* bitmap = sprite_add_bitmap(list, "pic.bmp", "bm", 3, 4, 1, 7);
    EXPECT_STREQ(bitmap->name, "bm");
    EXPECT_EQ(bitmap->kind, SPRITE_BITMAP);
    EXPECT_EQ(bitmap->frame_count, 1);
    EXPECT_EQ(bitmap->frame_h[0], 101);
    EXPECT_EQ(bitmap->tint, -1);
    EXPECT_EQ(bitmap->keyed, 1);
    EXPECT_EQ(bitmap->group, 7);
    EXPECT_EQ(bitmap->dirty, 1);
    EXPECT_EQ(bitmap->x, 3);
    EXPECT_EQ(bitmap->y, 4);

    // Height 101 in two frames: 50 rows each, the last row in none.
    Sprite* button = sprite_add_button(list, "pic.bmp", "bt", 0, 0, 0, 0);
    EXPECT_EQ(button->kind, SPRITE_BUTTON);
    EXPECT_EQ(button->frame_count, 2);
    EXPECT_EQ(button->frame_y[0], 0);
    EXPECT_EQ(button->frame_y[1], 50);
    EXPECT_EQ(button->frame_h[0], 50);
    EXPECT_EQ(button->frame_h[1], 50);
    EXPECT_EQ(button->frame_w[1], 6);
    EXPECT_EQ(button->width, 6);
    EXPECT_EQ(button->height, 101);
    EXPECT_EQ(button->tint, 0);

    Sprite* bar = sprite_add_progress_bar(list, "pic.bmp", "pb", 0, 0, 0, 0);
    EXPECT_EQ(bar->kind, SPRITE_PROGRESS_BAR);
    EXPECT_EQ(bar->progress, 0);
    EXPECT_EQ(bar->frame_count, 2);

    Sprite* empty = sprite_add_empty(list, "area", 10, 20, 30, 40);
    EXPECT_EQ(empty->kind, SPRITE_EMPTY);
    EXPECT_EQ(empty->surface, nullptr);
    EXPECT_EQ(empty->frame_count, 1);
    EXPECT_EQ(empty->frame_w[0], 30);
    EXPECT_EQ(empty->frame_h[0], 40);
    EXPECT_EQ(empty->width, 30);
    EXPECT_EQ(empty->height, 40);
}

TEST_F(SpriteTest, LongNamesAndManyFramesStayInTheirTables)
{
    write_ramp_bmp("tall.bmp", 1, 600, 0);
    std::string long_name(300, 'n');
    Sprite* s = sprite_add_bitmap(list, "tall.bmp", long_name.c_str(), 0, 0, 0, 0);
    EXPECT_EQ(std::strlen(s->name), 127u);
    Sprite* many = sprite_from_picture(list, "tall.bmp", 0, 0, 300, 0);
    EXPECT_EQ(many->frame_count, 256);
    EXPECT_EQ(many->frame_h[255], 2);  // 600 / 300
    EXPECT_EQ(many->frame_y[255], 510);
    EXPECT_EQ(sprite_find_by_name(list, long_name.substr(0, 127).c_str()), s);
}

TEST_F(SpriteTest, MissingPictureIsFatal)
{
    EXPECT_EQ(fatal_message_of([&] { sprite_add_bitmap(list, "gone.bmp", "x", 0, 0, 0, 0); }),
              "Error while loading bitmap - [gone.bmp] - probably file not found");
}

// Sprites made from one file share its picture (loaded once, released
// once), unless their keying differs or they are fonts, which tint theirs.
TEST_F(SpriteTest, PicturesOfOneFileAreLoadedOnceAndShared)
{
    write_solid_bmp("b.bmp", 4, 8, 0x203040);
    Sprite* first = sprite_add_button(list, "b.bmp", "one", 0, 0, 1, 0);
    const int64_t after_first = list->screen_bytes;
    Sprite* second = sprite_add_button(list, "b.bmp", "two", 9, 0, 1, 0);
    Sprite* bitmap = sprite_add_bitmap(list, "b.bmp", "three", 0, 9, 1, 0);
    Sprite* unkeyed = sprite_add_bitmap(list, "b.bmp", "four", 0, 9, 0, 0);
    EXPECT_EQ(second->surface, first->surface);
    EXPECT_EQ(bitmap->surface, first->surface);
    EXPECT_NE(unkeyed->surface, first->surface);
    EXPECT_EQ(second->frame_h[1], 4);
    EXPECT_EQ(second->frame_y[1], 4);
    // The second button costs its sprite, not a second picture.
    EXPECT_EQ(list->screen_bytes - after_first, static_cast<int64_t>(sizeof(Sprite)) * 3 + 4 * 8 * 4);
    Sprite* own = sprite_from_picture(list, "b.bmp", 0, 0, 1, 1);
    EXPECT_NE(own->surface, first->surface);
}

// A screen of a hundred thousand sprites is refused at its budget the way a
// sprite without memory is, long before gigabytes.
TEST_F(SpriteTest, AScreenStopsAtItsSpriteBudget)
{
    int64_t made = 0;
    while (sprite_alloc(list))
        ++made;
    EXPECT_EQ(made, SCREEN_SPRITE_BUDGET / static_cast<int64_t>(sizeof(Sprite)));
    EXPECT_LE(list->screen_bytes, SCREEN_SPRITE_BUDGET);
    EXPECT_EQ(fatal_message_of([&] { sprite_add_empty(list, "one more", 0, 0, 1, 1); }),
              "Can't add new sprite! [one more] - probably not enought memory");
}

// Pictures placed by documents have a budget of their own: a fifth picture
// of 4096 x 4096 finds no room after four, and is refused like a missing one.
TEST_F(SpriteTest, DocumentPicturesStopAtTheirBudgetAndGoWhenRemoved)
{
    for (int i = 0; i < 5; ++i)
        write_file("big" + std::to_string(i) + ".bmp", bmp_header(4096, 4096, 0));
    Sprite* pictures[4];
    for (int i = 0; i < 4; ++i) {
        const std::string name = "big" + std::to_string(i) + ".bmp";
        pictures[i] = sprite_add_bitmap(list, name.c_str(), name.c_str(), 0, 0, 0, 257);
    }
    EXPECT_EQ(list->document_bytes, DOCUMENT_PICTURE_BUDGET);
    EXPECT_EQ(fatal_message_of([&] { sprite_add_bitmap(list, "big4.bmp", "big4.bmp", 0, 0, 0, 257); }),
              "Error while loading bitmap - [big4.bmp] - probably file not found");
    // The screen's own budget is apart: the screen may still load its pictures.
    write_solid_bmp("tlo.bmp", 8, 8, 0x123456);
    EXPECT_NE(sprite_add_bitmap(list, "tlo.bmp", "tlo0", 0, 0, 0, 0), nullptr);

    // Removing a picture gives its room back; a shared one goes with its last user.
    Sprite* again = sprite_add_bitmap(list, "big0.bmp", "big0 again", 0, 0, 0, 257);
    EXPECT_EQ(again->surface, pictures[0]->surface);
    sprite_list_remove_document_picture(list, pictures[0]);
    EXPECT_EQ(list->document_bytes, DOCUMENT_PICTURE_BUDGET);
    sprite_list_remove_document_picture(list, again);
    EXPECT_EQ(list->document_bytes, DOCUMENT_PICTURE_BUDGET - int64_t{4096} * 4096 * 4);
    EXPECT_EQ(sprite_find_by_name(list, "big0.bmp"), nullptr);
    EXPECT_NE(sprite_add_bitmap(list, "big4.bmp", "big4.bmp", 0, 0, 0, 257), nullptr);
    // Screen sprites are never removed this way.
    Sprite* tlo = sprite_find_by_name(list, "tlo0");
    sprite_list_remove_document_picture(list, tlo);
    EXPECT_EQ(sprite_find_by_name(list, "tlo0"), tlo);
}

TEST_F(SpriteTest, FindAtIncludesTheRightAndBottomEdges)
{
    Sprite* area = sprite_add_empty(list, "area", 10, 20, 10, 5);
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {
        {10, 20, true}, {20, 25, true}, {20, 20, true}, {21, 20, false},
        {9, 20, false}, {15, 26, false}, {15, 19, false}, {15, 22, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sprite_find_at(list, c.x, c.y, 3) == area, c.hit) << c.x << "," << c.y;
}

TEST_F(SpriteTest, KindMaskThreeNeverMatchesBitmapsOrProgressBars)
{
    write_solid_bmp("sq.bmp", 10, 10, 0x202020);
    sprite_add_bitmap(list, "sq.bmp", "bitmap", 0, 0, 0, 0);
    sprite_add_progress_bar(list, "sq.bmp", "bar", 0, 0, 0, 0);
    EXPECT_EQ(sprite_find_at(list, 5, 2, 3), nullptr);
    EXPECT_EQ(sprite_find_at(list, 5, 2, 4)->kind, SPRITE_PROGRESS_BAR);  // kind 4 & 4
    Sprite* button = sprite_add_button(list, "sq.bmp", "button", 0, 0, 0, 0);
    EXPECT_EQ(sprite_find_at(list, 5, 2, 3), button);
    // Fonts (2) and regular fonts (5) share a bit with 3 too.
    Sprite* area = sprite_add_empty(list, "late", 100, 100, 4, 4);
    area->kind = SPRITE_REGULAR_FONT;
    EXPECT_EQ(sprite_find_at(list, 101, 101, 3), area);
    area->kind = SPRITE_FONT;
    EXPECT_EQ(sprite_find_at(list, 101, 101, 3), area);
}

TEST_F(SpriteTest, OverlappingButtonsFindTheFirstCreated)
{
    write_solid_bmp("b.bmp", 10, 20, 0x303030);
    Sprite* first = sprite_add_button(list, "b.bmp", "first", 0, 0, 0, 0);
    sprite_add_button(list, "b.bmp", "second", 5, 0, 0, 0);
    EXPECT_EQ(sprite_find_at(list, 7, 3, 3), first);
    EXPECT_STREQ(sprite_find_at(list, 12, 3, 3)->name, "second");
}

TEST_F(SpriteTest, PressAndReleaseOfAButton)
{
    write_solid_bmp("b.bmp", 10, 20, 0x303030);
    Sprite* button = sprite_add_button(list, "b.bmp", "ok", 0, 0, 0, 0);
    Sprite* area = sprite_add_empty(list, "area", 30, 0, 10, 10);
    button->dirty = 0;

    EXPECT_EQ(button_press_at(list, 50, 50), nullptr);
    EXPECT_EQ(button_press_at(list, 3, 3), button);
    EXPECT_EQ(button->current_frame, 1);
    EXPECT_EQ(button->dirty, 1);
    button->dirty = 0;
    // Released over the same button: 1, and the released frame again.
    EXPECT_EQ(button_release_at(list, button, 4, 4), 1);
    EXPECT_EQ(button->current_frame, 0);
    EXPECT_EQ(button->dirty, 1);
    // Pressed, then released outside: 0, still back to released.
    button_press_at(list, 3, 3);
    EXPECT_EQ(button_release_at(list, button, 60, 60), 0);
    EXPECT_EQ(button->current_frame, 0);
    // An empty area is returned by a press but keeps its frame.
    EXPECT_EQ(button_press_at(list, 31, 1), area);
    EXPECT_EQ(area->current_frame, 0);
    EXPECT_EQ(button_release_at(list, nullptr, 31, 1), 0);
}

TEST_F(SpriteTest, ClippedBlitShowsTheVisiblePartFromTheRightPlace)
{
    write_ramp_bmp("ramp.bmp", 8, 4, 0x100000);
    Sprite* s = sprite_add_bitmap(list, "ramp.bmp", "r", 0, 0, 0, 0);
    fill(0xEEEEEE);
    // 3 columns left of the clip and 1 row above it.
    sprite_blit_clipped(s, 7, 9, 0, Rect{10, 10, 30, 30});
    for (int y = 9; y < 14; ++y)
        for (int x = 6; x < 16; ++x) {
            uint32_t expected = 0xEEEEEE;
            if (x >= 10 && x < 15 && y >= 10 && y < 13)
                expected = 0x100000 + static_cast<uint32_t>(x - 7) + (static_cast<uint32_t>(y - 9) << 8);
            ASSERT_EQ(px(x, y), expected) << x << "," << y;
        }
    // Cut at the right and bottom.
    fill(0);
    sprite_blit_clipped(s, 18, 28, 0, Rect{10, 10, 20, 30});
    EXPECT_EQ(px(18, 28), 0x100000u);
    EXPECT_EQ(px(19, 29), 0x100101u);
    EXPECT_EQ(px(20, 28), 0u);
    EXPECT_EQ(px(18, 30), 0u);
    // Wholly outside, a missing frame, no sprite: nothing.
    fill(0);
    sprite_blit_clipped(s, 30, 10, 0, Rect{10, 10, 30, 30});
    sprite_blit_clipped(s, 2, 10, 0, Rect{10, 10, 30, 30});
    sprite_blit_clipped(s, 12, 12, 1, Rect{10, 10, 30, 30});
    sprite_blit_clipped(s, 12, 12, -1, Rect{10, 10, 30, 30});
    sprite_blit_clipped(nullptr, 12, 12, 0, Rect{10, 10, 30, 30});
    sprite_blit_clipped(s, 2147483647, 2147483647, 0, Rect{10, 10, 30, 30});
    sprite_blit_clipped(s, -2147483647, -2147483647, 0, Rect{-2147483647 - 1, -2147483647 - 1, 30, 30});
    for (uint32_t p : display.frame_buffer.pixels)
        ASSERT_EQ(p, 0u);
}

TEST_F(SpriteTest, UnclippedBlitDrawsOnlyWhatFitsWholly)
{
    write_ramp_bmp("ramp.bmp", 8, 4, 0x100000);
    Sprite* s = sprite_add_bitmap(list, "ramp.bmp", "r", 0, 0, 0, 0);
    sprite_blit(s, 60, 0, 0);  // would reach column 67 of 64
    for (uint32_t p : display.frame_buffer.pixels)
        ASSERT_EQ(p, 0u);
    sprite_blit(s, 56, 44, 0);
    EXPECT_EQ(px(56, 44), 0x100000u);
    EXPECT_EQ(px(63, 47), 0x100307u);
    EXPECT_EQ(fatal_message_of([] { sprite_blit(nullptr, 0, 0, 0); }), "Trying to blit NULL sprite! [none]");
}

TEST_F(SpriteTest, ProgressBarAt128ShowsHalfTheFullBar)
{
    // 200 x 2: the empty bar (row 0) above the full bar (row 1).
    std::vector<uint32_t> pixels(400);
    for (int c = 0; c < 200; ++c) {
        pixels[c] = 0x000011;
        pixels[200 + c] = 0x002200;
    }
    write_bmp("bar.bmp", 200, 2, pixels);
    display_set_mode(220, 4, 0);
    display.screen_rect = Rect{0, 0, 220, 4};
    Sprite* bar = sprite_add_progress_bar(list, "bar.bmp", "page", 0, 0, 0, 0);
    struct Case {
        int progress;
        int full_columns;
    } cases[] = {{128, 100}, {0, 0}, {256, 200}, {1, 0}, {2, 1}, {255, 199}, {257, 0}, {-1, 0}};
    for (const Case& c : cases) {
        fill(0);
        bar->progress = c.progress;
        bar->dirty = 1;
        sprite_list_redraw(list);
        EXPECT_EQ(bar->dirty, 0);
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(px(x, 0), x < c.full_columns ? 0x002200u : 0x000011u) << c.progress << " at " << x;
        EXPECT_EQ(px(200, 0), 0u);
    }
}

TEST_F(SpriteTest, RedrawDrawsDirtySpritesInOrderBelowGroup256)
{
    write_solid_bmp("red.bmp", 4, 4, 0x110000);
    write_solid_bmp("blue.bmp", 4, 4, 0x000011);
    write_solid_bmp("button.bmp", 4, 8, 0x001100);
    Sprite* under = sprite_add_bitmap(list, "red.bmp", "under", 0, 0, 0, 0);
    Sprite* over = sprite_add_bitmap(list, "blue.bmp", "over", 2, 0, 0, 0);
    Sprite* hidden = sprite_add_bitmap(list, "blue.bmp", "hidden", 10, 10, 0, 257);
    sprite_add_empty(list, "area", 20, 20, 5, 5);
    sprite_list_redraw(list);
    EXPECT_EQ(px(1, 0), 0x110000u);
    EXPECT_EQ(px(2, 0), 0x000011u);  // the later sprite is on top
    EXPECT_EQ(px(10, 10), 0u);
    EXPECT_EQ(under->dirty, 0);
    EXPECT_EQ(over->dirty, 0);
    EXPECT_EQ(hidden->dirty, 1);  // never drawn, never cleared
    // Only dirty sprites are drawn again.
    under->dirty = 1;
    sprite_list_redraw(list);
    EXPECT_EQ(px(2, 0), 0x110000u);
    sprite_list_redraw(nullptr);

    // A pressed button draws its second frame.
    write_ramp_bmp("button.bmp", 2, 4, 0x300000);
    Sprite* button = sprite_add_button(list, "button.bmp", "b", 30, 30, 0, 0);
    button->current_frame = 1;
    sprite_list_redraw(list);
    EXPECT_EQ(px(30, 30), 0x300200u);
}

TEST_F(SpriteTest, RedrawClipsToTheFirstScreenRectAfterAModeChange)
{
    write_solid_bmp("sq.bmp", 8, 8, 0x222222);
    display_set_mode(100, 100, 0);
    Sprite* s = sprite_add_bitmap(list, "sq.bmp", "sq", 60, 10, 0, 0);
    sprite_list_redraw(list);
    EXPECT_EQ(px(63, 10), 0x222222u);
    EXPECT_EQ(px(64, 10), 0u);  // beyond the first screen's right edge
    // After a change to a smaller screen, a frame beyond it is not drawn at all.
    display_set_mode(62, 48, 0);
    s->dirty = 1;
    sprite_list_redraw(list);
    for (uint32_t p : display.frame_buffer.pixels)
        ASSERT_EQ(p, 0u);
}

TEST_F(SpriteTest, KeyedSpriteLeavesBlackTransparent)
{
    std::vector<uint32_t> pixels{0x000000, 0xFFFFFF, 0x030303, 0x102030};
    write_bmp("keyed.bmp", 4, 1, pixels);
    Sprite* s = sprite_add_bitmap(list, "keyed.bmp", "k", 0, 0, 1, 0);
    fill(0x445566);
    sprite_list_redraw(list);
    EXPECT_EQ(px(0, 0), 0x445566u);
    EXPECT_EQ(px(1, 0), 0xFFFFFFu);
    EXPECT_EQ(px(2, 0), 0x445566u);
    EXPECT_EQ(px(3, 0), 0x102030u);
    s->keyed = 0;
    s->dirty = 1;
    sprite_list_redraw(list);
    EXPECT_EQ(px(0, 0), 0u);
}

TEST_F(SpriteTest, DrawLineAtTheClipEdges)
{
    write_ramp_bmp("linia.bmp", 20, 1, 0x400000);
    Sprite* line = sprite_add_bitmap(list, "linia.bmp", "linia.jpg", 1000, 0, 0, 255);
    struct Case {
        int x_from, x_to, y;
        int drawn_columns;  // 0: nothing
    } cases[] = {
        {5, 15, 10, 10},  // inside
        {5, 15, 9, 0},    // one row above the clip
        {5, 15, 30, 10},  // the last row of the clip
        {5, 15, 31, 0},   // the clip's bottom edge is exclusive
        {5, 40, 12, 20},  // longer than the picture: its width
        {0, 10, 12, 10},  // left of the clip's left: the left of clip plays no part
        {7, 7, 12, 0},    // zero length
    };
    const Rect clip{3, 10, 50, 31};
    for (const Case& c : cases) {
        fill(0);
        draw_line(line, c.x_from, c.x_to, c.y, clip);
        for (int x = 0; x < 64; ++x) {
            uint32_t expected = x >= c.x_from && x < c.x_from + c.drawn_columns
                                    ? 0x400000u + static_cast<uint32_t>(x - c.x_from)
                                    : 0u;
            if (c.y >= 0 && c.y < 48) {
                ASSERT_EQ(px(x, c.y), expected) << c.x_from << ".." << c.x_to << " y " << c.y << " x " << x;
            }
        }
    }
    fill(0);
    draw_line(nullptr, 0, 10, 12, clip);  // no line picture: nothing
    for (uint32_t p : display.frame_buffer.pixels)
        ASSERT_EQ(p, 0u);
}

TEST_F(SpriteTest, DestroyReleasesASharedSurfaceOnceAndTellsTheHook)
{
    write_solid_bmp("tlo.bmp", 8, 8, 0x505050);
    Sprite* background = sprite_add_bitmap(list, "tlo.bmp", "tlo0", 0, 0, 0, 0);
    Sprite* back = sprite_add_empty(list, "back", 1, 1, 4, 4);
    back->surface = background->surface;
    back->kind = SPRITE_BITMAP;
    sprite_add_bitmap(list, "tlo.bmp", "linia.jpg", 0, 0, 0, 0);
    static SpriteList* seen = nullptr;
    sprite_list_destroy_hook = [](SpriteList* l) { seen = l; };
    SpriteList* doomed = list;
    sprite_list_destroy(list);  // AddressSanitizer catches a second release
    list = nullptr;
    sprite_list_destroy_hook = nullptr;
    EXPECT_EQ(seen, doomed);
    sprite_list_destroy(nullptr);
}

TEST_F(SpriteTest, FindsWithoutAListAreFatal)
{
    EXPECT_EQ(fatal_message_of([] { sprite_find_by_name(nullptr, "x"); }),
              "Sprite list not initialized! [find by name]");
    EXPECT_EQ(fatal_message_of([] { sprite_find_at(nullptr, 0, 0, 3); }),
              "Sprite list not initialized! [find by point and type]");
}

}  // namespace

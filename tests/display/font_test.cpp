// Bitmap fonts: the glyph table, the column scan, widths, drawing, the
// regular font, and tinting (kept from the glyph mask, so colours never
// wear off).
#include <string>

#include "display/font.h"
#include "display_fixtures.h"

namespace {

// A font picture of `widths.size()` glyphs, each `widths[i]` columns wide,
// with one black column before each glyph and after the last. The glyphs
// are 3 rows high: rows 0 and 2 white, row 1 white only in even columns, so
// a drawn glyph shows its shape. Returns the first column of each glyph.
std::vector<int> write_font_bmp(const std::string& path, const std::vector<int>& widths, uint32_t ink = 0xFFFFFF)
{
    std::vector<int> starts;
    int width = 1;
    for (int w : widths) {
        starts.push_back(width);
        width += w + 1;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * 3, 0);
    for (size_t g = 0; g < widths.size(); ++g)
        for (int c = starts[g]; c < starts[g] + widths[g]; ++c) {
            pixels[c] = ink;
            pixels[2 * width + c] = ink;
            if (c % 2 == 0)
                pixels[width + c] = ink;
        }
    write_bmp(path, width, 3, pixels);
    return starts;
}

// Twelve glyphs: the digits 0-9 and the letters a (5 wide) and b (6 wide).
std::vector<int> twelve_widths() { return {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 5, 6}; }

class FontTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        list = sprite_list_create();
        pen_colour = 0;
    }
    void TearDown() override
    {
        sprite_list_destroy(list);
        DisplayTest::TearDown();
    }
    // The glyph's picture drawn at (x, y) in colour `ink` over `paper`.
    void expect_glyph(int x, int y, int width, uint32_t ink, const char* what)
    {
        for (int c = 0; c < width; ++c) {
            EXPECT_EQ(px(x + c, y), ink) << what << " column " << c;
            EXPECT_EQ(px(x + c, y + 2), ink) << what << " column " << c;
        }
    }
    SpriteList* list = nullptr;
};

TEST(GlyphTable, MatchesTheListedGlyphOrder)
{
    uint8_t expected[256];
    std::fill(expected, expected + 256, 255);
    int g = 0;
    for (int c = '0'; c <= '9'; ++c)
        expected[c] = static_cast<uint8_t>(g++);
    for (int c = 'a'; c <= 'z'; ++c)
        expected[c] = static_cast<uint8_t>(g++);
    for (int c : {'~', '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '-', '+', '\\', '='})
        expected[c] = static_cast<uint8_t>(g++);
    expected[static_cast<int>('"')] = static_cast<uint8_t>(g);
    expected[static_cast<int>('\'')] = static_cast<uint8_t>(g++);
    for (int c : {',', '.'})
        expected[c] = static_cast<uint8_t>(g++);
    for (int c = 'A'; c <= 'Z'; ++c)
        expected[c] = static_cast<uint8_t>(g++);
    for (int c : {int{':'}, int{';'}, int{'['}, int{']'}, 0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0xBF, 0x9F, 0xA5, 0xC6, 0xCA, 0xA3,
                  0xD1, 0xD3, 0x8C, 0xAF, 0x8F, int{'/'}, int{'?'}, int{'<'}, int{'>'}})
        expected[c] = static_cast<uint8_t>(g++);
    EXPECT_EQ(g, 106);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(glyph_table[c], expected[c]) << "code " << c;
    EXPECT_EQ(glyph_table[0xB9], 84);
    EXPECT_EQ(glyph_table[0xA5], 93);
}

TEST_F(FontTest, ColumnScanFindsGlyphsAndTheirWidths)
{
    std::vector<int> starts = write_font_bmp("font1.bmp", twelve_widths());
    Sprite* font = font_add(list, "font1.bmp", "font1.bmp");
    EXPECT_STREQ(font->name, "font1.bmp");
    EXPECT_EQ(font->kind, SPRITE_FONT);
    EXPECT_EQ(font->frame_count, 12);
    for (int g = 0; g < 12; ++g) {
        EXPECT_EQ(font->frame_x[g], starts[g]) << g;
        EXPECT_EQ(font->frame_y[g], 0) << g;
        EXPECT_EQ(font->frame_w[g], twelve_widths()[g]) << g;
        EXPECT_EQ(font->frame_h[g], 3) << g;
    }
    EXPECT_EQ(font->space_width, 5);  // 30 / 12 = 2, at least 5
    EXPECT_EQ(font->group, 255);
    EXPECT_EQ(font->dirty, 0);
    EXPECT_EQ(font->keyed, 1);
    EXPECT_EQ(font->tint, 0);
    EXPECT_EQ(font->x, 0);
    EXPECT_EQ(font->y, 0);
}

TEST_F(FontTest, SpaceWidthIsTheMeanGlyphWidth)
{
    write_font_bmp("wide.bmp", {6, 8, 9});
    EXPECT_EQ(font_add(list, "wide.bmp", "wide")->space_width, 7);  // 23 / 3
}

TEST_F(FontTest, GlyphOpenAtTheRightEdgeIsNeverEnded)
{
    std::vector<uint32_t> pixels{0, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF};
    write_bmp("open.bmp", 6, 1, pixels);
    Sprite* font = font_add(list, "open.bmp", "open");
    EXPECT_EQ(font->frame_count, 2);
    EXPECT_EQ(font->frame_x[1], 4);
    EXPECT_EQ(font->frame_w[1], 0);
    EXPECT_EQ(font->frame_h[1], 0);
    EXPECT_EQ(font->space_width, 5);  // 2 / 2 = 1, at least 5
}

TEST_F(FontTest, InkIsAPixelAboveE0E0E0)
{
    struct Case {
        uint32_t colour;
        bool ink;
    } cases[] = {
        {0xFFFFFF, true},  {0xE0E0E1, true},  {0xE0E100, true},  {0xE10000, true},
        {0xE0E0E0, false}, {0xDFFFFF, false}, {0x808080, false}, {0x000000, false},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels{0, c.colour, 0};
        write_bmp("ink.bmp", 3, 1, pixels);
        std::string message = fatal_message_of([&] { font_add(list, "ink.bmp", "ink"); });
        if (c.ink)
            EXPECT_EQ(message, "") << std::hex << c.colour;
        else
            EXPECT_EQ(message, "Trying to load empty bitmap [ink.bmp] as a font!") << std::hex << c.colour;
    }
}

TEST_F(FontTest, MissingPictureIsFatal)
{
    EXPECT_EQ(fatal_message_of([&] { font_add(list, "nofont.bmp", "nofont.bmp"); }),
              "Error while loading font bitmap - [nofont.bmp] - probably file not found");
    EXPECT_EQ(fatal_message_of([&] { font_add_regular(list, "nodos.bmp", "nodos.bmp"); }),
              "Error while loading bitmap - [nodos.bmp] - probably file not found");
}

TEST_F(FontTest, MoreThan256GlyphsKeepTheFirst256)
{
    write_font_bmp("many.bmp", std::vector<int>(300, 1));
    Sprite* font = font_add(list, "many.bmp", "many");
    EXPECT_EQ(font->frame_count, 256);
    EXPECT_EQ(font->frame_x[255], 1 + 255 * 2);
}

TEST_F(FontTest, FullFontOf256GlyphsStillDrawsNothingForCharactersWithoutGlyph)
{
    // Glyph 255 exists in such a font, but 255 in the table means "no glyph".
    std::vector<int> widths(256, 1);
    widths[255] = 3;
    write_font_bmp("full.bmp", widths);
    Sprite* font = font_add(list, "full.bmp", "full");
    ASSERT_EQ(font->frame_count, 256);
    fill(0);
    text_draw(font, "0 0", 0, 0, 0xFFFFFF, display.screen_rect);
    // 0 at 0 (1 wide), pen 2, a space of space_width, the second 0 after it
    const int space = font->space_width;
    EXPECT_EQ(px(0, 0), 0xFFFFFFu);
    for (int x = 1; x < 2 + space; ++x)
        EXPECT_EQ(px(x, 0), 0u) << x;
    EXPECT_EQ(px(2 + space, 0), 0xFFFFFFu);
    EXPECT_EQ(text_width(font, "0 0"), 2 + space + 2);
}

TEST_F(FontTest, WidthAndDrawingOfAb)
{
    std::vector<int> starts = write_font_bmp("font1.bmp", twelve_widths());
    Sprite* font = font_add(list, "font1.bmp", "font1.bmp");
    EXPECT_EQ(text_width(font, "ab"), 13);
    fill(0x000040);
    // "ab0": a at 2, b at 2 + 6, 0 at 2 + 6 + 7
    text_draw(font, "ab0", 2, 5, 0xFFFFFF, display.screen_rect);
    expect_glyph(2, 5, 5, 0xFFFFFF, "a");
    EXPECT_EQ(px(7, 5), 0x000040u);  // the gap after a
    expect_glyph(8, 5, 6, 0xFFFFFF, "b");
    EXPECT_EQ(px(14, 5), 0x000040u);
    expect_glyph(15, 5, 1, 0xFFFFFF, "0");
    EXPECT_EQ(px(16, 5), 0x000040u);
    // The middle row is white in the picture's even columns only; its black
    // pixels are transparent.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(px(2 + k, 6), (starts[10] + k) % 2 == 0 ? 0xFFFFFFu : 0x000040u) << k;
    EXPECT_EQ(pen_colour, 0xFFFFFF);
}

TEST_F(FontTest, CharactersWithoutGlyphAdvanceBySpaceWidth)
{
    write_font_bmp("font1.bmp", twelve_widths());
    Sprite* font = font_add(list, "font1.bmp", "font1.bmp");
    for (const char* gap : {" ", "_", "{", "|", "}", "`", "\x7f", "\x80"}) {
        fill(0);
        std::string text = std::string("0") + gap + "0";
        text_draw(font, text.c_str(), 0, 0, 0xFFFFFF, display.screen_rect);
        // 0 at 0 (1 wide), pen 2, gap of 5, second 0 at 7
        EXPECT_EQ(px(0, 0), 0xFFFFFFu) << text;
        for (int x = 1; x < 7; ++x)
            EXPECT_EQ(px(x, 0), 0u) << text << " x " << x;
        EXPECT_EQ(px(7, 0), 0xFFFFFFu) << text;
        EXPECT_EQ(text_width(font, text.c_str()), 2 + 5 + 2) << text;
    }
}

TEST_F(FontTest, GlyphsBeyondTheFontAreDrawnAsSpaceButMeasuredAsOnePixel)
{
    write_font_bmp("font1.bmp", twelve_widths());
    Sprite* font = font_add(list, "font1.bmp", "font1.bmp");
    // z is glyph 35, [ glyph 82, the Polish A with ogonek glyph 93: all
    // below 109 but beyond the 12 glyphs; > is 105.
    for (const char* c : {"z", "[", "\xA5", ">"})
        EXPECT_EQ(text_width(font, c), 1) << c;
    fill(0);
    text_draw(font, "z0", 0, 0, 0xFFFFFF, display.screen_rect);
    EXPECT_EQ(px(5, 0), 0xFFFFFFu);  // after a space_width of 5
    EXPECT_EQ(px(0, 0), 0u);
}

TEST_F(FontTest, TextPartlyOutsideTheClipShowsOnlyTheInsideAndStillAdvances)
{
    write_font_bmp("font1.bmp", twelve_widths());
    Sprite* font = font_add(list, "font1.bmp", "font1.bmp");
    fill(0);
    // "ba" at x 0 with the clip starting at column 8: b (0..5) is hidden, a
    // starts at 7 and shows from column 8.
    text_draw(font, "ba", 0, 0, 0xFFFFFF, Rect{8, 0, 64, 2});
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(px(x, 0), 0u) << x;
    for (int x = 8; x < 12; ++x)
        EXPECT_EQ(px(x, 0), 0xFFFFFFu) << x;
    EXPECT_EQ(px(12, 0), 0u);
    EXPECT_EQ(px(9, 2), 0u);  // row 2 is below the clip
}

TEST_F(FontTest, TintingSequenceWhiteRedBlackRed)
{
    write_font_bmp("font1.bmp", twelve_widths());
    Sprite* font = font_add(list, "font1.bmp", "font1.bmp");
    struct Step {
        int32_t colour;
        bool visible;
    } steps[] = {{0xFFFFFF, true}, {0xFF0000, true}, {0x000000, false}, {0xFF0000, true},
                 {0x00FF00, true}, {0x000000, false}, {0x000000, false}, {0xFFFFFF, true}};
    for (const Step& s : steps) {
        fill(0x000040);
        text_draw(font, "a", 10, 10, s.colour, display.screen_rect);
        for (int c = 0; c < 5; ++c)
            ASSERT_EQ(px(10 + c, 10), s.visible ? static_cast<uint32_t>(s.colour) : 0x000040u)
                << std::hex << s.colour << " column " << c;
        EXPECT_EQ(px(15, 10), 0x000040u);
        EXPECT_EQ(font->tint, s.colour);
    }
}

TEST_F(FontTest, NewFontDrawnInBlackShowsItsOwnWhite)
{
    write_font_bmp("font1.bmp", twelve_widths());
    Sprite* font = font_add(list, "font1.bmp", "font1.bmp");
    fill(0x000040);
    text_draw(font, "a", 10, 10, 0, display.screen_rect);
    EXPECT_EQ(px(10, 10), 0xFFFFFFu);
    EXPECT_EQ(font->tint, 0);
}

TEST_F(FontTest, ColouredFontKeepsItsColours)
{
    // A grey pixel anywhere makes the font untintable.
    std::vector<uint32_t> pixels{0, 0xFFFFFF, 0x808080, 0};
    write_bmp("grey.bmp", 4, 1, pixels);
    Sprite* font = font_add(list, "grey.bmp", "grey");
    EXPECT_EQ(font->tint, -1);
    EXPECT_EQ(font->frame_count, 1);
    EXPECT_EQ(font->frame_w[0], 1);  // grey is no ink
    fill(0x000040);
    text_draw(font, "0", 3, 3, 0xFF0000, display.screen_rect);
    EXPECT_EQ(px(3, 3), 0xFFFFFFu);
    EXPECT_EQ(font->tint, -1);
}

TEST_F(FontTest, SpriteTintRecoloursFromTheMask)
{
    write_font_bmp("font1.bmp", {2});
    Sprite* font = font_add(list, "font1.bmp", "font1.bmp");
    sprite_tint(font, 0x00FF00);
    EXPECT_EQ(font->surface->pixels[1], 0x00FF00u);
    EXPECT_EQ(font->surface->pixels[0], 0u);
    sprite_tint(font, 0);
    EXPECT_EQ(font->surface->pixels[1], 0u);
    sprite_tint(font, 0x0000FF);
    EXPECT_EQ(font->surface->pixels[1], 0x0000FFu);
    sprite_tint(nullptr, 1);
}

TEST_F(FontTest, RegularFontIsEightPixelsACharacterInItsOwnColours)
{
    // 6 x 512: glyph c is rows 2c and 2c + 1, coloured by its code.
    std::vector<uint32_t> pixels(6 * 512);
    for (int r = 0; r < 512; ++r)
        for (int c = 0; c < 6; ++c)
            pixels[static_cast<size_t>(r) * 6 + c] = 0x800000u | static_cast<uint32_t>(r / 2) << 8 | static_cast<uint32_t>(c);
    write_bmp("dosfont.bmp", 6, 512, pixels);
    Sprite* font = font_add_regular(list, "dosfont.bmp", "dosfont.bmp");
    EXPECT_EQ(font->kind, SPRITE_REGULAR_FONT);
    EXPECT_EQ(font->frame_count, 256);
    EXPECT_EQ(font->frame_h[0], 16);
    EXPECT_EQ(font->frame_h[1], 2);
    EXPECT_EQ(font->height, 16);
    EXPECT_EQ(font->space_width, 8);
    EXPECT_EQ(font->group, 255);
    EXPECT_EQ(font->dirty, 1);
    EXPECT_EQ(font->keyed, 1);
    EXPECT_EQ(text_width(font, "abc"), 24);
    EXPECT_EQ(text_width(font, ""), 0);
    EXPECT_EQ(text_width(nullptr, "abc"), 0);
    EXPECT_EQ(text_width(font, nullptr), 0);

    fill(0);
    text_draw(font, "ab c", 1, 5, 0x00FF00, display.screen_rect);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(px(1 + c, 5), 0x800000u | 'a' << 8 | static_cast<uint32_t>(c));
        EXPECT_EQ(px(7 + c, 6), 0x800000u | 'b' << 8 | static_cast<uint32_t>(c));
        EXPECT_EQ(px(21 + c, 5), 0x800000u | 'c' << 8 | static_cast<uint32_t>(c));  // after a space of 8
    }
    EXPECT_EQ(px(1, 7), 0u);
}

}  // namespace

// The authors' tools against the reader: what the tools write, the viewer's
// own picture, font and markup code reads back as the tools meant it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/font.h"
#include "display/picture.h"
#include "display/sprite.h"
#include "markup/markup.h"
#include "tools/imagekit.h"
#include "vdisk/vdisk.h"

namespace {

std::string tool(const char* name) { return std::string(ZANTO_BINARY_DIR) + "/" + name; }

int run(const std::string& command) { return std::system((command + " >/dev/null").c_str()); }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override { vdisk_unmount(); }  // every name goes to the real files
};

// Widths 1 to 8 give every row padding from 0 to 3 bytes.
TEST_F(ToolsTest, BmpWriterIsReadBackPixelForPixel) {
    for (int w = 1; w <= 8; w++) {
        Canvas c = canvas_new(w, 3);
        for (size_t i = 0; i < c.pixels.size(); i++) c.pixels[i] = uint32_t(i * 0x1F3D5B + w * 0x0A0B0C) & 0xFFFFFF;
        std::string path = "bmp" + std::to_string(w) + ".bmp";
        ASSERT_TRUE(write_bmp24(path, c));
        auto image = picture_load(path.c_str());
        ASSERT_TRUE(image) << "width " << w;
        EXPECT_EQ(image->width, w);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(image->pixels, c.pixels) << "width " << w;
        std::string bytes = read_file(path);
        size_t row = (size_t(w) * 3 + 3) / 4 * 4;
        EXPECT_EQ(bytes.size(), 54 + row * 3);
    }
}

TEST_F(ToolsTest, JpegWriterGivesTheReaderItsColours) {
    Canvas c = canvas_new(32, 16, 0x3080C0);
    ASSERT_TRUE(write_jpeg("solid.jpg", c, 95));
    auto image = picture_load("solid.jpg");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 32);
    ASSERT_EQ(image->height, 16);
    for (uint32_t p : image->pixels) {
        EXPECT_NEAR(red_of(p), 0x30, 3);
        EXPECT_NEAR(green_of(p), 0x80, 3);
        EXPECT_NEAR(blue_of(p), 0xC0, 3);
    }
}

// The font maker's picture, scanned by the viewer's font code: all 106
// glyphs found (a glyph drawn with a gap would be found twice and shift the
// rest), white on black so that the font can be tinted, and the characters
// where the glyph table expects them.
TEST_F(ToolsTest, ProportionalFontIsFoundGlyphByGlyph) {
    ASSERT_EQ(run(tool("zanto-font") + " proportional DejaVuSans.ttf 13 made-font.bmp"), 0);
    SpriteList* list = sprite_list_create();
    Sprite* font = font_add(list, "made-font.bmp", "made-font.bmp");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->frame_count, 106);
    EXPECT_EQ(font->tint, 0) << "a pixel neither black nor white keeps the font from being tinted";
    for (int g = 0; g < 106; g++) EXPECT_GT(font->frame_w[g], 0) << "glyph " << g;
    // Narrow and wide letters land on narrow and wide glyphs.
    EXPECT_LT(text_width(font, "i"), text_width(font, "m"));
    EXPECT_LT(text_width(font, "l"), text_width(font, "W"));
    EXPECT_LT(text_width(font, "."), text_width(font, "0"));
    // Letters with marks are at least as wide as their plain letters.
    EXPECT_GE(text_width(font, "\xB9"), text_width(font, "a"));  // ą
    EXPECT_GE(text_width(font, "\xAF"), text_width(font, "Z") - 1);  // Ż
    sprite_list_destroy(list);
}

TEST_F(ToolsTest, RegularFontHas256CellsOf16Rows) {
    ASSERT_EQ(run(tool("zanto-font") + " regular DejaVuSansMono.ttf 13 made-dos.bmp --colour FFC860"), 0);
    auto image = picture_load("made-dos.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 256 * 16);
    auto cell_ink = [&](int code) {
        int ink = 0;
        for (int y = code * 16; y < code * 16 + 16; y++)
            for (int x = 0; x < 8; x++) ink += image->pixels[size_t(y) * 8 + x] != 0;
        return ink;
    };
    EXPECT_EQ(cell_ink(' '), 0);
    EXPECT_GT(cell_ink('A'), 0);
    EXPECT_GT(cell_ink(0xB9), 0);  // ą
    EXPECT_EQ(cell_ink(0x0A), 0);  // a control code draws nothing
    bool only_amber = true;
    for (uint32_t p : image->pixels) only_amber = only_amber && (p == 0 || p == 0xFFC860);
    EXPECT_TRUE(only_amber);
}

// The dissolve reveals pixels by blue; equalised, half of them are in by the
// middle threshold, and every pixel is in before the last step.
TEST_F(ToolsTest, PlasmaBlueIsEqualised) {
    ASSERT_EQ(run(tool("zanto-picture") + " plasma made-plasma.jpg"), 0);
    auto image = picture_load("made-plasma.jpg");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 800);
    ASSERT_EQ(image->height, 600);
    std::vector<int> below(257, 0);
    for (uint32_t p : image->pixels) below[blue_of(p) + 1]++;
    for (int t = 1; t <= 256; t++) below[t] += below[t - 1];
    double n = double(image->pixels.size());
    EXPECT_NEAR(below[128] / n, 0.5, 0.05);
    EXPECT_NEAR(below[64] / n, 0.25, 0.05);
    EXPECT_NEAR(below[192] / n, 0.75, 0.05);
}

TEST_F(ToolsTest, ButtonHasTwoFramesThatDiffer) {
    ASSERT_EQ(run(tool("zanto-picture") + " button made-button.bmp go 60 20"), 0);
    auto image = picture_load("made-button.bmp");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 60);
    ASSERT_EQ(image->height, 40);
    std::vector<uint32_t> up(image->pixels.begin(), image->pixels.begin() + 60 * 20);
    std::vector<uint32_t> down(image->pixels.begin() + 60 * 20, image->pixels.end());
    EXPECT_NE(up, down);
}

// An article kept in code page 1250, stored by the recoder in 852 and in
// Mazovia, comes out of the viewer's parser as the same 1250 words.
TEST_F(ToolsTest, RecodedArticlesParseBackToCodePage1250) {
    const std::string words[] = {"Za\xBF\xF3\xB3\xE6", "g\xEA\x9Cl\xB9", "ja\x9F\xF1", "\xAF\xD3\xA3\xC6", "\x8C\x8F\xA5\xCA\xD1\xA3"};
    std::string text;
    for (const std::string& w : words) text += w + " ";
    text += "\n";
    std::ofstream("source.zml", std::ios::binary) << text;
    for (const char* page : {"852", "mazovia"}) {
        std::string out = std::string("recoded-") + page + ".zml";
        ASSERT_EQ(run(tool("zanto-recode") + " 1250 " + page + " source.zml " + out), 0);
        EXPECT_NE(read_file(out), text) << page;
        MarkupFile* f = markup_file_new(out.c_str());
        ASSERT_EQ(markup_parse(f), 1);
        std::vector<std::string> parsed;
        for (MarkupNode* n = f->first; n; n = n->next)
            if (n->type == NODE_TEXT && *n->text) parsed.push_back(n->text);
        EXPECT_EQ(parsed, std::vector<std::string>(std::begin(words), std::end(words))) << page;
        markup_file_free(f);
    }
    EXPECT_NE(run(tool("zanto-recode") + " 1250 852 /no/such/file out.zml"), 0);
}

TEST_F(ToolsTest, ModuleHasTheExtendedModuleLayout) {
    ASSERT_EQ(run(tool("zanto-module") + " evening made.xm"), 0);
    std::string b = read_file("made.xm");
    ASSERT_GT(b.size(), 336u);
    auto u16 = [&b](size_t at) { return int(uint8_t(b[at])) | int(uint8_t(b[at + 1])) << 8; };
    EXPECT_EQ(b.substr(0, 17), "Extended Module: ");
    EXPECT_EQ(uint8_t(b[37]), 0x1A);
    EXPECT_EQ(u16(58), 0x0104);
    EXPECT_EQ(u16(60), 276);           // header size
    EXPECT_EQ(u16(68), 8);             // channels
    EXPECT_EQ(u16(70), 4);             // patterns
    EXPECT_EQ(u16(72), 7);             // instruments
    // The same style makes the same bytes; another style another tune.
    ASSERT_EQ(run(tool("zanto-module") + " evening again.xm"), 0);
    EXPECT_EQ(read_file("again.xm"), b);
    ASSERT_EQ(run(tool("zanto-module") + " snow other.xm"), 0);
    EXPECT_NE(read_file("other.xm"), b);
    EXPECT_NE(run(tool("zanto-module") + " no-such-style x.xm"), 0);
}

}  // namespace

// The authors' tools against the reader: what the tools write, the viewer's
// own picture, font and markup code reads back as the tools meant it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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

// The recoder's exit status, with what it said on standard error. CTest runs
// the cases side by side in one folder: each process keeps its own file.
int recode(const std::string& args, std::string* err = nullptr) {
    const std::string said = "recode-" + std::to_string(getpid()) + ".err";
    int raw = std::system((tool("zanto-recode") + " " + args + " >/dev/null 2>" + said).c_str());
    if (err) *err = read_file(said);
    std::remove(said.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// UTF-8 goes to every code page and comes back as it was.
TEST_F(ToolsTest, RecoderReadsAndWritesUtf8) {
    const std::string utf8 = "<b>Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84</b>\n"
                             "\xC5\x81\xC3\x93" "D\xC5\xB9 \xC4\x84\xC4\x86\xC4\x98\xC5\x83\xC5\x9A\xC5\xBB\n";
    const std::string cp1250 = "<b>Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1</b>\n\xA3\xD3" "D\x8F \xA5\xC6\xCA\xD1\x8C\xAF\n";
    std::ofstream("utf8.zml", std::ios::binary) << utf8;
    ASSERT_EQ(recode("utf8 1250 utf8.zml to1250.zml"), 0);
    EXPECT_EQ(read_file("to1250.zml"), cp1250);
    ASSERT_EQ(recode("1250 utf-8 to1250.zml back.zml"), 0);
    EXPECT_EQ(read_file("back.zml"), utf8);
    for (const char* page : {"852", "mazovia"}) {
        std::string out = std::string("utf8-") + page + ".zml";
        ASSERT_EQ(recode(std::string("utf8 ") + page + " utf8.zml " + out), 0) << page;
        ASSERT_EQ(recode(std::string(page) + " 1250 " + out + " again.zml"), 0) << page;
        EXPECT_EQ(read_file("again.zml"), cp1250) << page;
        ASSERT_EQ(recode(std::string(page) + " utf8 " + out + " again.zml"), 0) << page;
        EXPECT_EQ(read_file("again.zml"), utf8) << page;
    }
    // Characters of code page 1250 that are no Polish letters go to UTF-8 and back.
    std::ofstream("signs.zml", std::ios::binary) << "\x80 \x84\x93\x94 \x96\x97 \xA7\xB0\xE9\xFC";
    ASSERT_EQ(recode("1250 utf8 signs.zml signs-utf8.zml"), 0);
    EXPECT_EQ(read_file("signs-utf8.zml"),
              "\xE2\x82\xAC \xE2\x80\x9E\xE2\x80\x9C\xE2\x80\x9D \xE2\x80\x93\xE2\x80\x94 \xC2\xA7\xC2\xB0\xC3\xA9\xC3\xBC");
    ASSERT_EQ(recode("utf8 1250 signs-utf8.zml signs-back.zml"), 0);
    EXPECT_EQ(read_file("signs-back.zml"), read_file("signs.zml"));
}

// What the target cannot hold stops the recoder at its line and column,
// and nothing is written.
TEST_F(ToolsTest, RecoderRefusesWithThePlace) {
    struct Case {
        const char* what;
        const char* pages;
        std::string bytes;
        std::string said;
    } cases[] = {
        {"no such character in 1250", "utf8 1250", "ab\ncd\xC5\xBC\xE2\x86\x92", "in.txt:2:4: error: code page 1250 has no U+2192"},
        {"not UTF-8", "utf8 1250", "<b>\nZa\xBF\xF3", "in.txt:2:3: error: byte 0xBF is not part of a UTF-8 character"},
        {"unassigned byte of 1250", "1250 utf8", "x\x81", "in.txt:1:2: error: byte 0x81 is no character of code page 1250"},
        {"no Polish letter of 852", "utf8 852", "\xC5\xBC\n\xC3\xA9", "in.txt:2:1: error: only the Polish letters go into code page 852, and U+00E9 (\xC3\xA9) is not one"},
        {"no Polish letter of Mazovia", "mazovia 1250", "ok\n \x80", "in.txt:2:2: error: byte 0x80 is not a Polish letter of code page mazovia"},
    };
    for (const Case& c : cases) {
        std::remove("out.txt");
        std::ofstream("in.txt", std::ios::binary) << c.bytes;
        std::string err;
        EXPECT_EQ(recode(std::string(c.pages) + " in.txt out.txt", &err), 1) << c.what;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
        EXPECT_FALSE(std::ifstream("out.txt").good()) << c.what;
    }
}

// The usage shows the order of the arguments; the input is never written over.
TEST_F(ToolsTest, RecoderUsageAndItsInput) {
    std::string err;
    EXPECT_EQ(recode("", &err), 2);
    EXPECT_NE(err.find("Usage: zanto-recode FROM TO IN OUT"), std::string::npos) << err;
    EXPECT_EQ(recode("utf16 1250 a b", &err), 2);
    std::ofstream("same.zml", std::ios::binary) << "Za\xC5\xBC";
    EXPECT_EQ(recode("utf8 1250 same.zml same.zml", &err), 1);
    EXPECT_NE(err.find("same file"), std::string::npos) << err;
    EXPECT_EQ(recode("utf8 1250 same.zml ./same.zml", &err), 1);
    EXPECT_EQ(read_file("same.zml"), "Za\xC5\xBC");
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

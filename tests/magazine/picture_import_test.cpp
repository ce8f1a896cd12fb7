// Pictures of one's own: zanto-picture import reads PNG, JPEG, BMP and GIF
// and writes what the viewer's own picture code reads back; and the tools'
// argument order, options and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/picture.h"
#include "tests/kit/kit.h"
#include "tests/magazine/author_tools.h"
#include "tools/imagekit.h"
#include "vdisk/vdisk.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

// A 4 x 2 picture of distinct colours, top row first, with alpha: the
// seventh pixel is half covered, the last fully transparent.
const unsigned char RGBA[8][4] = {
    {255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},     {250, 250, 250, 255},
    {10, 20, 30, 255}, {0, 0, 0, 255},    {200, 100, 50, 64},   {90, 90, 90, 0},
};

void write_png(const std::string& path) { ASSERT_TRUE(stbi_write_png(path.c_str(), 4, 2, 4, RGBA, 16)); }

// A 2 x 1 GIF made by hand: a two-colour palette (red, blue) and the
// LZW-coded indices 0 1 (clear code 4, codes 0 and 1, end code 5).
void write_gif(const std::string& path) {
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
                                 255, 0, 0, 0, 0, 255,                      // palette
                                 ',', 0, 0, 0, 0, 2, 0, 1, 0, 0,            // image descriptor
                                 2, 2, 0x44, 0x0A, 0, ';'};                 // min code size 2, data, end
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif), sizeof gif);
}

uint32_t colour(const unsigned char* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// Every test works in a folder of its own: CTest runs them side by side, and
// the names they write (out.bmp, o1.bmp…) would meet in a shared one.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        vdisk_unmount();  // every name goes to the real files
        home = fs::current_path();
        fs::current_path(folder.path);
    }
    void TearDown() override { fs::current_path(home); }
    kit::TempDir folder{"import", fs::temp_directory_path()};
    fs::path home;
};

// Every format in, a BMP out: the viewer reads the pixels exactly.
TEST_F(ImportTest, EveryFormatBecomesTheViewersBmp) {
    write_png("in.png");
    Canvas c = canvas_new(4, 2);
    for (int i = 0; i < 8; i++) c.pixels[size_t(i)] = colour(RGBA[i]);
    ASSERT_TRUE(write_bmp24("in.bmp", c));
    write_gif("in.gif");
    struct Case {
        const char* in;
        std::vector<uint32_t> expected;
    } cases[] = {
        // alpha laid over black: 64/255 of (200, 100, 50), nothing of the last
        {"in.png", {0xFF0000, 0x00FF00, 0x0000FF, 0xFAFAFA, 0x0A141E, 0x000000, 0x32190D, 0x000000}},
        {"in.bmp", c.pixels},
        {"in.gif", {0xFF0000, 0x0000FF}},
    };
    for (const Case& k : cases) {
        std::string out = std::string("out-") + k.in + ".bmp";
        RunResult r = run_program("zanto-picture", {"import", k.in, out});
        ASSERT_EQ(r.status, 0) << k.in << ": " << r.err;
        auto image = picture_load(out.c_str());
        ASSERT_TRUE(image) << k.in;
        EXPECT_EQ(image->pixels, k.expected) << k.in;
    }
}

TEST_F(ImportTest, JpegInAndOut) {
    ASSERT_TRUE(write_jpeg("solid.jpg", canvas_new(40, 30, 0x3080C0), 95));
    RunResult r = run_program("zanto-picture", {"import", "solid.jpg", "solid-out.jpg", "--quality", "95"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto image = picture_load("solid-out.jpg");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 40);
    ASSERT_EQ(image->height, 30);
    for (uint32_t p : image->pixels) {
        EXPECT_NEAR(red_of(p), 0x30, 4);
        EXPECT_NEAR(green_of(p), 0x80, 4);
        EXPECT_NEAR(blue_of(p), 0xC0, 4);
    }
}

// --size scales (0 keeps the proportions), --crop cuts, both in that order.
TEST_F(ImportTest, SizeAndCrop) {
    ASSERT_TRUE(write_bmp24("big.bmp", canvas_new(120, 60, 0x40A060)));
    Canvas marked = canvas_new(6, 4);
    for (int i = 0; i < 24; i++) marked.pixels[size_t(i)] = uint32_t(i * 0x0A0B0C);
    ASSERT_TRUE(write_bmp24("marked.bmp", marked));
    struct Case {
        const char* in;
        std::vector<std::string> options;
        int width, height;
    } cases[] = {
        {"big.bmp", {"--size", "60x30"}, 60, 30},
        {"big.bmp", {"--size", "30x0"}, 30, 15},
        {"big.bmp", {"--size", "0x90"}, 180, 90},
        {"big.bmp", {"--crop", "50x20"}, 50, 20},
        {"big.bmp", {"--size", "0x30", "--crop", "40x30"}, 40, 30},
        {"marked.bmp", {"--crop", "2x2+3+1"}, 2, 2},
        {"marked.bmp", {"--crop", "4x2"}, 4, 2},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {"import", k.in, "cut.bmp"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        RunResult r = run_program("zanto-picture", args);
        ASSERT_EQ(r.status, 0) << k.options[1] << ": " << r.err;
        auto image = picture_load("cut.bmp");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, k.width) << k.options[1];
        EXPECT_EQ(image->height, k.height) << k.options[1];
        if (std::string(k.in) == "big.bmp") {
            for (uint32_t p : image->pixels) ASSERT_EQ(p, 0x40A060u) << "a flat colour stays flat: " << k.options[1];
        }
    }
    // The pieces hold exactly the pixels they were cut from.
    ASSERT_EQ(run_program("zanto-picture", {"import", "marked.bmp", "cut.bmp", "--crop", "2x2+3+1"}).status, 0);
    auto piece = picture_load("cut.bmp");
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->pixels, (std::vector<uint32_t>{marked.pixels[9], marked.pixels[10], marked.pixels[15],
                                                     marked.pixels[16]}));
    ASSERT_EQ(run_program("zanto-picture", {"import", "marked.bmp", "cut.bmp", "--crop", "4x2"}).status, 0);
    piece = picture_load("cut.bmp");
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->pixels, (std::vector<uint32_t>{marked.pixels[7], marked.pixels[8], marked.pixels[9],
                                                     marked.pixels[10], marked.pixels[13], marked.pixels[14],
                                                     marked.pixels[15], marked.pixels[16]}));
}

// For pictures shown keyed: transparent pixels become pure black, opaque
// black is lifted off it so that it stays visible.
TEST_F(ImportTest, KeyedMakesTransparencyBlackAndOnlyThat) {
    write_png("keyed.png");
    RunResult r = run_program("zanto-picture", {"import", "keyed.png", "keyed.bmp", "--keyed"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto image = picture_load("keyed.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFAFAFA, 0x0A141E, 0x040404,
                                                     0x000000, 0x000000}));
}

// Usage errors exit 2, write nothing and say what is wrong.
TEST_F(ImportTest, RefusalsWriteNothing) {
    write_png("keep.png");
    ASSERT_TRUE(write_bmp24("keep.bmp", canvas_new(3, 3, 0x123456)));
    const std::string kept = read_file("keep.bmp");
    struct Case {
        std::vector<std::string> args;
        const char* said;
        const char* not_written;
    } cases[] = {
        {{"button", "exit", "b_exit.bmp"}, "the output comes right after the kind", "exit"},
        {{"import", "keep.bmp", "keep.bmp"}, "is the input", nullptr},
        {{"import", "keep.bmp", "./keep.bmp", "--size", "2x2"}, "is the input", nullptr},
        {{"import", "keep.png", "out.png"}, "must end in .jpg or .bmp", "out.png"},
        {{"import", "keep.png", "o1.bmp", "--size", "x"}, "--size wants WxH", "o1.bmp"},
        {{"import", "keep.png", "o2.bmp", "--crop", "0x3"}, "--crop wants", "o2.bmp"},
        {{"import", "keep.png", "o3.bmp", "--title", "x"}, "takes no option --title", "o3.bmp"},
        {{"cover", "o4.jpg", "--titel", "x"}, "takes no option --titel", "o4.jpg"},
        {{"cover", "o5.jpg", "--title"}, "needs a value", "o5.jpg"},
        {{"no-such-kind", "o6.bmp"}, "unknown kind", "o6.bmp"},
    };
    for (const Case& c : cases) {
        RunResult r = run_program("zanto-picture", c.args);
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: zanto-picture KIND OUT"), std::string::npos) << r.err;
        if (c.not_written) {
            EXPECT_FALSE(fs::exists(c.not_written)) << c.not_written;
        }
    }
    EXPECT_EQ(read_file("keep.bmp"), kept);
    RunResult missing = run_program("zanto-picture", {"import", "no-such.png", "o7.bmp"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such.png"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists("o7.bmp"));
}

// The generators' options: the defaults are the demo's texts (given
// explicitly they make the same bytes), and a text of one's own changes the
// picture.
TEST_F(ImportTest, GeneratorsTakeTextsAsOptions) {
    struct Case {
        std::vector<std::string> plain, explicit_defaults, changed;
    } cases[] = {
        {{"cover", "c0.jpg"},
         {"cover", "c1.jpg", "--title", "ZANTO", "--hint", "click or press Esc to enter"},
         {"cover", "c2.jpg", "--title", "Evening Post", "--line", "One headline"}},
        {{"panel", "p0.jpg"},
         {"panel", "p1.jpg", "--title", "ZANTO", "--scroll", "scroll", "--page", "page"},
         {"panel", "p2.jpg", "--scroll", "", "--page", "", "--footer", "keys"}},
        {{"setup", "s0.jpg"},
         {"setup", "s1.jpg", "--title", "ZANTO"},
         {"setup", "s2.jpg", "--heading", "ustawienia"}},
    };
    for (const Case& c : cases) {
        for (const auto* args : {&c.plain, &c.explicit_defaults, &c.changed}) {
            RunResult r = run_program("zanto-picture", *args);
            ASSERT_EQ(r.status, 0) << (*args)[1] << ": " << r.err;
        }
        EXPECT_EQ(read_file(c.plain[1]), read_file(c.explicit_defaults[1])) << c.plain[0];
        EXPECT_NE(read_file(c.plain[1]), read_file(c.changed[1])) << c.plain[0];
    }
}

// zanto-font shows its argument order and never writes over its font.
TEST_F(ImportTest, FontMakerRefusesToWriteOverItsInput) {
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "copy.ttf", fs::copy_options::overwrite_existing);
    const std::string font = read_file("copy.ttf");
    struct Case {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"proportional", "./copy.ttf", "13", "copy.ttf"}, "OUT must end in .bmp"},
        {{"proportional", "copy.ttf", "13", "font.ttf"}, "OUT must end in .bmp"},
        {{"proportional", "font.bmp", "DejaVuSans.ttf", "13"}, "SIZE"},
    };
    for (const Case& c : cases) {
        RunResult r = run_program("zanto-font", c.args);
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: zanto-font proportional FONT.ttf SIZE OUT.bmp"), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file("copy.ttf"), font);
    fs::copy_file("copy.ttf", "same.bmp", fs::copy_options::overwrite_existing);
    RunResult r = run_program("zanto-font", {"proportional", fs::absolute("same.bmp").string(), "13", "same.bmp"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is the font file read"), std::string::npos) << r.err;
    EXPECT_EQ(read_file("same.bmp"), font);
}

}  // namespace

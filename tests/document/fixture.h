// A small world for the document engine's tests: a frame buffer, a sprite
// list, fonts with known glyph widths and pictures written as BMP files into
// a scratch folder, and helpers that parse, prepare and lay out documents
// written in the test.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "display/display.h"
#include "display/font.h"
#include "display/sprite.h"
#include "document/document.h"
#include "document/engine.h"
#include "markup/markup.h"

namespace doctest {

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 480;

// Writes a 24-bit BMP of w x h whose pixel (x, y) is pixel(x, y) (0xRRGGBB).
void write_bmp(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& pixel);

// A proportional font picture: the 106 glyphs side by side, each `glyph_w`
// columns of solid white and `h` rows, each followed by one black column.
// Measured, each character advances glyph_w + 1; the space advances
// max(5, glyph_w).
void write_font(const std::string& path, int glyph_w, int h);

// A solid picture.
void write_picture(const std::string& path, int w, int h, uint32_t colour);

void write_text(const std::string& path, const std::string& text);

// The engine's state in the tests, made fresh for each test.
extern DocumentView dv;

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The document area; the clip rectangle is one row taller.
    static void set_viewport(int left, int top, int width, int height);
    // A view of the background picture's ("back.bmp") area at (x, y), as
    // screen loading makes the backing sprites.
    static Sprite* backing(const char* name, int x, int y, int w, int h);
    // Another document area, with the background under it ("back") following.
    static void move_viewport(int left, int top, int width, int height);

    // Parses `text` as a document file, prepares it and makes it current.
    MarkupFile* parse(const std::string& text);
    // parse(), then layout_document(dv).
    MarkupFile* lay(const std::string& text);
    // The file is released after the test (parse() keeps what it parses).
    MarkupFile* keep(MarkupFile* file);

    // The n-th text node (0 = first) whose text is `text`, in list order.
    static MarkupNode* word(MarkupFile* file, const char* text, int n = 0);
    // The n-th tag node named `name`.
    static MarkupNode* tag(MarkupFile* file, const char* name, int n = 0);
    static std::vector<MarkupNode*> texts(MarkupFile* file);

    static uint32_t pixel(int x, int y) { return display.frame_buffer.pixels[size_t(y) * SCREEN_W + x]; }
    static void fill(uint32_t colour);
    // Number of pixels of `colour` inside the rectangle.
    static int count(uint32_t colour, int left, int top, int right, int bottom);

    Sprite* font1 = nullptr;  // "font1.bmp": glyphs 4 wide, 8 high; advance 5, space 5
    int file_serial = 0;
    std::vector<MarkupFile*> kept_files;
};

}  // namespace doctest

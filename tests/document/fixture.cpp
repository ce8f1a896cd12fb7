/*
 * Builds the world each document test runs in: a scratch folder of generated BMP fonts and
 * pictures, then a fresh DocumentView, display and sprite list, with font1 loaded and a 400 x 300
 * viewport at (100, 50). SetUp must run before any helper. parse writes each document to a newly
 * numbered file, prepares it and makes it current, and lay also lays it out. TearDown detaches the
 * engine from the screen and destroys the sprite list before freeing the kept files, so nothing
 * still points into them. pixel and count read the frame buffer directly.
 */
#include "fixture.h"
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include "tests/kit/document_area.h"
#include "tests/kit/kit.h"

namespace doctest {

void write_bmp(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
    write_bmp24(path, kit::canvas_of(w, h, pixel));
}

void write_font(const std::string& path, int glyph_w, int h) {
    const int glyphs = 106;
    // Each glyph cell is glyph_w + 1 columns, all white but the last; with glyph_w 4, columns 0..3
    // are white and 4 is black, so the picture is 106 * 5 = 530 wide.
    write_bmp(path, glyphs * (glyph_w + 1), h,
              [&](int x, int) { return x % (glyph_w + 1) < glyph_w ? 0xFFFFFFu : 0u; });
}

void write_picture(const std::string& path, int w, int h, uint32_t colour) {
    write_bmp(path, w, h, [&](int, int) { return colour; });
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

// Every test runs in one scratch folder holding its fonts and pictures,
// made by the first and removed at exit.
std::unique_ptr<kit::TempDir> folder;

void enter_scratch_folder() {
    // The folder and its files are made only once per process; later tests reuse them.
    if (!folder) {
        folder = std::make_unique<kit::TempDir>("zanto-document", std::filesystem::temp_directory_path());
        ASSERT_EQ(chdir(folder->path.c_str()), 0);
        write_font("font1.bmp", 4, 8);
        write_font("big.bmp", 9, 16);
        write_picture("red.bmp", 30, 20, 0xFF0000);
        write_picture("blue.bmp", 40, 10, 0x0000FF);
        write_picture("wide.bmp", 500, 10, 0x00FF00);
        write_picture("tall.bmp", 50, 40, 0x808080);
        write_picture("ptaszek.bmp", 6, 5, 0x00FF00);
        write_picture("linia.bmp", 300, 1, 0xFFFF00);
        write_picture("page.bmp", 10, 20, 0x202020);
        write_picture("back.bmp", SCREEN_W, SCREEN_H, 0x112233);
    }
    // Every call changes into the folder, so relative names such as "font1.bmp" and the parsed
    // document files resolve there.
    ASSERT_EQ(chdir(folder->path.c_str()), 0);
}

}  // namespace

DocumentView dv;

namespace {

// The engine's start state: a fresh view, no hooks, no titles seen.
void reset_view() {
    // Value-initialising the whole view drops any hooks, sprites, viewport and page state left by
    // the previous test.
    dv = DocumentView{};
}

}  // namespace

void DocumentTest::SetUp() {
    enter_scratch_folder();
    reset_view();
    display_reset();
    display_init(SCREEN_W, SCREEN_H, 0);
    dv.screen.sprite_list = sprite_list_create();
    font1 = font_add(dv.screen.sprite_list, "font1.bmp", "font1.bmp");
    set_viewport(100, 50, 400, 300);
}

void DocumentTest::TearDown() {
    document_forget_screen(dv);
    dv.screen.line_sprite = nullptr;
    sprite_list_destroy(dv.screen.sprite_list);  // frees the list too
    dv.screen.sprite_list = nullptr;
    reset_view();
    display_reset();
    // Last: nothing of the engine points into the files any more.
    for (MarkupFile* f : kept_files) markup_file_free(f);
    kept_files.clear();
}

MarkupFile* DocumentTest::keep(MarkupFile* file) {
    kept_files.push_back(file);
    return file;
}

void DocumentTest::set_viewport(int left, int top, int width, int height) {
    kit::set_document_area(dv.screen.viewport, left, top, width, height);
}

Sprite* DocumentTest::backing(const char* name, int x, int y, int w, int h) {
    Sprite* s = sprite_add_bitmap(dv.screen.sprite_list, "back.bmp", name, x, y, 0, 256);
    // The frame is the same rectangle of back.bmp as the place it is drawn at, so drawing it
    // repaints exactly that patch of the background.
    s->frame_x[0] = x;
    s->frame_y[0] = y;
    s->frame_w[0] = w;
    s->frame_h[0] = h;
    return s;
}

void DocumentTest::move_viewport(int left, int top, int width, int height) {
    set_viewport(left, top, width, height);
    dv.screen.back_sprite->x = dv.screen.back_sprite->frame_x[0] = left;
    dv.screen.back_sprite->y = dv.screen.back_sprite->frame_y[0] = top;
    dv.screen.back_sprite->frame_w[0] = width;
    // One row taller than the viewport, matching the clip rectangle, so the extra clip row is
    // erased as well.
    dv.screen.back_sprite->frame_h[0] = height + 1;
}

MarkupFile* DocumentTest::parse(const std::string& text) {
    // file_serial lives in the fixture, so names restart at doc0.zml in each test and stay
    // distinct within one.
    const std::string name = "doc" + std::to_string(file_serial++) + ".zml";
    write_text(name, text);
    MarkupFile* file = keep(markup_file_new(name.c_str()));
    EXPECT_EQ(markup_parse(file), 1);
    prepare_document(dv, file);
    // Cleared after prepare_document so the file counts as never drawn; the first draw_document
    // then sorts it by colour and saves its bottom.
    file->layout_done = 0;
    dv.page.current_document = file;
    return file;
}

MarkupFile* DocumentTest::lay(const std::string& text) {
    MarkupFile* file = parse(text);
    layout_document(dv);
    return file;
}

MarkupNode* DocumentTest::word(MarkupFile* file, const char* text, int n) {
    for (MarkupNode* node = file->first; node; node = node->next)
        if (node->type == NODE_TEXT && std::strcmp(node->text, text) == 0 && n-- == 0) return node;
    // On a miss the test keeps going after a non-fatal failure and the caller gets nullptr.
    ADD_FAILURE() << "no word " << text;
    return nullptr;
}

MarkupNode* DocumentTest::tag(MarkupFile* file, const char* name, int n) {
    for (MarkupNode* node = file->first; node; node = node->next)
        if (node->type == NODE_TAG && std::strcmp(node->text, name) == 0 && n-- == 0) return node;
    ADD_FAILURE() << "no tag " << name;
    return nullptr;
}

std::vector<MarkupNode*> DocumentTest::texts(MarkupFile* file) {
    std::vector<MarkupNode*> out;
    for (MarkupNode* node = file->first; node; node = node->next)
        if (node->type == NODE_TEXT) out.push_back(node);
    return out;
}

void DocumentTest::fill(uint32_t colour) {
    std::fill(display.frame_buffer.pixels.begin(), display.frame_buffer.pixels.end(), colour);
}

// The rectangle is half-open: count(c, 100, 50, 104, 58) checks x 100..103 and y 50..57, 32
// pixels.
int DocumentTest::count(uint32_t colour, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (pixel(x, y) == colour) ++n;
    return n;
}

}  // namespace doctest

// Arbitrary documents parsed, prepared, laid out and drawn on a small fixture
// screen. Nothing may crash, overrun or hang, and the drawing index may not
// change a pixel: at a few scroll positions the document is drawn the fast
// way and the plain way from the same state, and any difference aborts;
// the list the first drawing sorts by colour must be a stable sort of it.
//
// A picture or font file that does not exist ends the program by design (the
// display library's fatal error), so names of IMG and FONT tags that the
// fixture does not have are replaced by ones it has; everything else of the
// input reaches the engine as written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "document/document.h"
#include "common/strings.h"
#include "display/display.h"
#include "display/font.h"
#include "display/sprite.h"
#include "document/document.h"
#include "document/engine.h"
#include "markup/markup.h"
#include "tests/kit/document_area.h"
#include "tests/kit/kit.h"

namespace {

// The engine's state, one for the whole run.
DocumentView dv;

// Fonts (glyph > 0): glyph columns of white with one black column after
// each; pictures: one colour.
void write_bmp(const std::string& path, int w, int h, uint32_t colour, int glyph) {
    write_bmp24(path, kit::canvas_of(w, h, [&](int x, int) {
                    return !glyph ? colour : x % (glyph + 1) < glyph ? 0xFFFFFFu : 0u;
                }));
}

// The fixture's files live in a scratch folder and are named by their full
// paths (the fuzzer keeps its own working folder for its corpus).
std::unique_ptr<kit::TempDir> folder;  // removed at exit
std::string pictures[3];
std::string fonts[2];
std::string document_path;

std::string in_folder(const char* name) { return folder->file(name); }

void set_up() {
    folder = std::make_unique<kit::TempDir>("zanto-document-fuzz", std::filesystem::temp_directory_path());
    pictures[0] = in_folder("pic.bmp");
    pictures[1] = in_folder("wide.bmp");
    pictures[2] = in_folder("tall.bmp");
    fonts[0] = in_folder("font1.bmp");
    fonts[1] = in_folder("big.bmp");
    write_bmp(fonts[0], 106 * 5, 8, 0, 4);
    write_bmp(fonts[1], 106 * 10, 16, 0, 9);
    write_bmp(pictures[0], 30, 20, 0xFF0000, 0);
    write_bmp(pictures[1], 400, 10, 0x00FF00, 0);
    write_bmp(pictures[2], 20, 300, 0x0000FF, 0);
    write_bmp(in_folder("tlo0.bmp"), 320, 240, 0x112233, 0);
    write_bmp(in_folder("ptaszek.bmp"), 6, 5, 0x00FF00, 0);
    write_bmp(in_folder("linia.bmp"), 300, 1, 0xFFFF00, 0);
    document_path = in_folder("doc.zml");

    display_init(320, 240, 0);
    dv.screen.sprite_list = sprite_list_create();
    font_add(dv.screen.sprite_list, fonts[0].c_str(), "font1.bmp");
    // The screen's named areas are sprites without a picture; documents may
    // name them in IMG and FONT.
    sprite_add_empty(dv.screen.sprite_list, "viewport", 20, 30, 260, 180);
    sprite_add_progress_bar(dv.screen.sprite_list, pictures[0].c_str(), "page", 300, 0, 0, 0);
    kit::set_document_area(dv.screen.viewport, 20, 30, 260, 180);
    dv.screen.back_sprite = sprite_add_bitmap(dv.screen.sprite_list, in_folder("tlo0.bmp").c_str(), "back", 20, 30, 0, 256);
    kit::frame_to_document_area(dv.screen.viewport, dv.screen.back_sprite);
    dv.screen.title_rect = Rect{20, 5, 280, 25};
    dv.screen.title_back_sprite = sprite_add_bitmap(dv.screen.sprite_list, in_folder("tlo0.bmp").c_str(), "title", 20, 5, 0, 256);
    dv.screen.title_back_sprite->frame_x[0] = 20;
    dv.screen.title_back_sprite->frame_y[0] = 5;
    dv.screen.title_back_sprite->frame_w[0] = 260;
    dv.screen.title_back_sprite->frame_h[0] = 20;
    dv.screen.tick_sprite = sprite_add_bitmap(dv.screen.sprite_list, in_folder("ptaszek.bmp").c_str(), "ptaszek.bmp", 1000, 0, 1, 255);
    dv.screen.line_sprite = sprite_add_bitmap(dv.screen.sprite_list, in_folder("linia.bmp").c_str(), "linia.bmp", 1000, 0, 0, 255);

    dv.hooks.visited_contains = [](const char* target) { return int(std::strlen(target) % 2); };
    dv.hooks.settings_matching = [](const char* value) { return int(std::strlen(value) % 3); };
}

// Points names the fixture cannot load at files it has.
void keep_to_the_fixture(MarkupFile* file) {
    for (MarkupNode* n = file->first; n; n = n->next) {
        if (n->type != NODE_TAG || !n->text) continue;
        const bool img = std::strcmp(n->text, "IMG") == 0;
        const bool font = std::strcmp(n->text, "FONT") == 0;
        if (!img && !font) continue;
        for (MarkupAttribute* a = n->attributes; a; a = a->next) {
            if (!a->name || std::strcmp(a->name, "NAME") != 0 || !a->value || !a->value[0]) continue;
            const size_t h = std::strlen(a->value);
            if (sprite_find_by_name(dv.screen.sprite_list, a->value)) continue;
            if (img) a->value = const_cast<char*>(pictures[h % 3].c_str());
            if (font && find_substring(".bmp", a->value) != -1) a->value = const_cast<char*>(fonts[h % 2].c_str());
        }
    }
}

// Everything a drawing leaves that a reader or the next drawing could see.
struct Drawn {
    std::vector<uint32_t> pixels;
    int scroll = 0;
    int32_t bar = 0;
    int32_t pen = 0;
};

Drawn draw_way(bool fast, int scroll) {
    // Both drawings start from the same frame buffer and the same font
    // colours (a font keeps the colour it was last drawn in).
    std::fill(display.frame_buffer.pixels.begin(), display.frame_buffer.pixels.end(), 0x445566u);
    for (Sprite* sprite = dv.screen.sprite_list->head; sprite; sprite = sprite->next)
        if (sprite->kind == SPRITE_FONT) sprite_tint(sprite, 0x010101);
    pen_colour = 0x010203;
    Sprite* bar = sprite_find_by_name(dv.screen.sprite_list, "page");
    if (bar) bar->progress = -1;
    document_fast_drawing = fast;
    dv.page.scroll_position = scroll;
    dv.page.redraw_pending = 1;
    dv.page.bar_scroll = -1;
    draw_document(dv);
    document_fast_drawing = true;
    return Drawn{display.frame_buffer.pixels, dv.page.scroll_position, bar ? bar->progress : 0, pen_colour};
}

void compare_ways(int scroll) {
    const Drawn fast = draw_way(true, scroll);
    const Drawn plain = draw_way(false, scroll);
    if (fast.pixels != plain.pixels || fast.scroll != plain.scroll || fast.bar != plain.bar || fast.pen != plain.pen) {
        std::fprintf(stderr, "the fast drawing differs from the plain one at scroll %d\n", scroll);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        set_up();
        ready = true;
    }
    if (size < 2) return 0;
    // The first two bytes choose the scroll position, the mode and whether
    // the document is laid out twice.
    const int scroll = int8_t(data[0]) * 8;
    dv.screen.setup_mode = data[1] & 1;
    std::ofstream(document_path, std::ios::binary).write(reinterpret_cast<const char*>(data + 2), std::streamsize(size - 2));

    MarkupFile* file = markup_file_new(document_path.c_str());
    markup_parse(file);
    keep_to_the_fixture(file);
    prepare_document(dv, file);
    dv.page.current_document = file;
    file->layout_done = 0;
    layout_document(dv);
    // A document brought back from the history before its first drawing is
    // laid out again.
    if (data[1] & 2) layout_document(dv);
    if (dv.page.link_area_count > 0) dv.page.link_areas[size % size_t(dv.page.link_area_count)].selected = 1;
    // The first drawing sorts the list by colour: it must be what a stable
    // sort of it makes.
    std::vector<MarkupNode*> sorted;
    for (MarkupNode* n = file->first; n; n = n->next) sorted.push_back(n);
    std::stable_sort(sorted.begin(), sorted.end(), [](const MarkupNode* a, const MarkupNode* b) {
        return int32_t(a->color) < int32_t(b->color);
    });
    for (int pass = 0; pass < 2; ++pass) {
        dv.page.scroll_position = pass ? scroll : -scroll;
        dv.page.redraw_pending = 1;
        draw_document(dv);
    }
    std::vector<MarkupNode*> drawn;
    for (MarkupNode* n = file->first; n; n = n->next) drawn.push_back(n);
    if (drawn != sorted || (!sorted.empty() && file->last != sorted.back())) {
        std::fprintf(stderr, "the list is not sorted by colour the stable way\n");
        std::abort();
    }
    // Both ways at a few places: the one asked for, the ends, one viewport
    // and one band further down, and the document's bottom.
    const int bottom = dv.page.document_bottom;
    for (int at : {scroll, 0, bottom - dv.screen.viewport.bottom, scroll + dv.screen.viewport.height,
                   scroll + (1 << DRAW_BAND_SHIFT) - 1, bottom / 2})
        compare_ways(at);

    // The document goes; nothing may keep pointing into it.
    dv.page.current_document = nullptr;
    dv.page.link_area_count = 0;
    dv.line.last_text_node = nullptr;
    markup_file_free(file);
    return 0;
}

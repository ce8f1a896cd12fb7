// The screen-definition loader on any text, with two small pictures at hand:
// it builds sprites or ends in a fatal error, never crashes. The sprites it
// made are drawn once, so their positions and frames meet the clipping.
#include <cstring>
#include <string>

#include "display/display.h"
#include "display/screen_def.h"
#include "display/sprite.h"
#include "display_fuzz_common.h"
#include "tests/kit/kit.h"

namespace {

void write_pictures()
{
    // 4 x 6 BMP of white and black squares, rows of 12 bytes; the file size
    // and data size fields left 0.
    Canvas squares = kit::canvas_of(4, 6, [](int x, int y) { return (x + (5 - y)) % 2 ? 0xFFFFFFu : 0u; });
    std::string bmp = kit::bmp_bytes(squares, {.file_size = false, .data_size = 0});
    fuzz_write("a.bmp", reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
    fuzz_write("b.bmp", reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_display_setup();
    FuzzFolder in_folder;
    static bool once = (write_pictures(), true);
    (void)once;
    // Names with a slash would reach files outside the working folder
    // (devices among them); the loader takes names as the magazine gives them.
    if (std::memchr(data, '/', size))
        return 0;
    fuzz_write("input.sdl", data, size);
    SpriteList* list = sprite_list_create();
    try {
        screen_definition_load(list, "input.sdl");
        int w = 0, h = 0;
        screen_definition_picture_size("input.sdl", "tlo0", &w, &h);
    } catch (const FuzzFatal&) {
    }
    for (Sprite* s = list->head; s; s = s->next) {
        s->progress = s->x & 511;
        s->current_frame = s->current_frame & 1;
    }
    sprite_list_redraw(list);
    sprite_list_destroy(list);
    return 0;
}

// Loading a screen: the display sized to the screen's background, the
// sprites of its definition file, the viewport and title areas with their
// backing sprites, the fixed sprites every screen needs, the 25 ms timer,
// and the screen's start document.
#include <cstdio>

#include "app/input.h"
#include "app/links.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/window.h"
#include "common/shown.h"
#include "display/display.h"
#include "display/font.h"
#include "display/screen_def.h"
#include "display/sprite.h"
#include "document/document.h"
#include "platform/platform.h"

int display_created = 0;
int screen_width = 0, screen_height = 0;
Viewport viewport;
Sprite* back_sprite = nullptr;
Sprite* title_back_sprite = nullptr;
Rect title_rect;
Sprite* tick_sprite = nullptr;

namespace {

// A screen this viewer can show has these three sprites; without them there
// is no document area to draw into, so the run ends with a message naming
// what is missing.
Sprite* required_sprite(const char* path, const char* name) {
    Sprite* s = sprite_find_by_name(sprite_list, name);
    if (!s) {
        char message[1200];
        std::snprintf(message, sizeof message, "Screen [%s] has no sprite [%s]", path, name);
        fatal_error(message);
    }
    return s;
}

// A Bitmap sprite that shows the background picture's pixels of the area
// (left, top, width, height) at that same place, so drawing it erases the
// area. Made as an Empty sprite first: its width and height keep the values
// given here.
Sprite* backing_sprite(const char* name, Surface* background, int left, int top, int right,
                       int bottom, int width, int height) {
    Sprite* s = sprite_add_empty(sprite_list, name, left, top, right, bottom);
    s->frame_count = 1;
    s->surface = background;
    s->x = left;
    s->y = top;
    s->frame_x[0] = left;
    s->frame_y[0] = top;
    s->frame_w[0] = width;
    s->frame_h[0] = height;
    s->kind = SPRITE_BITMAP;
    return s;
}

}  // namespace

int display_setup(const char* path) {
    if (main_window) platform_window_show(false);
    if (setup_mode) fullscreen = 0;  // the settings screen always runs in a window
    screen_definition_picture_size(path, "tlo0", &screen_width, &screen_height);
    if (!display_created) {
        if (!window_create(screen_width, screen_height, fullscreen)) return 0;
        platform_window_show(true);
        display_init(screen_width, screen_height, fullscreen);
        display_created = 1;
    } else {
        display_set_mode(screen_width, screen_height, fullscreen);
    }
    history_depth = 0;
    return 1;
}

void viewport_setup(const char* path) {
    Sprite* area = required_sprite(path, "viewport");
    viewport.left = area->x;
    viewport.top = area->y;
    viewport.right = area->x + area->width;
    viewport.bottom = area->y + area->height;
    viewport.width = viewport.right - viewport.left;
    viewport.height = viewport.bottom - viewport.top;
    viewport.clip = Rect{viewport.left, viewport.top, viewport.right, viewport.bottom + 1};

    Sprite* background = required_sprite(path, "tlo0");
    back_sprite = backing_sprite("back", background->surface, viewport.clip.left, viewport.clip.top,
                                 viewport.clip.right, viewport.clip.bottom,
                                 viewport.right - viewport.left, viewport.bottom + 1 - viewport.top);

    Sprite* title = required_sprite(path, "title");
    title_rect = Rect{title->x, title->y, title->x + title->width, title->y + title->height};
    title_back_sprite = backing_sprite("title", background->surface, title_rect.left, title_rect.top,
                                       title_rect.right, title_rect.bottom,
                                       title_rect.right - title_rect.left,
                                       title_rect.bottom - title_rect.top);
}

int load_screen(const char* path) {
    if (setup_mode) sound_enabled = 0;
    if (sprite_list) {
        sprite_list_destroy(sprite_list);
        sprite_list = nullptr;
        // Everything prepared for the old screen points into the list that is
        // gone: no history entry, shown document or font may be used again.
        history_forget_documents();
        current_document = nullptr;
        document_forget_screen();
        line_sprite = nullptr;
        link_area_count = 0;
    }
    if (!display_setup(path)) {
        char message[1200];
        std::snprintf(message, sizeof message, "Can't create the window for [%s]", path);
        fatal_error(message);
    }
    sprite_list = sprite_list_create();

    cursor_is_cross = 0;
    platform_set_cursor(Cursor::Arrow);

    bool start_met = false;
    screen_definition_load(sprite_list, path, &start_met);
    if (start_met) {
        history_depth = 0;
        redraw_pending = 1;
    }
    platform_timer_start(25);
    viewport_setup(path);

    // Placed beyond the right edge so the screen's own redraw shows nothing of
    // them; the document drawing puts them where it needs them.
    tick_sprite = sprite_add_bitmap(sprite_list, "ptaszek.bmp", "ptaszek.bmp", 1000, 0, 1, 255);
    line_sprite = sprite_add_bitmap(sprite_list, "linia.jpg", "linia.jpg", 1000, 0, 0, 255);
    font_add_regular(sprite_list, "dosfont.bmp", "dosfont.bmp");

    scroll_position = 0;
    platform_window_show(true);
    history_depth = 0;
    if (first_setup == 1) open_link("setupdef.zml");
    return open_link(start_document);
}

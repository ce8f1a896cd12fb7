// Loading a screen: the display sized to the screen's background, the
// sprites of its definition file, the viewport and title areas with their
// backing sprites, the fixed sprites every screen needs, the 25 ms timer,
// and the screen's start document.
#include <cstdio>

#include "app/desktop.h"
#include "app/input.h"
#include "app/links.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/window.h"
#include "app/viewer.h"
#include "display/display.h"
#include "display/font.h"
#include "display/screen_def.h"
#include "display/sprite.h"
#include "document/document.h"
#include "platform/platform.h"
#include "vdisk/vfile.h"


namespace {

// A screen this viewer can show has these three sprites; without them there
// is no document area to draw into, so the run ends with a message naming
// what is missing.
Sprite* required_sprite(const char* path, const char* name) {
    Sprite* s = sprite_find_by_name(viewer.doc.screen.sprite_list, name);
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
    Sprite* s = sprite_add_empty(viewer.doc.screen.sprite_list, name, left, top, right, bottom);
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
    // A reload of the same screen keeps the window on the desktop.
    if (viewer.main_window && !viewer.reloading) platform_window_show(false);
    if (viewer.doc.screen.setup_mode) viewer.settings.fullscreen = 0;  // the settings screen always runs in a window
    screen_definition_picture_size(path, "tlo0", &viewer.screen_width, &viewer.screen_height);
    if (!viewer.display_created) {
        if (!window_create(viewer.screen_width, viewer.screen_height, viewer.settings.fullscreen)) return 0;
        platform_window_show(true);
        display_init(viewer.screen_width, viewer.screen_height, viewer.settings.fullscreen);
        viewer.display_created = 1;
    } else {
        // Where the reader left the window (the window manager may have
        // moved it too) is kept before the new screen places it.
        desktop_store_window_position();
        display_set_mode(viewer.screen_width, viewer.screen_height, viewer.settings.fullscreen);
    }
    // A window goes back where the reader left it, when that is on a screen.
    desktop_restore_window_position();
    viewer.history.depth = 0;
    return 1;
}

namespace {

// A screen's numbers may be anything a file can hold: an area's edges are
// held within a billion pixels, where every sum made of them stays in range.
int32_t screen_edge(int64_t value) {
    constexpr int64_t limit = 1000000000;
    return int32_t(value > limit ? limit : value < -limit ? -limit : value);
}

}  // namespace

void viewport_setup(const char* path) {
    Screen& screen = viewer.doc.screen;
    Sprite* area = required_sprite(path, "viewport");
    screen.viewport.left = screen_edge(area->x);
    screen.viewport.top = screen_edge(area->y);
    screen.viewport.right = screen_edge(int64_t(area->x) + area->width);
    screen.viewport.bottom = screen_edge(int64_t(area->y) + area->height);
    screen.viewport.width = screen.viewport.right - screen.viewport.left;
    screen.viewport.height = screen.viewport.bottom - screen.viewport.top;
    screen.viewport.clip = Rect{screen.viewport.left, screen.viewport.top, screen.viewport.right, screen.viewport.bottom + 1};

    Sprite* background = required_sprite(path, "tlo0");
    screen.back_sprite = backing_sprite("back", background->surface, screen.viewport.clip.left, screen.viewport.clip.top,
                                 screen.viewport.clip.right, screen.viewport.clip.bottom,
                                 screen.viewport.right - screen.viewport.left, screen.viewport.bottom + 1 - screen.viewport.top);

    Sprite* title = required_sprite(path, "title");
    screen.title_rect = Rect{screen_edge(title->x), screen_edge(title->y), screen_edge(int64_t(title->x) + title->width),
                             screen_edge(int64_t(title->y) + title->height)};
    screen.title_back_sprite = backing_sprite("title", background->surface, screen.title_rect.left, screen.title_rect.top,
                                       screen.title_rect.right, screen.title_rect.bottom,
                                       screen.title_rect.right - screen.title_rect.left,
                                       screen.title_rect.bottom - screen.title_rect.top);
}

int load_screen(const char* path) {
    Page& page = viewer.doc.page;
    viewer.screen_path = path;  // what a reload loads again
    if (viewer.doc.screen.setup_mode) viewer.sound_enabled = 0;
    if (viewer.doc.screen.sprite_list) {
        sprite_list_destroy(viewer.doc.screen.sprite_list);
        viewer.doc.screen.sprite_list = nullptr;
        // Everything prepared for the old screen points into the list that is
        // gone: no history entry, shown document or font may be used again.
        history_forget_documents();
        page.current_document = nullptr;
        document_forget_screen(viewer.doc);
        viewer.doc.screen.line_sprite = nullptr;
        page.link_area_count = 0;
    }
    if (!display_setup(path)) {
        char message[1200];
        std::snprintf(message, sizeof message, "Can't create the window for [%s]", path);
        fatal_error(message);
    }
    viewer.doc.screen.sprite_list = sprite_list_create();

    viewer.input.cursor_is_cross = 0;
    platform_set_cursor(Cursor::Arrow);

    bool start_met = false;
    screen_definition_load(viewer.doc.screen.sprite_list, path, &start_met);
    desktop_set_icon();  // the first screen's background: normally the cover
    if (start_met) {
        viewer.history.depth = 0;
        page.redraw_pending = 1;
    }
    platform_timer_start(25);
    viewport_setup(path);

    // Placed beyond the right edge so the screen's own redraw shows nothing of
    // them; the document drawing puts them where it needs them.
    viewer.doc.screen.tick_sprite = sprite_add_bitmap(viewer.doc.screen.sprite_list, "ptaszek.bmp", "ptaszek.bmp", 1000, 0, 1, 255);
    viewer.doc.screen.line_sprite = sprite_add_bitmap(viewer.doc.screen.sprite_list, "linia.jpg", "linia.jpg", 1000, 0, 0, 255);
    font_add_regular(viewer.doc.screen.sprite_list, "dosfont.bmp", "dosfont.bmp");

    page.scroll_position = 0;
    platform_window_show(true);
    viewer.history.depth = 0;
    if (viewer.first_setup == 1) open_link("setupdef.zml");
    return open_link(start_document);
}

bool screen_exists(const char* name) {
    VFile* file = name ? vfile_open(name, "rb") : nullptr;
    if (!file) return false;
    vfile_close(file);
    return true;
}

int load_setting_screen(const char* setting, const char* path) {
    if (!screen_exists(path)) {
        char message[1400];
        std::snprintf(message, sizeof message,
                      "The setting \"%s\" names the screen [%s], which this magazine does not have. "
                      "Start \"zanto setup\" to choose the screens again.",
                      setting, path ? path : "");
        fatal_error(message);
    }
    return load_screen(path);
}

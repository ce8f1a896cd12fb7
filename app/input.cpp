// Keyboard, mouse, the scroll auto-repeat and the cover dissolve.
//
// The window procedure hands every input message and every 25 ms timer tick
// to the handlers below. They only change state (the scroll position, the
// selected link, the cover stage) and call the link dispatcher or the screen
// loader; all drawing happens later in the main loop, prompted by
// redraw_pending. The one exception is the cover dissolve, which works on the
// frame buffer directly because it is a picture effect, not a document.
#include "app/input.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "app/desktop.h"
#include "app/links.h"
#include "app/live.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "display/display.h"
#include "display/sprite.h"
#include "document/document.h"
#include "platform/platform.h"
#include "search/search_dialog.h"

// ---- Forgetting the sprites of a destroyed list -----------------------------
//
// A press may replace the screen before its release (the cover ends, or the
// link under the pointer loads another screen); the pressed sprite then
// belongs to a list that is gone. The display library calls this hook as a
// list is destroyed, and the pointer is dropped if the sprite was one of its
// members, so the release never touches freed memory. Whatever hook was
// installed before is kept and called too, so other holders of sprite
// pointers can use the same hook.

static void (*previous_destroy_hook)(SpriteList* list) = nullptr;

static void forget_destroyed_sprites(SpriteList* list) {
    InputState& input = viewer.input;
    if (list && input.pressed_sprite) {
        for (Sprite* s = list->head; s; s = s->next) {
            if (s == input.pressed_sprite) {
                input.pressed_sprite = nullptr;
                break;
            }
        }
    }
    if (previous_destroy_hook) previous_destroy_hook(list);
}

static void install_destroy_hook() {
    if (sprite_list_destroy_hook == forget_destroyed_sprites) return;
    previous_destroy_hook = sprite_list_destroy_hook;
    sprite_list_destroy_hook = forget_destroyed_sprites;
}

// Installed before main runs; the hook pointer itself is constant-initialised
// to null, so it is already valid here whatever the order of initialisation.
static const bool destroy_hook_installed = (install_destroy_hook(), true);

void input_install_destroy_hook() { install_destroy_hook(); }

// ---- Link-area queries -------------------------------------------------------

static bool link_index_valid(int index) {
    return index >= 0 && index < viewer.doc.page.link_area_count;
}

int link_visible(int index) {
    if (!link_index_valid(index)) return 0;
    const LinkArea& area = viewer.doc.page.link_areas[index];
    // Areas of a STAY page sit still on the screen and are never "in view"
    // for the keyboard: the selection keys walk only the scrolling text.
    if (area.stay != 0) return 0;
    return area.top >= viewer.doc.screen.viewport.top + viewer.doc.page.scroll_position &&
           area.bottom <= viewer.doc.screen.viewport.bottom + viewer.doc.page.scroll_position;
}

int first_visible_link() {
    for (int i = 0; i < viewer.doc.page.link_area_count; i++)
        if (link_visible(i)) return i;
    return -1;
}

int last_visible_link() {
    for (int i = viewer.doc.page.link_area_count - 1; i >= 0; i--)
        if (link_visible(i)) return i;
    return -1;
}

int link_at(int x, int y) {
    Page& page = viewer.doc.page;
    Screen& screen = viewer.doc.screen;
    // The viewport's own edges count as inside; an area's edges do not.
    if (x < screen.viewport.left || x > screen.viewport.right || y < screen.viewport.top || y > screen.viewport.bottom) return -1;
    for (int i = 0; i < page.link_area_count; i++) {
        const LinkArea& area = page.link_areas[i];
        int ty = area.stay == 1 ? y : y + page.scroll_position;
        if (area.left < x && x < area.right && area.top < ty && ty < area.bottom) return i;
    }
    return -1;
}

void clear_link_selection() {
    Page& page = viewer.doc.page;
    for (int i = 0; i < page.link_area_count; i++) page.link_areas[i].selected = 0;
}

// Moves the keyboard selection to area `index` (-1: none).
static void select_link(int index) {
    Page& page = viewer.doc.page;
    if (link_index_valid(page.selected_link)) page.link_areas[page.selected_link].selected = 0;
    page.selected_link = index;
    if (link_index_valid(index)) page.link_areas[index].selected = 1;
}

// ---- Keys ---------------------------------------------------------------------

static void follow_selected_link() {
    Page& page = viewer.doc.page;
    if (viewer.input.cover_state != 0 || !link_visible(page.selected_link)) return;
    const char* target = page.link_areas[page.selected_link].target;
    std::printf("link! %s\n", target ? target : "");
    std::fflush(stdout);
    // An area without a target has nothing to open (the press on one only
    // redraws); the dispatcher is never handed a null target.
    if (target) open_link(target);
    page.redraw_pending = 1;
    page.selected_link = -1;
}

void input_key(int key) {
    InputState& input = viewer.input;
    switch (key) {
    case KEY_ENTER:
        follow_selected_link();
        break;
    case KEY_ESCAPE:
    // Back as readers know it from elsewhere: Backspace, Alt+Left and the
    // mouse's back button do what Escape does.
    case KEY_BACKSPACE:
    case KEY_ALT | KEY_LEFT:
    case KEY_BROWSER_BACK:
        if (input.cover_active == 1) {
            input.dissolve_threshold = 0;
            input.cover_state = 2;
        }
        history_back();
        viewer.doc.page.redraw_pending = 1;
        break;
    case KEY_PAGEUP:
    case KEY_LEFT: {
        viewer.doc.page.scroll_position = viewer.doc.page.scroll_position < viewer.doc.screen.viewport.height ? 0 : viewer.doc.page.scroll_position - viewer.doc.screen.viewport.height;
        // A selection still in view stays; otherwise the last link in view.
        if (!link_visible(viewer.doc.page.selected_link)) {
            int i = last_visible_link();
            if (i >= 0) select_link(i);
        }
        viewer.doc.page.redraw_pending = 1;
        break;
    }
    case KEY_PAGEDOWN:
    case KEY_RIGHT: {
        viewer.doc.page.scroll_position += viewer.doc.screen.viewport.height;
        if (!link_visible(viewer.doc.page.selected_link)) {
            int i = first_visible_link();
            if (i >= 0) select_link(i);
        }
        viewer.doc.page.redraw_pending = 1;
        break;
    }
    case KEY_END:
        viewer.doc.page.scroll_position = viewer.doc.page.document_bottom - viewer.doc.screen.viewport.bottom;
        select_link(last_visible_link());
        viewer.doc.page.redraw_pending = 1;
        break;
    case KEY_HOME:
        viewer.doc.page.scroll_position = 0;
        select_link(first_visible_link());
        viewer.doc.page.redraw_pending = 1;
        break;
    case KEY_UP:
        if (viewer.doc.page.selected_link - 1 >= 0 && link_visible(viewer.doc.page.selected_link - 1)) {
            viewer.doc.page.selected_link -= 1;
            if (viewer.doc.page.selected_link < viewer.doc.page.link_area_count - 1) viewer.doc.page.link_areas[viewer.doc.page.selected_link + 1].selected = 0;
            viewer.doc.page.link_areas[viewer.doc.page.selected_link].selected = 1;
        } else {
            viewer.doc.page.scroll_position -= 16;
        }
        viewer.doc.page.redraw_pending = 1;
        break;
    case KEY_DOWN: {
        int n = viewer.doc.page.selected_link + 1;
        if (n < viewer.doc.page.link_area_count && link_visible(n)) {
            viewer.doc.page.selected_link = n;
            if (n > 0) viewer.doc.page.link_areas[n - 1].selected = 0;
            viewer.doc.page.link_areas[n].selected = 1;
        } else {
            viewer.doc.page.scroll_position += 16;
        }
        viewer.doc.page.redraw_pending = 1;
        break;
    }
    case 'H':
    case KEY_F1:
        // Also in setup mode: the key always opens the reader's help, while
        // the "help" button of the settings screen opens its own page.
        if (input.cover_state == 0) open_link("help.zml");
        break;
    case 'M':
        if (input.cover_state == 0) open_link("music.zml");
        break;
    case 'Q':
        platform_post_quit();
        break;
    case KEY_F7:
        if (!viewer.doc.screen.setup_mode) search_dialog_open(settings_search_options());
        break;
    case KEY_F5:
        live_reload();
        break;
    case KEY_F11:
    case KEY_ALT | KEY_ENTER:
        desktop_toggle_fullscreen();
        break;
    case KEY_CTRL | 'M':
        desktop_toggle_music_muted();
        break;
    default:
        break;
    }
}

// ---- Wheel ----------------------------------------------------------------------

void input_wheel(int delta) {
    Page& page = viewer.doc.page;
    InputState& input = viewer.input;
    // One fixed step per message, however far the wheel says it turned.
    if (delta < 0) {
        input.scroll_up_held = input.scroll_down_held = 0;
        page.scroll_position += 32;
        page.redraw_pending = 1;
    } else if (delta > 0) {
        input.scroll_up_held = input.scroll_down_held = 0;
        page.scroll_position -= 32;
        page.redraw_pending = 1;
    }
}

// ---- Mouse ------------------------------------------------------------------------

static bool is_move_drag() {
    return viewer.input.pressed_sprite && std::strcmp(viewer.input.pressed_sprite->name, "move") == 0 &&
           platform_window_exists() && !platform_window_fullscreen();
}

// The screen's page bar ("page", a progress bar drawn from its second
// frame), or none.
static Sprite* page_bar() {
    if (!viewer.doc.screen.sprite_list) return nullptr;
    Sprite* bar = sprite_find_by_name(viewer.doc.screen.sprite_list, "page");
    return bar && bar->kind == SPRITE_PROGRESS_BAR && bar->frame_count >= 2 ? bar : nullptr;
}

// The page bar under the point, as it is drawn. The edges count as inside,
// as they do for the screen's buttons, so the bar's last column reaches the
// end of the document.
static Sprite* page_bar_at(int x, int y) {
    Sprite* bar = page_bar();
    if (!bar) return nullptr;
    if (x < bar->x || x > int64_t(bar->x) + bar->frame_w[1] || y < bar->y || y > int64_t(bar->y) + bar->frame_h[1])
        return nullptr;
    return bar;
}

// The reader holds the page bar: the scroll follows the pointer along it.
static void drag_page_bar(int x) {
    Sprite* bar = page_bar();
    if (!bar) {
        viewer.desktop.page_dragging = 0;
        return;
    }
    Page& page = viewer.doc.page;
    if (page.document_bottom <= 0) return;
    page.scroll_position = page_bar_scroll_at(x - bar->x, bar->frame_w[1], page.document_bottom, viewer.doc.screen.viewport.bottom);
    page.redraw_pending = 1;
}

void input_mouse_move(int x, int y) {
    Page& page = viewer.doc.page;
    InputState& input = viewer.input;
    if (input.cover_state > 0) return;
    input.drag_dx += x - input.mouse_x;
    input.drag_dy += y - input.mouse_y;
    input.mouse_x = x;
    input.mouse_y = y;

    // Dragging the "move" sprite carries the window along: it goes as far as
    // the pointer has gone on the desktop since the press. Both positions are
    // the desktop's, so neither the window's own movement (which the window
    // manager carries out later, while pointer steps keep coming) nor the
    // window's scale can make it lag behind or run ahead of the pointer.
    if (is_move_drag()) {
        int px = 0, py = 0, wx = 0, wy = 0;
        platform_global_pointer(&px, &py);
        window_drag_position(viewer.desktop.drag_window_x, viewer.desktop.drag_window_y, viewer.desktop.drag_pointer_x,
                             viewer.desktop.drag_pointer_y, px, py, &wx, &wy);
        platform_window_move(wx, wy);
    }
    if (viewer.desktop.page_dragging) drag_page_bar(x);

    int h = link_at(x, y);
    if (h >= 0) {
        clear_link_selection();
        page.link_areas[h].selected = 1;
        page.selected_link = h;
        page.redraw_pending = 1;
        if (input.cursor_is_cross == 0) {
            platform_set_cursor(Cursor::Cross);
            input.cursor_is_cross = 1;
        }
    } else if (input.cursor_is_cross == 1) {
        // Leaving a link keeps its selection; only the pointer changes.
        platform_set_cursor(Cursor::Arrow);
        input.cursor_is_cross = 0;
    }
}

void input_left_down(int x, int y) {
    Page& page = viewer.doc.page;
    InputState& input = viewer.input;
    if (!input.mouse_captured) {
        platform_capture_mouse(true);
        input.mouse_captured = 1;
    }
    input.mouse_x = x;
    input.mouse_y = y;
    input.drag_dx = input.drag_dy = 0;

    // A click ends the cover: fade out from whatever is on the screen now.
    if (input.cover_state > 0) {
        input.dissolve_threshold = 0;
        input.cover_state = 2;
    }

    // Links act on the press, not on the release.
    int h = link_at(x, y);
    if (h >= 0) {
        if (page.link_areas[h].target) open_link(page.link_areas[h].target);
        page.redraw_pending = 1;
    }

    // The link may have loaded another screen: the press then lands on the
    // new screen's sprites.
    input.pressed_sprite = viewer.doc.screen.sprite_list ? button_press_at(viewer.doc.screen.sprite_list, x, y) : nullptr;
    // A press on the page bar scrolls there at once, and on while held.
    viewer.desktop.page_dragging = 0;
    if (!input.pressed_sprite && input.cover_state == 0 && page_bar_at(x, y)) {
        viewer.desktop.page_dragging = 1;
        drag_page_bar(x);
    }
    if (!input.pressed_sprite) return;
    if (is_move_drag()) {
        platform_window_position(&viewer.desktop.drag_window_x, &viewer.desktop.drag_window_y);
        platform_global_pointer(&viewer.desktop.drag_pointer_x, &viewer.desktop.drag_pointer_y);
    }
    if (std::strcmp(input.pressed_sprite->name, "down") == 0) {
        input.scroll_down_held = 1;
        input.repeat_ticks = 0;
        page.redraw_pending = 1;
    } else if (std::strcmp(input.pressed_sprite->name, "up") == 0) {
        input.scroll_up_held = 1;
        input.repeat_ticks = 0;
        page.redraw_pending = 1;
    }
}

void input_left_up(int x, int y) {
    Page& page = viewer.doc.page;
    InputState& input = viewer.input;
    input.scroll_up_held = input.scroll_down_held = 0;
    input.mouse_x = x;
    input.mouse_y = y;
    input.drag_dx = input.drag_dy = 0;
    viewer.desktop.page_dragging = 0;
    // The window stays where the reader put it, this run and the next.
    if (is_move_drag()) desktop_store_window_position();

    if (viewer.doc.screen.sprite_list && button_release_at(viewer.doc.screen.sprite_list, input.pressed_sprite, x, y) == 1) {
        // The actions below may replace the screen, and with it the pressed
        // sprite; its name is copied before anything runs.
        char name[SPRITE_NAME_SIZE];
        std::memcpy(name, input.pressed_sprite->name, sizeof name);
        name[sizeof name - 1] = 0;
        if (std::strcmp(name, "exit") == 0) {
            platform_post_quit();
        } else if (std::strcmp(name, "menu") == 0) {
            history_home();
            page.redraw_pending = 1;
        } else if (std::strcmp(name, "music") == 0) {
            open_link("music.zml");
            page.redraw_pending = 1;
        } else if (std::strcmp(name, "help") == 0) {
            open_link(viewer.doc.screen.setup_mode ? "setuphelp.zml" : "help.zml");
            page.redraw_pending = 1;
        } else if (std::strcmp(name, "left") == 0) {
            page.scroll_position -= viewer.doc.screen.viewport.height;
            page.redraw_pending = 1;
        } else if (std::strcmp(name, "right") == 0) {
            page.scroll_position += viewer.doc.screen.viewport.height;
            page.redraw_pending = 1;
        }
    }

    if (input.mouse_captured) {
        platform_capture_mouse(false);
        input.mouse_captured = 0;
    }
    input.pressed_sprite = nullptr;
}

void input_right_down(int, int) {
    history_back();
}

// ---- The cover dissolve ---------------------------------------------------------

// Brings in the cover screen's background (`from_background`) or black where
// the plasma's blue is below the current threshold, directly in the frame
// buffer. A surface that cannot be locked skips the step.
static void dissolve_step(bool from_background) {
    Screen& screen = viewer.doc.screen;
    InputState& input = viewer.input;
    if (!input.cover_picture) return;
    Surface* frame = &display.frame_buffer;
    Surface* background = nullptr;
    if (from_background) {
        Sprite* tlo = screen.sprite_list ? sprite_find_by_name(screen.sprite_list, "tlo0") : nullptr;
        if (!tlo || !tlo->surface) return;
        background = tlo->surface;
    }
    uint32_t* frame_pixels = surface_lock(frame);
    if (!frame_pixels) return;
    uint32_t* background_pixels = nullptr;
    if (background) {
        background_pixels = surface_lock(background);
        if (!background_pixels) {
            surface_unlock(frame);
            return;
        }
    }
    if (background)
        cover_dissolve_in(frame_pixels, frame->width, frame->height, background_pixels,
                          background->width, background->height, *input.cover_picture, input.dissolve_threshold);
    else
        cover_dissolve_out(frame_pixels, frame->width, frame->height, *input.cover_picture, input.dissolve_threshold);
    if (background) surface_unlock(background);
    surface_unlock(frame);
}

// The stages are tested in the order 1, 3, 2, 4 within one tick, so the tick
// in which a stage ends also runs the next one.
static void cover_step() {
    InputState& input = viewer.input;
    if (input.cover_active == 0) input.cover_state = 0;

    if (input.cover_state == 1) {  // fading in
        input.cover_active = 1;
        dissolve_step(true);
        input.dissolve_threshold += 4;
        if (input.dissolve_threshold > 256) {
            input.dissolve_threshold = 0;
            input.cover_state = 3;
        }
    }
    if (input.cover_state == 3) {  // holding
        input.dissolve_threshold = 0;
        input.hold_ticks += 1;
        if (input.hold_ticks > 100) {
            input.hold_ticks = 0;
            input.cover_state = 2;
        }
    }
    if (input.cover_state == 2) {  // fading out to black
        dissolve_step(false);
        input.dissolve_threshold += 4;
        if (input.dissolve_threshold > 256) {
            input.dissolve_threshold = 256;
            input.cover_state = 4;
        }
    }
    if (input.cover_state == 4) {  // finishing: the panel screen takes over
        input.cover_picture.reset();
        platform_window_show(false);
        load_setting_screen("panel", viewer.settings.panel_screen);
        platform_window_show(true);
        platform_show_cursor(true);
        input.cover_state = 0;
        input.cover_active = 0;
    }
}

// ---- Timer ------------------------------------------------------------------------

bool input_ticks_wanted() {
    const InputState& input = viewer.input;
    return input.cover_active || input.cover_state != 0 || input.scroll_up_held || input.scroll_down_held;
}

void input_timer_tick() {
    Page& page = viewer.doc.page;
    InputState& input = viewer.input;
    cover_step();

    // "up" and "down" held: one step at the first tick after the press, a
    // pause of five ticks, then a step every tick.
    if (input.repeat_ticks == 0 || input.repeat_ticks > 5) {
        if (input.scroll_up_held) {
            page.scroll_position -= 32;
            page.redraw_pending = 1;
        }
        if (input.scroll_down_held) {
            page.scroll_position += 32;
            page.redraw_pending = 1;
        }
    }
    if (input.repeat_ticks < INT_MAX) input.repeat_ticks += 1;
}

// Keyboard, mouse, the scroll auto-repeat and the cover dissolve. The window
// procedure hands every input message and timer tick to these handlers.
#pragma once
#include <cstdint>
#include "display/sprite.h"
#include "display/picture.h"
#include <memory>

// ---- Link-area queries ---------------------------------------------------------
int link_visible(int index);
int first_visible_link();
int last_visible_link();
int link_at(int x, int y);
void clear_link_selection();

// ---- Handlers (screen pixels) -----------------------------------------------
void input_key(int key);            // a PlatformKey or an upper-case letter/digit
void input_wheel(int delta);
void input_mouse_move(int x, int y);
void input_left_down(int x, int y);
void input_left_up(int x, int y);
void input_right_down(int x, int y);
void input_timer_tick();
// Whether a tick can change anything: the cover running, or "up" or "down"
// held.
bool input_ticks_wanted();

// ---- State (the viewer owns it) ----------------------------------------------
struct InputState {
    int cover_active = 0;                    // the cover is on the screen
    int cover_state = 0;                     // stage of the dissolve
    std::unique_ptr<Image> cover_picture;    // "plazma.jpg", held while the cover runs
    Sprite* pressed_sprite = nullptr;
    int cursor_is_cross = 0;
    int scroll_up_held = 0, scroll_down_held = 0, repeat_ticks = 0;
    int dissolve_threshold = 0;              // blue level below which the dissolve has reached a pixel
    int hold_ticks = 0;                      // ticks spent holding the cover
    int mouse_x = 0, mouse_y = 0;            // last pointer position seen
    int drag_dx = 0, drag_dy = 0;            // pointer movement since the left button went down
    int mouse_captured = 0;                  // we asked the platform for the mouse capture
};

// One pass of the dissolve, in place, over the area the pictures share (each
// keeps its own row length): every pixel of `frame` whose plasma blue (the
// low byte) is below `threshold` takes the background's pixel (fading in)
// or turns black (fading out).
void cover_dissolve_in(uint32_t* frame, int frame_width, int frame_height,
                       const uint32_t* background, int background_width, int background_height,
                       const Image& plasma, int threshold);
void cover_dissolve_out(uint32_t* frame, int frame_width, int frame_height,
                        const Image& plasma, int threshold);

// Makes sure a pressed button of a destroyed sprite list is forgotten.
void input_install_destroy_hook();

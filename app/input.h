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

// ---- State ------------------------------------------------------------------
extern int cover_active;                    // the cover is on the screen
extern int cover_state;                     // stage of the dissolve
extern std::unique_ptr<Image> cover_picture;  // "plazma.jpg", held while the cover runs
extern Sprite* pressed_sprite;
extern int cursor_is_cross;
extern int scroll_up_held, scroll_down_held, repeat_ticks;
extern int dissolve_threshold;              // blue level below which the dissolve has reached a pixel
extern int hold_ticks;                      // ticks spent holding the cover
extern int mouse_x, mouse_y;                // last pointer position seen
extern int drag_dx, drag_dy;                // pointer movement since the left button went down

// One pass of the dissolve, in place, over the area the pictures share (each
// keeps its own row length): every pixel of `frame` whose plasma blue (the
// low byte) is below `threshold` takes the background's pixel (fading in)
// or turns black (fading out).
void cover_dissolve_in(uint32_t* frame, int frame_width, int frame_height,
                       const uint32_t* background, int background_width, int background_height,
                       const Image& plasma, int threshold);
void cover_dissolve_out(uint32_t* frame, int frame_width, int frame_height,
                        const Image& plasma, int threshold);

// Back to the start state (tests), and forgetting sprites of a destroyed list.
void input_reset();

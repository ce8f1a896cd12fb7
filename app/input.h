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

// Back to the start state (tests), and forgetting sprites of a destroyed list.
void input_reset();

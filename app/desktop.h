// What a reader on a desktop expects beyond the magazine's own keys: full
// screen at a key press, the window where it was left, the music silenced
// for a while, a screenshot, the window's icon. None of this changes what
// the magazine's keys, buttons and links do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// The session's part of it (the viewer owns it).
struct DesktopState {
    int music_muted = 0;         // Ctrl+M: for this run only, never stored
    int icon_set = 0;            // the window has the magazine's icon
    // Where the window was last placed or found; the position at the end is
    // stored only when it differs (the reader or the window manager moved it).
    int placed = 0;
    int placed_x = 0, placed_y = 0;
    // The "move" drag: the window and the pointer (desktop pixels) at the press.
    int drag_window_x = 0, drag_window_y = 0;
    int drag_pointer_x = 0, drag_pointer_y = 0;
    int page_dragging = 0;       // the left button went down on the page bar
};

// F11, Alt+Enter: full screen on or off at once, stored in "fullscreen".
// Not on the settings screen, which is always a window.
void desktop_toggle_fullscreen();
// Ctrl+M: the music silenced or let out again.
void desktop_toggle_music_muted();

// F12: the frame as the reader sees it (dialog included), one screen pixel
// per pixel, as PNG in the pictures folder; the path goes to standard error.
// The name is "zanto-YYYYMMDD-HHMMSS.png" (local time), with "-2", "-3"...
// before ".png" when that is taken. Returns the path, "" on failure (said on
// standard error too).
std::string desktop_screenshot();
// The frame as the reader sees it now written to `path`; 1 on success.
int desktop_write_frame(const char* path);
// "zanto-YYYYMMDD-HHMMSS" for the broken-down local time given.
std::string screenshot_stem(int year, int month, int day, int hour, int minute, int second);

// The "move" drag: where the window goes when the pointer has gone from
// (pointer_x0, pointer_y0) at the press to (pointer_x, pointer_y) now, all in
// desktop pixels: exactly as far as the pointer.
void window_drag_position(int window_x0, int window_y0, int pointer_x0, int pointer_y0, int pointer_x, int pointer_y,
                          int* x, int* y);

// "X,Y" of the setting "windowpos" read as two integers; false when it is not so.
bool parse_window_position(const std::string& text, int* x, int* y);
// A window at x, y of width x height counts as on a screen when its middle
// lies on one of `displays`.
bool window_on_a_screen(int x, int y, int width, int height, const std::vector<DisplayBounds>& displays);
// A windowed screen goes where the reader left the window when that is
// still on a screen (else it stays centred).
void desktop_restore_window_position();
// The window's position now stored in "windowpos" when it differs from
// where it was placed (the end of a "move" drag, the end of the run).
void desktop_store_window_position();

// The magazine's icon, `size` x `size`: the middle square of `picture`
// (the first screen's background, normally the cover) scaled down, each
// icon pixel the mean of the picture pixels it covers.
std::vector<uint32_t> icon_from_picture(const uint32_t* picture, int width, int height, int size);
// Gives the window its icon from the current screen's "tlo0", once a run.
void desktop_set_icon();

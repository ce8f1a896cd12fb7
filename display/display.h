// The display: a 32-bit frame buffer in plain memory that each frame is
// composed into, off-screen surfaces in the same format, the fast copy
// between them, presentation through the platform, and the fatal error box.
// Everything but presentation is plain memory (library zanto_display);
// presentation and the box are in zanto_display_output.
#pragma once
#include <cstdint>
#include <vector>

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    int32_t keyed = 0;              // 1: pixels with every channel <= 5 are transparent in keyed copies
    std::vector<uint32_t> pixels;   // 0x00RRGGBB, row stride = width
};

struct Display {
    Surface frame_buffer;   // the frame being composed; persists from frame to frame
    int32_t width = 0;
    int32_t height = 0;
    int32_t fullscreen = 0;
    Rect screen_rect;       // made by display_init; mode changes leave it alone
    int32_t initialised = 0;
};

extern Display display;

// Shows `message` in a box captioned with the library's version banner (on
// standard error when no box can be shown) and ends the program with exit
// status 1.
[[noreturn]] void fatal_error(const char* message);
// When set, fatal_error calls it first with the message. Tests and fuzz
// targets install one that throws, to watch fatal errors without ending the
// process; a hook that returns lets the box and the exit follow.
extern void (*fatal_error_hook)(const char* message);
// How fatal_error shows its message once the hook has had it: by default on
// standard error; display_use_platform makes it the platform's message box
// (the viewer installs that first thing).
extern void (*fatal_error_report)(const char* caption, const char* message);
void display_use_platform();
// The caption of the fatal error box.
extern const char* const display_version_banner;
int display_init(int width, int height, int fullscreen);
// A zeroed frame buffer of width x height; a fatal error without memory.
void display_make_frame_buffer(int width, int height);
// display_set_mode, display_present and display_use_platform live in the
// display's output library (present.cpp), which talks to the platform.
int display_set_mode(int width, int height, int fullscreen);
int display_present();
Surface* surface_create(const uint32_t* pixels, int width, int height, int keyed);
// A surface made of `pixels` themselves (width x height of them), without a
// copy: a decoded picture becomes its sprite's surface, so it never exists
// twice. Pixels of another count are copied into a zeroed surface of the
// size asked, as many as fit.
Surface* surface_adopt(std::vector<uint32_t>&& pixels, int width, int height, int keyed);
void surface_release(Surface* surface);
uint32_t* surface_lock(Surface* surface);
int surface_unlock(Surface* surface);
void frame_blit(int x, int y, Surface* surface, Rect source, int keyed);

// Writes the frame buffer to a PNG file; 1 on success.
int display_screenshot(const char* path);
// Forgets the display (tests).
void display_reset();

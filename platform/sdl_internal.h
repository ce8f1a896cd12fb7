// Shared between the SDL files of the platform layer (video, events, dialog):
// the one window and its renderer, and where the frame lands in the window.
// Nothing outside platform/ includes this header.
#pragma once
#include <SDL.h>

// The main window and its renderer; null before platform_window_create.
SDL_Window* platform_sdl_window();
SDL_Renderer* platform_sdl_renderer();

// Clears the renderer and draws the last frame given to platform_present,
// scaled and letterboxed, without presenting it. Overlays (the search
// dialog) draw over it and then call SDL_RenderPresent themselves.
void platform_draw_frame();

// The rectangle of the renderer's output that the frame covers.
SDL_Rect platform_frame_rect();

// How a frame of frame_width x frame_height reaches a rectangle of
// rect_width x rect_height: first enlarged `factor` times with
// nearest-neighbour (whole pixels, even strokes), the largest factor that
// still fits (at least 1); then, when that is not yet the rectangle's size
// (`remainder`), the rest of the way with linear filtering. At an exact
// multiple nothing is filtered.
struct ScaleSplit {
    int factor = 1;
    bool remainder = false;
};
ScaleSplit platform_scale_split(int frame_width, int frame_height, int rect_width, int rect_height);

// Where platform_global_pointer takes the pointer's desktop position from:
// tests point it at their own function to move a pointer without a mouse;
// null means the system's.
extern void (*platform_global_pointer_source)(int* x, int* y);

// The pointer's desktop position asked of the X server of `window`; false
// when the window is not on X11 (platform_global_pointer then asks SDL).
bool platform_x11_pointer(SDL_Window* window, int* x, int* y);

// The viewer's key (a PlatformKey, an upper-case letter or digit, with the
// modifier bits it gives a meaning to) for an SDL key press; 0 for a key the
// viewer does not use.
int platform_key_from_sdl(int keycode, int scancode, int modifiers);

// Turns a position in window coordinates (SDL's mouse events) into screen
// pixels: the frame's offset is taken off and the result divided by the
// scale (integer in a window, the fitted scale in full screen). Positions
// outside the frame (a captured drag) stay outside: nothing is clamped.
void platform_window_to_screen(int window_x, int window_y, int* screen_x, int* screen_y);

// true after platform_audio_silence_for_exit: the paused output is still
// open, and quitting SDL's audio would wait for its thread to drain.
bool platform_audio_left_for_exit();

// Destroys the window, its renderer and texture (platform_shutdown calls it
// before closing SDL).
void platform_video_shutdown();

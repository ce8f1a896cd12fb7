// The video half of the platform layer: SDL's start and end, the one
// borderless window, presentation of the 32-bit frame buffer through a
// streaming texture, and message boxes.
//
// The frame is uploaded once per present into a texture of the screen's
// size: in a window at an integer scale (the window is that many times the
// screen's size), in full screen at the largest scale that fits the desktop,
// centred with black bars. Whole-number scales are nearest-neighbour. Any
// other size is reached in two steps: the largest whole factor with
// nearest-neighbour into a second texture, then the remainder with linear
// filtering, so every source pixel keeps an even width and only the last
// fraction of a pixel is blended.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/sdl_internal.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

bool platform_boxes_to_stderr = false;

namespace {

struct Video {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0, texture_height = 0;
    SDL_Texture* enlarged = nullptr;          // the frame at the whole factor, drawn on with linear filtering
    int enlarged_width = 0, enlarged_height = 0;
    int screen_width = 0, screen_height = 0;  // the screen the window shows
    int scale = 1;                            // windowed integer scale
    bool fullscreen = false;
};

Video video;

constexpr int SCALE_MAX = 16;

// Says `line` on standard error unless it was the last thing said here: a
// value is read at every screen load, and one warning a run is enough.
void warn_once(const std::string& line)
{
    static std::string last;
    if (line == last)
        return;
    last = line;
    std::fprintf(stderr, "zanto: %s\n", line.c_str());
}

// ZANTO_SCALE=N (1 to 16) forces the windowed scale; anything else is
// ignored, with a warning.
int scale_from_environment()
{
    const char* text = std::getenv("ZANTO_SCALE");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || n < 1 || n > SCALE_MAX || !std::isdigit(static_cast<unsigned char>(*text))) {
        warn_once("ZANTO_SCALE=" + std::string(text) + " is not a whole number from 1 to " +
                  std::to_string(SCALE_MAX) + "; it is ignored");
        return 0;
    }
    return static_cast<int>(n);
}

// The largest integer scale that fits the desktop, used only when the
// desktop is at least twice the screen in both directions (a screen that
// nearly fills the desktop stays at 1).
int window_scale_for(int width, int height)
{
    int desktop_width = 0, desktop_height = 0;
    platform_desktop_size(&desktop_width, &desktop_height);
    if (int forced = scale_from_environment()) {
        // Never a window larger than the desktop: its buttons would be out
        // of reach. The largest scale that fits is taken instead.
        if (width <= 0 || height <= 0 || desktop_width <= 0 || desktop_height <= 0)
            return forced;
        if (width * forced <= desktop_width && height * forced <= desktop_height)
            return forced;
        int fits = std::max(1, std::min(desktop_width / width, desktop_height / height));
        warn_once("ZANTO_SCALE=" + std::to_string(forced) + " makes a " + std::to_string(width * forced) + "x" +
                  std::to_string(height * forced) + " window, larger than the " + std::to_string(desktop_width) +
                  "x" + std::to_string(desktop_height) + " desktop; the scale is " + std::to_string(fits));
        return fits;
    }
    if (width <= 0 || height <= 0)
        return 1;
    if (desktop_width < 2 * width || desktop_height < 2 * height)
        return 1;
    int sx = desktop_width / width, sy = desktop_height / height;
    return sx < sy ? sx : sy;
}

// Centres a window of the given size on the desktop; the halves truncate
// toward zero, so a window larger than the desktop gets a negative position.
void place_centred(int window_width, int window_height)
{
    int desktop_width = 0, desktop_height = 0;
    platform_desktop_size(&desktop_width, &desktop_height);
    SDL_SetWindowPosition(video.window, (desktop_width - window_width) / 2,
                          (desktop_height - window_height) / 2);
}

bool video_driver_is_headless()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return true;
    if (!driver && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return true;
    return false;
}

}  // namespace

// platform_init and platform_shutdown live with the event code; this is
// the video part of the shutdown, run before SDL itself is closed.
void platform_video_shutdown()
{
    if (video.texture)
        SDL_DestroyTexture(video.texture);
    if (video.enlarged)
        SDL_DestroyTexture(video.enlarged);
    if (video.renderer)
        SDL_DestroyRenderer(video.renderer);
    if (video.window)
        SDL_DestroyWindow(video.window);
    video = Video{};
}

SDL_Window* platform_sdl_window() { return video.window; }
SDL_Renderer* platform_sdl_renderer() { return video.renderer; }

bool platform_window_create(int width, int height, bool fullscreen, const char* title)
{
    if (!platform_init())
        return false;
    if (video.window) {
        // One window per run; a second call only resizes it.
        platform_window_set_screen_size(width, height);
        return true;
    }
    video.screen_width = width;
    video.screen_height = height;
    video.fullscreen = fullscreen;
    video.scale = fullscreen ? 1 : window_scale_for(width, height);

    int desktop_width = 0, desktop_height = 0;
    platform_desktop_size(&desktop_width, &desktop_height);
    int window_width = width * video.scale, window_height = height * video.scale;
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN;
    if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_width = desktop_width > 0 ? desktop_width : width;
        window_height = desktop_height > 0 ? desktop_height : height;
    }
    int x = fullscreen ? 0 : (desktop_width - window_width) / 2;
    int y = fullscreen ? 0 : (desktop_height - window_height) / 2;
    video.window = SDL_CreateWindow(title ? title : "", x, y,
                                    window_width > 0 ? window_width : 1,
                                    window_height > 0 ? window_height : 1, flags);
    if (!video.window)
        return false;

    // Present at the display's refresh where the driver offers it; the
    // software renderer (headless runs) simply ignores the request.
    video.renderer = SDL_CreateRenderer(video.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!video.renderer)
        video.renderer = SDL_CreateRenderer(video.window, -1, 0);
    if (!video.renderer)
        video.renderer = SDL_CreateRenderer(video.window, -1, SDL_RENDERER_SOFTWARE);
    if (!video.renderer) {
        SDL_DestroyWindow(video.window);
        video.window = nullptr;
        return false;
    }
    return true;
}

bool platform_window_exists() { return video.window != nullptr; }

void platform_window_show(bool show)
{
    if (!video.window)
        return;
    if (show)
        SDL_ShowWindow(video.window);
    else
        SDL_HideWindow(video.window);
}

void platform_window_set_screen_size(int width, int height)
{
    video.screen_width = width;
    video.screen_height = height;
    if (!video.window || video.fullscreen)
        return;  // in full screen the frame is only scaled anew
    video.scale = window_scale_for(width, height);
    int window_width = width * video.scale, window_height = height * video.scale;
    SDL_SetWindowSize(video.window, window_width > 0 ? window_width : 1,
                      window_height > 0 ? window_height : 1);
    place_centred(window_width, window_height);
}

void platform_window_position(int* x, int* y)
{
    int wx = 0, wy = 0;
    if (video.window)
        SDL_GetWindowPosition(video.window, &wx, &wy);
    if (x)
        *x = wx;
    if (y)
        *y = wy;
}

void platform_window_move(int x, int y)
{
    if (video.window)
        SDL_SetWindowPosition(video.window, x, y);
}

void platform_desktop_size(int* width, int* height)
{
    int w = 0, h = 0;
    if (platform_init()) {
        int index = video.window ? SDL_GetWindowDisplayIndex(video.window) : 0;
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) == 0) {
            w = mode.w;
            h = mode.h;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

int platform_window_scale() { return video.fullscreen ? 1 : video.scale; }

bool platform_window_fullscreen() { return video.fullscreen; }

bool platform_window_enter_fullscreen()
{
    if (!video.window)
        return false;
    if (video.fullscreen)
        return true;
    // The desktop variant: the window takes the desktop's size and mode, so
    // nothing on the desktop is switched. A hidden window (a screen being
    // built) becomes full screen when it is shown again.
    if (SDL_SetWindowFullscreen(video.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return false;
    video.fullscreen = true;
    return true;
}

void platform_window_leave_fullscreen()
{
    if (!video.window || !video.fullscreen)
        return;
    SDL_SetWindowFullscreen(video.window, 0);
    video.fullscreen = false;
    platform_window_set_screen_size(video.screen_width, video.screen_height);
}

SDL_Rect platform_frame_rect()
{
    SDL_Rect rect{0, 0, video.screen_width, video.screen_height};
    if (!video.renderer || video.screen_width <= 0 || video.screen_height <= 0)
        return rect;
    int out_width = 0, out_height = 0;
    if (SDL_GetRendererOutputSize(video.renderer, &out_width, &out_height) != 0)
        return rect;
    if (video.fullscreen) {
        // Fill the desktop as far as the aspect ratio allows.
        double sx = static_cast<double>(out_width) / video.screen_width;
        double sy = static_cast<double>(out_height) / video.screen_height;
        double s = sx < sy ? sx : sy;
        rect.w = static_cast<int>(video.screen_width * s);
        rect.h = static_cast<int>(video.screen_height * s);
    } else {
        rect.w = video.screen_width * video.scale;
        rect.h = video.screen_height * video.scale;
    }
    rect.x = (out_width - rect.w) / 2;
    rect.y = (out_height - rect.h) / 2;
    return rect;
}

void platform_window_to_screen(int window_x, int window_y, int* screen_x, int* screen_y)
{
    SDL_Rect rect = platform_frame_rect();
    double fx = rect.w > 0 ? static_cast<double>(video.screen_width) / rect.w : 1.0;
    double fy = rect.h > 0 ? static_cast<double>(video.screen_height) / rect.h : 1.0;
    if (screen_x)
        *screen_x = static_cast<int>(std::floor((window_x - rect.x) * fx));
    if (screen_y)
        *screen_y = static_cast<int>(std::floor((window_y - rect.y) * fy));
}

ScaleSplit platform_scale_split(int frame_width, int frame_height, int rect_width, int rect_height)
{
    ScaleSplit split;
    if (frame_width <= 0 || frame_height <= 0)
        return split;
    int fx = rect_width / frame_width, fy = rect_height / frame_height;
    int factor = fx < fy ? fx : fy;
    split.factor = factor >= 1 ? factor : 1;
    split.remainder = rect_width != frame_width * split.factor || rect_height != frame_height * split.factor;
    return split;
}

namespace {

// The frame enlarged `factor` times, nearest-neighbour, in a render target
// kept from frame to frame; null when the renderer cannot make one (the
// caller then draws the frame straight, linear filtering only).
SDL_Texture* enlarged_frame(int factor)
{
    int width = video.texture_width * factor, height = video.texture_height * factor;
    if (!video.enlarged || video.enlarged_width != width || video.enlarged_height != height) {
        if (video.enlarged)
            SDL_DestroyTexture(video.enlarged);
        video.enlarged = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_TARGET,
                                           width, height);
        video.enlarged_width = video.enlarged ? width : 0;
        video.enlarged_height = video.enlarged ? height : 0;
        if (!video.enlarged)
            return nullptr;
        SDL_SetTextureScaleMode(video.enlarged, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(video.renderer, video.enlarged) != 0)
        return nullptr;
    SDL_SetTextureScaleMode(video.texture, SDL_ScaleModeNearest);
    SDL_RenderCopy(video.renderer, video.texture, nullptr, nullptr);
    SDL_SetRenderTarget(video.renderer, nullptr);
    return video.enlarged;
}

}  // namespace

void platform_draw_frame()
{
    if (!video.renderer)
        return;
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
    if (!video.texture)
        return;
    SDL_Rect rect = platform_frame_rect();
    ScaleSplit split = platform_scale_split(video.texture_width, video.texture_height, rect.w, rect.h);
    if (!split.remainder) {
        SDL_SetTextureScaleMode(video.texture, SDL_ScaleModeNearest);
        SDL_RenderCopy(video.renderer, video.texture, nullptr, &rect);
        return;
    }
    SDL_Texture* source = split.factor > 1 ? enlarged_frame(split.factor) : nullptr;
    if (!source) {
        source = video.texture;
        SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
    }
    SDL_RenderCopy(video.renderer, source, nullptr, &rect);
}

bool platform_present(const uint32_t* pixels, int width, int height)
{
    if (!video.renderer || !pixels || width <= 0 || height <= 0)
        return false;
    if (!video.texture || video.texture_width != width || video.texture_height != height) {
        if (video.texture)
            SDL_DestroyTexture(video.texture);
        video.texture = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_XRGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!video.texture) {
            video.texture_width = video.texture_height = 0;
            return false;
        }
        SDL_SetTextureScaleMode(video.texture, SDL_ScaleModeNearest);
        video.texture_width = width;
        video.texture_height = height;
    }
    // The frame's 0x00RRGGBB words are exactly XRGB8888: one upload, no conversion.
    if (SDL_UpdateTexture(video.texture, nullptr, pixels, width * 4) != 0)
        return false;
    // The window's screen size follows the frame (the display may be set up
    // before the window learns of a new screen).
    if (video.screen_width <= 0 || video.screen_height <= 0) {
        video.screen_width = width;
        video.screen_height = height;
    }
    platform_draw_frame();
    SDL_RenderPresent(video.renderer);
#ifdef __EMSCRIPTEN__
    // The page notes when the reader first sees the magazine (its start-up
    // benchmark reads it).
    static bool first_frame = true;
    if (first_frame) {
        first_frame = false;
        EM_ASM({ if (Module.zantoFirstFrame) Module.zantoFirstFrame(); });
    }
#endif
    return true;
}

void platform_message_box(const char* caption, const char* text)
{
    if (!caption)
        caption = "";
    if (!text)
        text = "";
#ifdef __EMSCRIPTEN__
    // A page shows the box as a notice over the frame; the reader reads it
    // there while the viewer goes on (or ends, after a fatal one).
    if (!platform_boxes_to_stderr) {
        EM_ASM({ Module.zantoNotice(UTF8ToString($0) + ": " + UTF8ToString($1)); }, caption, text);
        return;
    }
#endif
    if (platform_boxes_to_stderr || video_driver_is_headless()) {
        std::fprintf(stderr, "box: %s: %s\n", caption, text);
        std::fflush(stderr);
        return;
    }
    std::fprintf(stderr, "zanto: %s: %s\n", caption, text);
    std::fflush(stderr);
    platform_message_box_shown(caption, text);
}

bool platform_message_box_shown(const char* caption, const char* text)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption ? caption : "", text ? text : "",
                                    video.window) == 0;
}

void (*platform_global_pointer_source)(int* x, int* y) = nullptr;

void platform_global_pointer(int* x, int* y)
{
    if (platform_global_pointer_source) {
        platform_global_pointer_source(x, y);
        return;
    }
    int gx = 0, gy = 0;
    // SDL's own answer on X11 is refreshed only by raw input events, which
    // not every server sends (synthetic input under Xvfb does not): the X
    // server is asked directly there, SDL everywhere else.
#ifdef __EMSCRIPTEN__
    if (platform_init())
        SDL_GetGlobalMouseState(&gx, &gy);
#else
    if (platform_init() && !platform_x11_pointer(video.window, &gx, &gy))
        SDL_GetGlobalMouseState(&gx, &gy);
#endif
    if (x)
        *x = gx;
    if (y)
        *y = gy;
}

void platform_window_size(int* width, int* height)
{
    int w = 0, h = 0;
    if (video.window)
        SDL_GetWindowSize(video.window, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

std::vector<DisplayBounds> platform_display_bounds()
{
    std::vector<DisplayBounds> displays;
    if (!platform_init())
        return displays;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0)
            displays.push_back(DisplayBounds{r.x, r.y, r.w, r.h});
    }
    return displays;
}

void platform_window_set_icon(const uint32_t* pixels, int size)
{
    if (!video.window || !pixels || size <= 0)
        return;
    // SDL copies the pixels; the surface only lends them for the call.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), size, size, 32, size * 4,
                                                           SDL_PIXELFORMAT_XRGB8888);
    if (!icon)
        return;
    SDL_SetWindowIcon(video.window, icon);
    SDL_FreeSurface(icon);
}

// The display: the frame buffer and the surfaces are plain memory in the
// 0x00RRGGBB format, so composing a frame is nothing but copies between
// arrays of the same format; the platform only ever sees the finished frame.
#include "display/display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#ifndef ZANTO_VERSION
#define ZANTO_VERSION "0"
#endif

Display display;
void (*fatal_error_hook)(const char* message) = nullptr;

namespace {

// Without a window system the message can only go to standard error.
void report_on_stderr(const char* caption, const char* message)
{
    std::fprintf(stderr, "%s: %s\n", caption, message);
}

}  // namespace

void (*fatal_error_report)(const char* caption, const char* message) = report_on_stderr;
const char* const display_version_banner = "zanto display library " ZANTO_VERSION " (" __DATE__ ")";

void fatal_error(const char* message)
{
    if (!message)
        message = "";
    if (fatal_error_hook)
        fatal_error_hook(message);
    fatal_error_report(display_version_banner, message);
    // The message is gone; the program ends. A fatal error is a failure, so
    // the status says so.
    std::fflush(stdout);
    std::exit(1);
}

namespace {

// Makes `surface` a zeroed width x height picture; false when the memory
// cannot be had. Sizes of zero or below give an empty surface.
bool surface_allocate(Surface* surface, int width, int height)
{
    surface->width = width;
    surface->height = height;
    surface->pixels.clear();
    if (width <= 0 || height <= 0)
        return true;
    try {
        surface->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace

void display_make_frame_buffer(int width, int height)
{
    display.frame_buffer.keyed = 0;
    std::vector<uint32_t>().swap(display.frame_buffer.pixels);  // give the old memory back first
    if (!surface_allocate(&display.frame_buffer, width, height))
        fatal_error("Can't create back buffer!");
}

int display_init(int width, int height, int fullscreen)
{
    display.width = width;
    display.height = height;
    display.fullscreen = fullscreen;
    display.screen_rect = Rect{0, 0, width, height};
    // Full screen takes the desktop as it is and scales the frame, so no
    // display mode can be refused.
    display_make_frame_buffer(width, height);
    display.initialised = 1;
    return 1;
}

Surface* surface_create(const uint32_t* pixels, int width, int height, int keyed)
{
    Surface* surface = new (std::nothrow) Surface;
    if (!surface || !surface_allocate(surface, width, height)) {
        delete surface;
        fatal_error("Can't create sprite!");
    }
    surface->keyed = keyed;
    if (pixels && !surface->pixels.empty())
        std::memcpy(surface->pixels.data(), pixels, surface->pixels.size() * sizeof(uint32_t));
    return surface;
}

Surface* surface_adopt(std::vector<uint32_t>&& pixels, int width, int height, int keyed)
{
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) {
        // Another count: a zeroed surface of the size asked, with what fits.
        Surface* surface = surface_create(nullptr, width, height, keyed);
        const size_t n = std::min(pixels.size(), surface->pixels.size());
        if (n > 0)
            std::memcpy(surface->pixels.data(), pixels.data(), n * sizeof(uint32_t));
        return surface;
    }
    Surface* surface = new (std::nothrow) Surface;
    if (!surface)
        fatal_error("Can't create sprite!");
    surface->width = width;
    surface->height = height;
    surface->keyed = keyed;
    surface->pixels = std::move(pixels);
    return surface;
}

void surface_release(Surface* surface)
{
    delete surface;
}

uint32_t* surface_lock(Surface* surface)
{
    if (!surface || surface->pixels.empty())
        return nullptr;
    return surface->pixels.data();
}

int surface_unlock(Surface* surface)
{
    return surface ? 1 : 0;
}

namespace {

// The key range 0x000000 to 0x050505: every channel at most 5. JPEG
// pictures meant to have a black background carry noise in that range.
// Branch-free, so the copy loop vectorises: for each channel c, the low
// seven bits plus 0x7A reach bit 7 exactly when c & 0x7F >= 6, and c's own
// bit 7 covers the rest; no carry crosses into the next channel.
inline bool is_key_colour(uint32_t p)
{
    uint32_t y = ((p & 0x7F7F7Fu) + 0x7A7A7Au) | p;
    return (y & 0x808080u) == 0;
}

}  // namespace

void frame_blit(int x, int y, Surface* surface, Rect source, int keyed)
{
    if (!surface)
        return;
    Surface& frame = display.frame_buffer;
    const int64_t w = static_cast<int64_t>(source.right) - source.left;
    const int64_t h = static_cast<int64_t>(source.bottom) - source.top;
    if (w <= 0 || h <= 0)
        return;
    // The source must lie in the surface, and the destination wholly in
    // the frame buffer: there is no clipping here, a rectangle that does not
    // fit is not copied at all.
    if (source.left < 0 || source.top < 0 || source.right > surface->width ||
        source.bottom > surface->height)
        return;
    if (x < 0 || y < 0 || x + w > frame.width || y + h > frame.height)
        return;

    const size_t src_stride = static_cast<size_t>(surface->width);
    const size_t dst_stride = static_cast<size_t>(frame.width);
    const uint32_t* src = surface->pixels.data() + static_cast<size_t>(source.top) * src_stride + source.left;
    uint32_t* dst = frame.pixels.data() + static_cast<size_t>(y) * dst_stride + x;
    const bool use_key = keyed && surface->keyed;
    for (int64_t row = 0; row < h; ++row, src += src_stride, dst += dst_stride) {
        if (!use_key) {
            std::memcpy(dst, src, static_cast<size_t>(w) * sizeof(uint32_t));
            continue;
        }
        for (int64_t i = 0; i < w; ++i) {
            uint32_t p = src[i];
            dst[i] = is_key_colour(p) ? dst[i] : p;
        }
    }
}

int display_screenshot(const char* path)
{
    const Surface& frame = display.frame_buffer;
    if (!path || frame.pixels.empty())
        return 0;
    std::vector<unsigned char> rgb(frame.pixels.size() * 3);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        uint32_t p = frame.pixels[i];
        rgb[i * 3 + 0] = static_cast<unsigned char>(p >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(p >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(p);
    }
    return stbi_write_png(path, frame.width, frame.height, 3, rgb.data(), frame.width * 3) ? 1 : 0;
}

void display_reset()
{
    display = Display{};
}

// The pixel pass of the cover dissolve, kept apart from the input handlers so
// that the benchmark and the pixel tests can run it on plain buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/input.h"

// The area all the pictures share, or false when there is none (or the
// plasma holds fewer pixels than it claims).
static bool common_area(int* width, int* height, int frame_w, int frame_h, const Image& plasma) {
    *width = std::min(*width, std::min(frame_w, plasma.width));
    *height = std::min(*height, std::min(frame_h, plasma.height));
    if (*width <= 0 || *height <= 0) return false;
    return (size_t)plasma.width * (size_t)plasma.height <= plasma.pixels.size();
}

// Every pixel is read from both sides and blended with a mask, with no branch
// and no conditional load, so the compiler turns each row into vector
// compares and blends.

void cover_dissolve_in(uint32_t* frame, int frame_width, int frame_height,
                       const uint32_t* background, int background_width, int background_height,
                       const Image& plasma, int threshold) {
    // Only the area that all three pictures share is touched, so pictures of
    // other sizes than the screen's never read or write out of bounds.
    int width = background_width, height = background_height;
    if (!frame || !background || !common_area(&width, &height, frame_width, frame_height, plasma)) return;
    const uint32_t limit = threshold < 0 ? 0u : (uint32_t)threshold;
    for (int y = 0; y < height; y++) {
        uint32_t* __restrict out = frame + (size_t)y * frame_width;
        const uint32_t* __restrict in = background + (size_t)y * background_width;
        const uint32_t* __restrict order = plasma.pixels.data() + (size_t)y * plasma.width;
        for (int x = 0; x < width; x++) {
            uint32_t reached = 0u - (uint32_t)((order[x] & 0xFFu) < limit);
            out[x] = (in[x] & reached) | (out[x] & ~reached);
        }
    }
}

void cover_dissolve_out(uint32_t* frame, int frame_width, int frame_height,
                        const Image& plasma, int threshold) {
    int width = frame_width, height = frame_height;
    if (!frame || !common_area(&width, &height, frame_width, frame_height, plasma)) return;
    const uint32_t limit = threshold < 0 ? 0u : (uint32_t)threshold;
    for (int y = 0; y < height; y++) {
        uint32_t* __restrict out = frame + (size_t)y * frame_width;
        const uint32_t* __restrict order = plasma.pixels.data() + (size_t)y * plasma.width;
        for (int x = 0; x < width; x++) {
            uint32_t reached = 0u - (uint32_t)((order[x] & 0xFFu) < limit);
            out[x] &= ~reached;
        }
    }
}

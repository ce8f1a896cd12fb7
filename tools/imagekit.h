// Small picture kit shared by the authors' tools: an RGB canvas, the two
// picture files the reader understands (24-bit BMP and JPEG), and text drawn
// with FreeType for button labels and cover headlines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

Canvas canvas_new(int width, int height, uint32_t colour = 0);
inline uint32_t rgb(int r, int g, int b) {
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}
inline int red_of(uint32_t p) { return int(p >> 16) & 255; }
inline int green_of(uint32_t p) { return int(p >> 8) & 255; }
inline int blue_of(uint32_t p) { return int(p) & 255; }
// Mix of two colours, t = 0 gives a, t = 1 gives b.
uint32_t mix(uint32_t a, uint32_t b, double t);

void canvas_fill_rect(Canvas& c, int x, int y, int w, int h, uint32_t colour);
// Blends `colour` over the pixel with coverage `alpha` (0..1).
void canvas_blend(Canvas& c, int x, int y, uint32_t colour, double alpha);
// Copies `src` onto `dst` at (x, y), clipped.
void canvas_paste(Canvas& dst, const Canvas& src, int x, int y);

// The reader's BMP: 54-byte header, 24 bits, bottom row first, rows padded
// to four bytes, the pixel-data size field telling the padding.
bool write_bmp24(const std::string& path, const Canvas& c);
// Baseline JPEG through libjpeg's compressor, three components.
bool write_jpeg(const std::string& path, const Canvas& c, int quality);

// Any picture an author brings (PNG, JPEG, BMP, GIF: the first frame) read
// through stb_image. Alpha is laid over black; with `keyed`, pixels at most
// half covered become pure black (transparent where the viewer keys black)
// and every other pixel is kept at least 0x040404, so it stays visible.
// On failure returns false and says why in `error`.
bool canvas_load(const std::string& path, Canvas& out, std::string& error, bool keyed = false);
// Scales to width x height with stb_image_resize's default filter, in
// linear light. A zero width or height keeps the picture's proportions.
Canvas canvas_resize(const Canvas& c, int width, int height);
// The width x height piece at (x, y); x or y below 0 centres the piece on
// that axis. The piece must lie inside the picture.
Canvas canvas_crop(const Canvas& c, int width, int height, int x = -1, int y = -1);

// FreeType text. `mono` renders with one bit per pixel (crisp glyphs for the
// font pictures); otherwise with anti-aliasing, blended over the canvas.
struct TextStyle {
    std::string font_file;
    int pixel_size = 16;
    uint32_t colour = 0xFFFFFF;
    bool mono = false;
};
// Width in pixels of a UTF-8 text set in `style`.
int text_measure(const TextStyle& style, const std::string& utf8);
// Draws UTF-8 text with its baseline at y. Returns the pen position after it.
int text_draw_utf8(Canvas& c, const TextStyle& style, int x, int baseline, const std::string& utf8);
// Ascender and descender of the face at this size, in pixels (descender > 0).
void text_metrics(const TextStyle& style, int* ascender, int* descender);

// Decodes one UTF-8 sequence starting at s[i]; advances i.
uint32_t utf8_next(const std::string& s, size_t& i);
// The font directory of Debian's fonts-dejavu-core, overridable by
// ZANTO_FONT_DIR for authors with fonts elsewhere.
std::string dejavu_path(const std::string& file);

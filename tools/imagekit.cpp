// Picture kit of the authors' tools: canvas, BMP and JPEG writers, FreeType text.
#include "tools/imagekit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

// stb's decoders and resizer are compiled here, static, so that they clash
// with no other copy in a program that links this kit.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

#include <jpeglib.h>
#include <ft2build.h>
#include FT_FREETYPE_H

// Fills every pixel with `colour`. The count is multiplied in size_t so a large width times height
// does not overflow int.
Canvas canvas_new(int width, int height, uint32_t colour) {
    Canvas c;
    c.width = width;
    c.height = height;
    c.pixels.assign(size_t(width) * size_t(height), colour);
    return c;
}

// Mixes each channel separately and rounds it. Mixing 0x000000 with 0xFFFFFF at t = 0.5 gives 255
// * 0.5 = 127.5 per channel, which rounds to 128, so the result is 0x808080. A t outside 0..1 is
// clamped first.
uint32_t mix(uint32_t a, uint32_t b, double t) {
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return rgb(m(red_of(a), red_of(b)), m(green_of(a), green_of(b)), m(blue_of(a), blue_of(b)));
}

// Clips pixel by pixel, so a rectangle partly or wholly off the canvas is drawn only where it
// overlaps. A zero or negative w or h draws nothing.
void canvas_fill_rect(Canvas& c, int x, int y, int w, int h, uint32_t colour) {
    for (int j = y; j < y + h; j++) {
        if (j < 0 || j >= c.height) continue;
        for (int i = x; i < x + w; i++) {
            if (i < 0 || i >= c.width) continue;
            c.pixels[size_t(j) * c.width + i] = colour;
        }
    }
}

void canvas_blend(Canvas& c, int x, int y, uint32_t colour, double alpha) {
    // Pixels off the canvas and zero coverage are skipped. Full coverage is written directly
    // rather than going through mix.
    if (x < 0 || y < 0 || x >= c.width || y >= c.height || alpha <= 0) return;
    uint32_t& p = c.pixels[size_t(y) * c.width + x];
    p = alpha >= 1 ? colour : mix(p, colour, alpha);
}

// Overwrites the destination with no blending, so black pixels in `src` are copied as black too.
void canvas_paste(Canvas& dst, const Canvas& src, int x, int y) {
    for (int j = 0; j < src.height; j++)
        for (int i = 0; i < src.width; i++) {
            int dx = x + i, dy = y + j;
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
            dst.pixels[size_t(dy) * dst.width + dx] = src.pixels[size_t(j) * src.width + i];
        }
}

bool canvas_load(const std::string& path, Canvas& out, std::string& error, bool keyed) {
    int w = 0, h = 0, n = 0;
    // The last argument asks stb_image for four channels whatever the file holds, so `p` below
    // always steps by 4 bytes.
    unsigned char* rgba = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!rgba) {
        error = stbi_failure_reason() ? stbi_failure_reason() : "cannot read it";
        return false;
    }
    out = canvas_new(w, h);
    for (size_t i = 0; i < out.pixels.size(); i++) {
        const unsigned char* p = rgba + i * 4;
        const double a = p[3] / 255.0;
        // Multiplies each channel by its alpha, which lays the picture over black.
        uint32_t colour = rgb(int(std::lround(p[0] * a)), int(std::lround(p[1] * a)), int(std::lround(p[2] * a)));
        // Any pixel with alpha below 128 becomes 0. A visible pixel whose channels are all below 4
        // (0x030201 masked with 0xFCFCFC gives 0) is lifted to 0x040404, so it is not keyed out
        // with the transparent ones.
        if (keyed) colour = p[3] < 128 ? 0 : (colour & 0xFCFCFC) == 0 ? 0x040404 : colour;
        out.pixels[i] = colour;
    }
    stbi_image_free(rgba);
    return true;
}

Canvas canvas_resize(const Canvas& c, int width, int height) {
    // With neither size given, the picture is returned as a copy.
    if (width <= 0 && height <= 0) return c;
    // A missing side follows the proportions: 200 x 100 asked for width 50 gives height round(100
    // * 50 / 200) = 25, and never less than 1.
    if (width <= 0) width = std::max(1, int(std::lround(double(c.width) * height / c.height)));
    if (height <= 0) height = std::max(1, int(std::lround(double(c.height) * width / c.width)));
    std::vector<unsigned char> in(c.pixels.size() * 3), out(size_t(width) * height * 3);
    for (size_t i = 0; i < c.pixels.size(); i++) {
        in[i * 3] = uint8_t(red_of(c.pixels[i]));
        in[i * 3 + 1] = uint8_t(green_of(c.pixels[i]));
        in[i * 3 + 2] = uint8_t(blue_of(c.pixels[i]));
    }
    // The sRGB variant converts to linear light before filtering and back after. A stride of 0
    // means rows are packed tightly at three bytes per pixel.
    stbir_resize_uint8_srgb(in.data(), c.width, c.height, 0, out.data(), width, height, 0, 3,
                            STBIR_ALPHA_CHANNEL_NONE, 0);
    Canvas r = canvas_new(width, height);
    for (size_t i = 0; i < r.pixels.size(); i++) r.pixels[i] = rgb(out[i * 3], out[i * 3 + 1], out[i * 3 + 2]);
    return r;
}

Canvas canvas_crop(const Canvas& c, int width, int height, int x, int y) {
    // A negative offset centres the piece: cutting 100 wide from 300 starts at x = 100. Source
    // pixels are read with no clipping.
    if (x < 0) x = (c.width - width) / 2;
    if (y < 0) y = (c.height - height) / 2;
    Canvas r = canvas_new(width, height);
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++) r.pixels[size_t(j) * width + i] = c.pixels[size_t(y + j) * c.width + x + i];
    return r;
}

// Writes least significant byte first, the byte order BMP headers use.
static void put_u16(std::vector<unsigned char>& b, uint32_t v) {
    b.push_back(v & 255);
    b.push_back((v >> 8) & 255);
}
static void put_u32(std::vector<unsigned char>& b, uint32_t v) {
    put_u16(b, v & 0xFFFF);
    put_u16(b, v >> 16);
}

bool write_bmp24(const std::string& path, const Canvas& c) {
    const uint32_t row = uint32_t(c.width) * 3;
    // Rounds each row up to a multiple of four bytes: width 5 gives 15 bytes per row, padded to
    // 16.
    const uint32_t padded = (row + 3) & ~3u;
    const uint32_t data_size = padded * uint32_t(c.height);
    std::vector<unsigned char> b;
    b.reserve(54 + data_size);
    b.push_back('B');
    b.push_back('M');
    put_u32(b, 54 + data_size);  // file size
    put_u32(b, 0);               // reserved
    put_u32(b, 54);              // pixel data right after the two headers
    put_u32(b, 40);              // information header size
    put_u32(b, uint32_t(c.width));
    // Together, the 2 + 12 bytes of the file header and 40 bytes of the information header make
    // the 54 that the data offset and size use.
    put_u32(b, uint32_t(c.height));  // positive: bottom row first
    put_u16(b, 1);                   // planes
    put_u16(b, 24);                  // bits per pixel
    put_u32(b, 0);                   // no compression
    put_u32(b, data_size);           // the reader takes the row padding from this
    put_u32(b, 2835);                // 72 dpi
    put_u32(b, 2835);
    put_u32(b, 0);
    put_u32(b, 0);
    // Rows go out from the canvas's last row to its first, because a positive height means bottom
    // row first. Pixels are written as blue, green, red.
    for (int y = c.height - 1; y >= 0; y--) {
        for (int x = 0; x < c.width; x++) {
            uint32_t p = c.pixels[size_t(y) * c.width + x];
            b.push_back(p & 255);
            b.push_back((p >> 8) & 255);
            b.push_back((p >> 16) & 255);
        }
        for (uint32_t k = row; k < padded; k++) b.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // The result of fclose is checked as well, so a write that fails while flushing the buffer is
    // still reported.
    return std::fclose(f) == 0 && ok;
}

bool write_jpeg(const std::string& path, const Canvas& c, int quality) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(c.width);
    cinfo.image_height = JDIMENSION(c.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Passing TRUE keeps the quantisation tables within baseline JPEG limits.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(c.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. Rows are passed top first,
    // one at a time, repacked from 0x00RRGGBB into R, G, B bytes.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* src = &c.pixels[size_t(cinfo.next_scanline) * c.width];
        for (int x = 0; x < c.width; x++) {
            row[size_t(x) * 3 + 0] = red_of(src[x]);
            row[size_t(x) * 3 + 1] = green_of(src[x]);
            row[size_t(x) * 3 + 2] = blue_of(src[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

// The lead byte sets how many continuation bytes follow, and the mask keeps its payload bits: 0x1F
// for two-byte, 0x0F for three-byte, 0x07 for four-byte forms. C3 A9 gives (0x03 << 6) | 0x29 =
// 0xE9. The loop stops at the end of the string, so a cut-off sequence yields fewer bits.
uint32_t utf8_next(const std::string& s, size_t& i) {
    unsigned char c = s[i++];
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra && i < s.size(); k++) cp = (cp << 6) | (uint8_t(s[i++]) & 0x3F);
    return cp;
}

std::string dejavu_path(const std::string& file) {
    // An empty ZANTO_FONT_DIR counts as unset.
    const char* dir = std::getenv("ZANTO_FONT_DIR");
    return std::string(dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu") + "/" + file;
}

// One FreeType library for the run, one face per (file, size).
static FT_Face face_for(const TextStyle& style) {
    // Faces are cached for the whole run and never closed. The key ignores colour and mono, so
    // styles that differ only in those share one face.
    static FT_Library library = nullptr;
    static std::map<std::pair<std::string, int>, FT_Face> faces;
    if (!library && FT_Init_FreeType(&library)) {
        std::fprintf(stderr, "FreeType cannot start\n");
        std::exit(1);
    }
    auto key = std::make_pair(style.font_file, style.pixel_size);
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library, style.font_file.c_str(), 0, &face)) {
        std::fprintf(stderr, "cannot open the font %s\n", style.font_file.c_str());
        std::exit(1);
    }
    // A width of 0 tells FreeType to use the same value as the height.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(style.pixel_size));
    faces[key] = face;
    return face;
}

// The returned slot belongs to the face and is overwritten by the next load on that face. Callers
// must finish with it before rendering another character.
static FT_GlyphSlot render(const TextStyle& style, uint32_t cp) {
    FT_Face face = face_for(style);
    FT_Int32 flags = FT_LOAD_RENDER | (style.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Char(face, cp, flags)) return nullptr;
    return face->glyph;
}

void text_metrics(const TextStyle& style, int* ascender, int* descender) {
    FT_Face face = face_for(style);
    *ascender = int(face->size->metrics.ascender >> 6);
    *descender = int(-(face->size->metrics.descender >> 6));
}

int text_measure(const TextStyle& style, const std::string& utf8) {
    int pen = 0;
    for (size_t i = 0; i < utf8.size();) {
        FT_GlyphSlot g = render(style, utf8_next(utf8, i));
        // Characters the font cannot load add no width, matching text_draw_utf8, which skips them
        // the same way.
        if (g) pen += int(g->advance.x >> 6);
    }
    return pen;
}

int text_draw_utf8(Canvas& c, const TextStyle& style, int x, int baseline, const std::string& utf8) {
    int pen = x;
    for (size_t i = 0; i < utf8.size();) {
        FT_GlyphSlot g = render(style, utf8_next(utf8, i));
        if (!g) continue;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; row++) {
            const unsigned char* line = bm.buffer + int(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; col++) {
                // Mono bitmaps hold one bit per pixel, most significant bit first: column 10 is
                // bit 5 of byte 1. Grey bitmaps give coverage as 0..255.
                double a = style.mono ? ((line[col >> 3] >> (7 - (col & 7))) & 1)
                                      : line[col] / 255.0;
                // bitmap_top is measured upward from the baseline, so the glyph's first row lies
                // that far above it. Pixels outside the canvas are dropped by canvas_blend.
                canvas_blend(c, pen + g->bitmap_left + int(col), baseline - g->bitmap_top + int(row),
                             style.colour, a);
            }
        }
        // The advance is also in 26.6 fixed point. Whole pixels are taken per glyph, so fractions
        // are not carried over.
        pen += int(g->advance.x >> 6);
    }
    return pen;
}

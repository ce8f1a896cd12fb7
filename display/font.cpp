// Bitmap fonts. A proportional font is a row of white glyphs on black, cut
// into frames by scanning its columns, and tinted to the text colour before
// drawing; a regular font is 256 glyphs stacked vertically in their own
// colours, 8 pixels a character.
#include "display/font.h"

#include <cstring>
#include <string>

#include "display/picture.h"

int32_t pen_colour = 0;

// Glyph index of each code page 1250 code in a proportional font; 255 for
// none. The glyph order of every font picture follows this table.
const uint8_t glyph_table[256] = {
    // 0x00 - 0x1F: control codes
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    // 0x20 space ! " # $ % & ' ( ) * + , - . /
    255, 37, 51, 39, 40, 41, 43, 51, 45, 46, 44, 48, 52, 47, 53, 102,
    // 0x30 0-9 : ; < = > ?
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 80, 81, 104, 50, 105, 103,
    // 0x40 @ A-O
    38, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68,
    // 0x50 P-Z [ \ ] ^ _
    69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 82, 49, 83, 42, 255,
    // 0x60 ` a-o
    255, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    // 0x70 p-z { | } ~ 0x7F
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 255, 255, 255, 36, 255,
    // 0x80 - 0x8F: 0x8C Ś, 0x8F Ź
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 99, 255, 255, 101,
    // 0x90 - 0x9F: 0x9C ś, 0x9F ź
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 90, 255, 255, 92,
    // 0xA0 - 0xAF: 0xA3 Ł, 0xA5 Ą, 0xAF Ż
    255, 255, 255, 96, 255, 93, 255, 255, 255, 255, 255, 255, 255, 255, 255, 100,
    // 0xB0 - 0xBF: 0xB3 ł, 0xB9 ą, 0xBF ż
    255, 255, 255, 87, 255, 255, 255, 255, 255, 84, 255, 255, 255, 255, 255, 91,
    // 0xC0 - 0xCF: 0xC6 Ć, 0xCA Ę
    255, 255, 255, 255, 255, 255, 94, 255, 255, 255, 95, 255, 255, 255, 255, 255,
    // 0xD0 - 0xDF: 0xD1 Ń, 0xD3 Ó
    255, 97, 255, 98, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    // 0xE0 - 0xEF: 0xE6 ć, 0xEA ę
    255, 255, 255, 255, 255, 255, 85, 255, 255, 255, 86, 255, 255, 255, 255, 255,
    // 0xF0 - 0xFF: 0xF1 ń, 0xF3 ó
    255, 88, 255, 89, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

namespace {

// A column has ink when one of its pixels, read as a number, is above
// 0xE0E0E0: white counts, mid greys and darker colours do not.
bool column_has_ink(const Image& image, int column)
{
    for (int row = 0; row < image.height; ++row) {
        uint32_t p = image.pixels[static_cast<size_t>(row) * image.width + column] & 0x00FFFFFFu;
        if (p > 0xE0E0E0u)
            return true;
    }
    return false;
}

}  // namespace

Sprite* font_add(SpriteList* list, const char* file, const char* name)
{
    if (!file)
        file = "";
    Sprite* sprite = sprite_alloc_or_fail(list, file);
    std::unique_ptr<Image> image = picture_load(file);
    if (!image)
        fatal_error(("Error while loading font bitmap - [" + std::string(file) + "] - probably file not found").c_str());

    sprite->width = image->width;
    sprite->height = image->height;
    sprite->surface = surface_create(image->pixels.data(), image->width, image->height, 1);
    sprite->frame_count = 0;
    sprite->tint = 0;
    for (uint32_t p : image->pixels) {
        if (p != 0 && p != 0xFFFFFFu) {
            sprite->tint = -1;  // a coloured font keeps its own colours
            break;
        }
    }
    // Tints are made from this untouched copy, so no colour is ever lost to
    // an earlier one.
    if (sprite->tint != -1)
        sprite->glyph_mask = surface_create(image->pixels.data(), image->width, image->height, 1);

    int count = 0;
    int64_t total = 0;
    bool in_glyph = false;
    for (int column = 0; column < image->width; ++column) {
        bool ink = column_has_ink(*image, column);
        if (ink && !in_glyph) {
            if (count == SPRITE_MAX_FRAMES)
                break;  // the frame tables hold 256 glyphs
            sprite->frame_x[count] = column;
            sprite->frame_y[count] = 0;
            ++count;
            in_glyph = true;
        } else if (!ink && in_glyph) {
            int g = count - 1;
            sprite->frame_w[g] = column - sprite->frame_x[g];
            sprite->frame_h[g] = image->height;
            total += sprite->frame_w[g];
            in_glyph = false;
        }
    }
    // A glyph still open at the right edge is never ended: its size stays 0.
    if (count == 0)
        fatal_error(("Trying to load empty bitmap [" + std::string(file) + "] as a font!").c_str());

    sprite->frame_count = count;
    int space = static_cast<int>(total / count);
    sprite->space_width = space < 5 ? 5 : space;
    sprite_set_name(sprite, name);
    sprite->kind = SPRITE_FONT;
    sprite->group = 255;
    sprite->current_frame = 0;
    sprite->dirty = 0;
    sprite->keyed = 1;
    return sprite;
}

Sprite* font_add_regular(SpriteList* list, const char* file, const char* name)
{
    Sprite* sprite = sprite_from_picture(list, file, 0, 0, 256, 1);
    sprite_set_name(sprite, name);
    // The font height is 16 whatever the picture; only frame 0 says so.
    sprite->frame_h[0] = 16;
    sprite->height = 16;
    sprite->space_width = 8;
    sprite->kind = SPRITE_REGULAR_FONT;
    sprite->group = 255;
    sprite->current_frame = 0;
    sprite->dirty = 1;
    return sprite;
}

void text_draw(Sprite* font, const char* text, int x, int y, int32_t colour, Rect clip)
{
    pen_colour = colour;
    if (!font || !text)
        return;
    int64_t pen = x;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (pen < INT32_MIN || pen > INT32_MAX)
            break;  // the pen has run off any screen
        if (font->kind == SPRITE_FONT) {
            // 255 is "no glyph" even in a font that has a glyph 255.
            int g = glyph_table[*c];
            if (g != 255 && g < font->frame_count) {
                sprite_blit_clipped(font, static_cast<int>(pen), y, g, clip);
                pen += font->frame_w[g] + 1;
            } else {
                pen += font->space_width;
            }
        } else if (*c == 0x20) {
            pen += font->space_width;
        } else {
            sprite_blit_clipped(font, static_cast<int>(pen), y, *c, clip);
            pen += font->frame_w[*c];
        }
    }
}

int text_width(Sprite* font, const char* text)
{
    if (!font || !text)
        return 0;
    if (font->kind == SPRITE_REGULAR_FONT)
        return static_cast<int>(std::strlen(text) * 8);
    int64_t width = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        int g = glyph_table[*c];
        // Glyph indices up to 108 are measured by their frame even when the
        // font has fewer glyphs (the missing ones measure 1 pixel).
        if (g < 109)
            width += font->frame_w[g] + 1;
        else
            width += font->space_width;
    }
    return static_cast<int>(width);
}

void sprite_tint(Sprite* sprite, int32_t colour)
{
    if (!sprite || sprite->tint == colour || sprite->tint == -1)
        return;
    uint32_t* pixels = surface_lock(sprite->surface);
    if (!pixels) {
        if (sprite->surface && !sprite->surface->pixels.empty())
            fatal_error("Can't lock sprite surface!");
        sprite->tint = colour;
        return;
    }
    const Surface* mask = sprite->glyph_mask;
    const size_t n = sprite->surface->pixels.size();
    const uint32_t ink = static_cast<uint32_t>(colour);
    if (mask && mask->pixels.size() == n) {
        for (size_t i = 0; i < n; ++i)
            pixels[i] = mask->pixels[i] ? ink : 0;
    } else {
        for (size_t i = 0; i < n; ++i)
            if (pixels[i])
                pixels[i] = ink;
    }
    sprite->tint = colour;
    if (!surface_unlock(sprite->surface))
        fatal_error("Can't unlock sprite surface! [1]");
}

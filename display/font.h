// Bitmap fonts: proportional fonts (glyphs side by side, tinted to the text
// colour) and regular 256-glyph fonts (8 pixels a character, own colours).
#pragma once
#include <cstdint>
#include "display/sprite.h"

extern const uint8_t glyph_table[256];  // code page 1250 code -> glyph index, 255 for none
extern int32_t pen_colour;              // colour of the last text_draw

Sprite* font_add(SpriteList* list, const char* file, const char* name);
Sprite* font_add_regular(SpriteList* list, const char* file, const char* name);
void text_draw(Sprite* font, const char* text, int x, int y, int32_t colour, Rect clip);
int text_width(Sprite* font, const char* text);
void sprite_tint(Sprite* sprite, int32_t colour);

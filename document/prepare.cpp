// Preparation: between parsing and layout every word gets its font and its
// size in pixels, FONT tags switch the font, and every IMG tag gets its
// picture sprite and size. Layout then works with sizes only.
#include <cstring>
#include "common/strings.h"
#include "display/font.h"
#include "display/sprite.h"
#include "document/document.h"
#include "markup/markup.h"

namespace {

// Only sprites that can measure and draw text are fonts. A FONT tag that
// names a picture or a button of the screen gets no font, and the text falls
// back to "font1.bmp" like after any other unknown name.
bool is_font(const Sprite* s) {
    return s && (s->kind == SPRITE_FONT || s->kind == SPRITE_REGULAR_FONT);
}

Sprite* find_sprite(const DocumentView& v, const char* name) {
    if (!v.screen.sprite_list || !name) return nullptr;
    return sprite_find_by_name(v.screen.sprite_list, name);
}

// The default font of documents: found on the screen, or loaded once.
Sprite* default_font(const DocumentView& v) {
    Sprite* font = find_sprite(v, "font1.bmp");
    if (!font && v.screen.sprite_list) font = font_add(v.screen.sprite_list, "font1.bmp", "font1.bmp");
    return is_font(font) ? font : nullptr;
}

// Empty words carry nothing; they are unlinked so that layout never meets them.
void drop_empty_words(MarkupFile* file) {
    MarkupNode* kept_last = nullptr;
    MarkupNode** link = &file->first;
    while (*link) {
        MarkupNode* node = *link;
        if (node->type == NODE_TEXT && (!node->text || !node->text[0])) {
            // Nothing refers to a word before layout, so the node goes.
            *link = node->next;
            markup_node_free(node);
            continue;
        }
        kept_last = node;
        link = &node->next;
    }
    file->last = kept_last;
}

void prepare_text(DocumentView& v, MarkupNode* node) {
    if (!v.screen.current_font) v.screen.current_font = default_font(v);
    node->font = v.screen.current_font;
    if (!node->font) {
        node->width = node->height = 0;
        return;
    }
    node->width = text_width(node->font, node->text);
    if (node->space_after) node->width += node->font->space_width;
    node->height = node->font->frame_h[0];
}

void prepare_font(DocumentView& v, MarkupNode* node) {
    for (MarkupAttribute* a = node->attributes; a; a = a->next) {
        if (std::strcmp(a->name, "NAME") != 0) continue;
        const char* val = a->value;
        Sprite* s = find_sprite(v, val);
        if (!s && val && v.screen.sprite_list && find_substring(".bmp", val) != -1) s = font_add(v.screen.sprite_list, val, val);
        v.screen.current_font = is_font(s) ? s : nullptr;
    }
}

void prepare_picture(const DocumentView& v, MarkupNode* node) {
    node->picture = nullptr;
    node->width = node->height = 0;
    node->transparent = 0;
    const char* name = nullptr;
    for (MarkupAttribute* a = node->attributes; a; a = a->next) {
        const char* val = a->value;
        if (std::strcmp(a->name, "NAME") == 0) {
            name = val;
            node->align = ALIGN_NONE;
        } else if (std::strcmp(a->name, "ALIGN") == 0 && val) {
            if (std::strcmp(val, "none") == 0) node->align = ALIGN_NONE;
            else if (std::strcmp(val, "left") == 0) node->align = ALIGN_LEFT;
            else if (std::strcmp(val, "right") == 0) node->align = ALIGN_RIGHT;
        } else if (std::strcmp(a->name, "I") == 0 && val && std::strcmp(val, "1") == 0) {
            node->transparent = 1;
        }
    }
    // No name (a closing IMG among others): no picture, no size; layout skips it.
    if (!name || !name[0] || !v.screen.sprite_list) return;
    Sprite* picture = sprite_find_by_name(v.screen.sprite_list, name);
    if (!picture) picture = sprite_add_bitmap(v.screen.sprite_list, name, name, 0, 0, node->transparent, 257);
    node->picture = picture;
    if (picture) {
        node->width = picture->frame_w[0];
        node->height = picture->frame_h[0];
    }
}

}  // namespace

int prepare_document(DocumentView& v, MarkupFile* file) {
    if (!file) return 1;
    // Nodes may go and sizes change: a drawing index of this file is stale.
    ++v.position_serial;
    drop_empty_words(file);
    for (MarkupNode* node = file->first; node; node = node->next) {
        node->align = ALIGN_NONE;
        if (node->type == NODE_TEXT) {
            prepare_text(v, node);
        } else if (node->type == NODE_TAG && node->text) {
            if (std::strcmp(node->text, "FONT") == 0) prepare_font(v, node);
            else if (std::strcmp(node->text, "IMG") == 0) prepare_picture(v, node);
        }
    }
    return 1;
}

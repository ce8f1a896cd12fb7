// Drawing: puts the laid-out document into the frame buffer. It keeps the
// scroll position inside the document, shows the title, erases the document
// area, moves the page bar, and draws pictures, text, the underline of the
// selected link and the ticks. Scrolling never lays out again: drawing only
// subtracts the scroll position from the positions layout gave.
#include <algorithm>
#include <cstring>
#include <vector>
#include "common/shown.h"
#include "common/strings.h"
#include "display/font.h"
#include "display/sprite.h"
#include "document/document.h"
#include "document/engine.h"
#include "markup/markup.h"

namespace {

// Reorders the node list by colour, keeping the reading order among equal
// colours, so that text of one colour is drawn in one run and each font is
// recoloured at most once per colour and drawing.
void sort_by_color(MarkupFile* file) {
    std::vector<MarkupNode*> nodes;
    for (MarkupNode* n = file->first; n; n = n->next) nodes.push_back(n);
    if (nodes.size() < 2) return;
    std::stable_sort(nodes.begin(), nodes.end(), [](const MarkupNode* a, const MarkupNode* b) {
        return static_cast<int32_t>(a->color) < static_cast<int32_t>(b->color);
    });
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->next = nodes[i + 1];
    nodes.back()->next = nullptr;
    file->first = nodes.front();
    file->last = nodes.back();
}

Sprite* title_font() {
    if (!sprite_list) return nullptr;
    Sprite* font = sprite_find_by_name(sprite_list, "font1.bmp");
    if (!font) font = font_add(sprite_list, "font1.bmp", "font1.bmp");
    return font;
}

void draw_title() {
    for (MarkupNode* node = current_document->first; node; node = node->next) {
        if (node->type != NODE_TAG || !node->text || std::strcmp(node->text, "TITLE") != 0) continue;
        for (MarkupAttribute* a = node->attributes; a; a = a->next) {
            if (!a->name || std::strcmp(a->name, "NAME") != 0 || !a->value || !a->value[0]) continue;
            if (title_back_sprite) sprite_blit(title_back_sprite, title_back_sprite->x, title_back_sprite->y, 0);
            Sprite* font = title_font();
            if (!font) continue;
            if (a->value[0] == '"' && !a->unquoted) {
                // The quotes go for good, and only once, so later drawings
                // show the same text. The mark lives and dies with the
                // attribute, so a document parsed where a freed one was
                // starts with its quotes.
                a->unquoted = true;
                const size_t length = std::strlen(a->value);
                if (length >= 2) {
                    a->value[length - 1] = 0;
                    a->value += 1;
                } else {
                    a->value[0] = 0;
                }
            }
            const int x = title_back_sprite ? title_back_sprite->x : title_rect.left;
            const int y = title_back_sprite ? title_back_sprite->y : title_rect.top;
            text_draw(font, a->value, x, y, 0xFFFFFF, title_rect);
        }
    }
}

// The y on the screen of an item laid out at `y`: items of a STAY page keep
// still.
inline int64_t screen_y(int32_t y, int32_t stay, int s) { return stay != 0 ? int64_t(y) : int64_t(y) - s; }

inline bool visible(int64_t y, int32_t height) {
    return y + height >= viewport.top && y < viewport.bottom;
}

void draw_tick(const LinkArea& area, int d) {
    sprite_blit_clipped(tick_sprite, area.left - 8, clamp32(int64_t(area.bottom) - 9 - d), 0, viewport.clip);
}

}  // namespace

void draw_document() {
    if (viewport.width == 0 || !current_document || !redraw_pending) return;
    MarkupFile* doc = current_document;

    // Keep the scroll position inside the document.
    const int64_t max = int64_t(document_bottom) - viewport.bottom;
    if (max <= 0) scroll_position = 0;
    else if (scroll_position < 0) scroll_position = 0;
    else if (scroll_position > max) scroll_position = static_cast<int>(max);
    const int s = scroll_position;

    draw_title();
    if (back_sprite) sprite_blit(back_sprite, back_sprite->x, back_sprite->y, 0);

    // The bar is set again when the scroll position changed, and also when
    // the document's length did (a document brought back from the history).
    if (s != bar_scroll || document_bottom != bar_bottom) {
        int64_t ratio = 256;
        if (document_bottom >= viewport.height && document_bottom > 0)
            ratio = std::min<int64_t>(256, (int64_t(s) + viewport.bottom) * 256 / document_bottom);
        if (page_bar) {
            page_bar->progress = static_cast<int32_t>(ratio);
            page_bar->dirty = 1;
        }
        bar_scroll = s;
        bar_bottom = document_bottom;
    }

    if (!doc->layout_done) {
        sort_by_color(doc);
        doc->layout_done = 1;
        doc->saved_bottom = document_bottom;
    }

    for (MarkupNode* n = doc->first; n; n = n->next) {
        if (!n->has_position || !n->picture || n->type != NODE_TAG) continue;
        const int64_t y = screen_y(n->y, n->stay, s);
        if (visible(y, n->height)) sprite_blit_clipped(n->picture, n->x, static_cast<int>(y), 0, viewport.clip);
    }
    for (MarkupNode* n = doc->first; n; n = n->next) {
        if (!n->has_position || n->type != NODE_TEXT || !n->font) continue;
        const int64_t y = screen_y(n->y, n->stay, s);
        if (visible(y, n->height))
            text_draw(n->font, n->text, n->x, static_cast<int>(y), static_cast<int32_t>(n->color), viewport.clip);
    }

    const int count = std::min(link_area_count, LINK_AREA_MAX);
    for (int i = 0; i < count; ++i) {
        const LinkArea& a = link_areas[i];
        if (a.selected != 1) continue;
        const int64_t row = int64_t(a.bottom) - 1 - (a.stay ? 0 : s);
        draw_line(a.left, a.right, clamp32(row), viewport.clip);
    }
    if (tick_sprite && document_hooks.visited_contains) {
        for (int i = 0; i < count; ++i) {
            const LinkArea& a = link_areas[i];
            if (a.target && document_hooks.visited_contains(a.target)) draw_tick(a, a.stay ? 0 : s);
        }
    }
    if (setup_mode == 1 && tick_sprite && document_hooks.settings_matching) {
        // A settings link reads "reg://NAME#VALUE": its tick marks the value
        // in force, whichever of the settings holds it.
        for (int i = 0; i < count; ++i) {
            const LinkArea& a = link_areas[i];
            if (!a.target) continue;
            const int hash = find_substring("#", a.target);
            if (hash < 0) continue;
            const int matches = document_hooks.settings_matching(a.target + hash + 1);
            for (int k = 0; k < matches; ++k) draw_tick(a, a.stay ? 0 : s);
        }
    }
    redraw_pending = 0;
}

// Drawing: puts the laid-out document into the frame buffer. It keeps the
// scroll position inside the document, shows the title, erases the document
// area, moves the page bar, and draws pictures, text, the underline of the
// selected link and the ticks. Scrolling never lays out again: drawing only
// subtracts the scroll position from the positions layout gave.
#include <algorithm>
#include <cstring>
#include <vector>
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

Sprite* title_font(const DocumentView& v) {
    if (!v.screen.sprite_list) return nullptr;
    Sprite* font = sprite_find_by_name(v.screen.sprite_list, "font1.bmp");
    if (!font) font = font_add(v.screen.sprite_list, "font1.bmp", "font1.bmp");
    return font;
}

void draw_title(DocumentView& v) {
    for (MarkupNode* node = v.page.current_document->first; node; node = node->next) {
        if (node->type != NODE_TAG || !node->text || std::strcmp(node->text, "TITLE") != 0) continue;
        for (MarkupAttribute* a = node->attributes; a; a = a->next) {
            if (!a->name || std::strcmp(a->name, "NAME") != 0 || !a->value || !a->value[0]) continue;
            if (v.screen.title_back_sprite) sprite_blit(v.screen.title_back_sprite, v.screen.title_back_sprite->x, v.screen.title_back_sprite->y, 0);
            Sprite* font = title_font(v);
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
            const int x = v.screen.title_back_sprite ? v.screen.title_back_sprite->x : v.screen.title_rect.left;
            const int y = v.screen.title_back_sprite ? v.screen.title_back_sprite->y : v.screen.title_rect.top;
            text_draw(font, a->value, x, y, 0xFFFFFF, v.screen.title_rect);
        }
    }
}

// The y on the screen of an item laid out at `y`: items of a STAY page keep
// still.
inline int64_t screen_y(int32_t y, int32_t stay, int s) { return stay != 0 ? int64_t(y) : int64_t(y) - s; }

inline bool visible(const Viewport& viewport, int64_t y, int32_t height) {
    return y + height >= viewport.top && y < viewport.bottom;
}

void draw_tick(const DocumentView& v, const LinkArea& area, int d) {
    sprite_blit_clipped(v.screen.tick_sprite, area.left - 8, clamp32(int64_t(area.bottom) - 9 - d), 0, v.screen.viewport.clip);
}

}  // namespace

void draw_document(DocumentView& v) {
    if (v.screen.viewport.width == 0 || !v.page.current_document || !v.page.redraw_pending) return;
    MarkupFile* doc = v.page.current_document;

    // Keep the scroll position inside the document.
    const int64_t max = int64_t(v.page.document_bottom) - v.screen.viewport.bottom;
    if (max <= 0) v.page.scroll_position = 0;
    else if (v.page.scroll_position < 0) v.page.scroll_position = 0;
    else if (v.page.scroll_position > max) v.page.scroll_position = static_cast<int>(max);
    const int s = v.page.scroll_position;

    draw_title(v);
    if (v.screen.back_sprite) sprite_blit(v.screen.back_sprite, v.screen.back_sprite->x, v.screen.back_sprite->y, 0);

    // The bar is set again when the scroll position changed, and also when
    // the document's length did (a document brought back from the history).
    if (s != v.page.bar_scroll || v.page.document_bottom != v.page.bar_bottom) {
        int64_t ratio = 256;
        if (v.page.document_bottom >= v.screen.viewport.height && v.page.document_bottom > 0)
            ratio = std::min<int64_t>(256, (int64_t(s) + v.screen.viewport.bottom) * 256 / v.page.document_bottom);
        if (v.screen.page_bar) {
            v.screen.page_bar->progress = static_cast<int32_t>(ratio);
            v.screen.page_bar->dirty = 1;
        }
        v.page.bar_scroll = s;
        v.page.bar_bottom = v.page.document_bottom;
    }

    if (!doc->layout_done) {
        sort_by_color(doc);
        doc->layout_done = 1;
        doc->saved_bottom = v.page.document_bottom;
    }

    for (MarkupNode* n = doc->first; n; n = n->next) {
        if (!n->has_position || !n->picture || n->type != NODE_TAG) continue;
        const int64_t y = screen_y(n->y, n->stay, s);
        if (visible(v.screen.viewport, y, n->height)) sprite_blit_clipped(n->picture, n->x, static_cast<int>(y), 0, v.screen.viewport.clip);
    }
    for (MarkupNode* n = doc->first; n; n = n->next) {
        if (!n->has_position || n->type != NODE_TEXT || !n->font) continue;
        const int64_t y = screen_y(n->y, n->stay, s);
        if (visible(v.screen.viewport, y, n->height))
            text_draw(n->font, n->text, n->x, static_cast<int>(y), static_cast<int32_t>(n->color), v.screen.viewport.clip);
    }

    const int count = std::min(v.page.link_area_count, LINK_AREA_MAX);
    for (int i = 0; i < count; ++i) {
        const LinkArea& a = v.page.link_areas[i];
        if (a.selected != 1) continue;
        const int64_t row = int64_t(a.bottom) - 1 - (a.stay ? 0 : s);
        draw_line(v.screen.line_sprite, a.left, a.right, clamp32(row), v.screen.viewport.clip);
    }
    if (v.screen.tick_sprite && v.hooks.visited_contains) {
        for (int i = 0; i < count; ++i) {
            const LinkArea& a = v.page.link_areas[i];
            if (a.target && v.hooks.visited_contains(a.target)) draw_tick(v, a, a.stay ? 0 : s);
        }
    }
    if (v.screen.setup_mode == 1 && v.screen.tick_sprite && v.hooks.settings_matching) {
        // A settings link reads "reg://NAME#VALUE": its tick marks the value
        // in force, whichever of the settings holds it.
        for (int i = 0; i < count; ++i) {
            const LinkArea& a = v.page.link_areas[i];
            if (!a.target) continue;
            const int hash = find_substring("#", a.target);
            if (hash < 0) continue;
            const int matches = v.hooks.settings_matching(a.target + hash + 1);
            for (int k = 0; k < matches; ++k) draw_tick(v, a, a.stay ? 0 : s);
        }
    }
    v.page.redraw_pending = 0;
}

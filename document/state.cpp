// The document engine's state, gathered in one place so that the shell (on a
// screen change) and the tests can put it back to its start.
#include "document/document.h"
#include "document/engine.h"
#include "display/sprite.h"

// The viewport, the backing sprites, the title area and the tick belong to
// screen loading, which defines them; the engine only reads them.

LinkArea link_areas[LINK_AREA_MAX];
int link_area_count = 0;

DocumentHooks document_hooks;

Sprite* current_font = nullptr;
Sprite* page_bar = nullptr;
int bar_scroll = -1;
int32_t bar_bottom = -1;

LineState line_state;
uint32_t screen_generation = 0;

int32_t node_space_width(const MarkupNode* node) {
    return node->font ? node->font->space_width : 0;
}

void line_state_start() {
    LineState& ls = line_state;
    ls.pen_y = viewport.top;
    ls.column_left = viewport.left;
    ls.column_right = viewport.right;
    ls.line_left = ls.column_left;
    ls.line_right = ls.column_right - 2;
    ls.line_room = ls.line_right - ls.line_left;
    ls.line_node_count = 0;
    ls.float_bottom = 0;
    ls.alignment = ALIGN_LINE_LEFT;
    ls.in_link = 0;
    ls.link_target = nullptr;
    ls.stay = 0;
}

void document_forget_screen() {
    // Everything here points into the sprite list that is going away. The last
    // text node keeps its font pointer, so it is forgotten too: a dot leader
    // measures its dots in that font.
    current_font = nullptr;
    page_bar = nullptr;
    back_sprite = nullptr;
    title_back_sprite = nullptr;
    tick_sprite = nullptr;
    line_state.last_text_node = nullptr;
    line_state.line_node_count = 0;
    ++screen_generation;
}

void document_reset() {
    document_forget_screen();
    for (int i = 0; i < link_area_count && i < LINK_AREA_MAX; ++i) link_areas[i] = LinkArea{};
    link_area_count = 0;
    viewport = Viewport{};
    title_rect = Rect{};
    bar_scroll = -1;
    bar_bottom = -1;
    line_state = LineState{};
}

// The document engine's state lives in the DocumentView its caller owns; here
// are the few helpers that start or forget parts of it.
#include "document/document.h"
#include "document/engine.h"
#include "display/sprite.h"

int32_t node_space_width(const MarkupNode* node) {
    return node->font ? node->font->space_width : 0;
}

void line_state_start(DocumentView& v) {
    const Viewport& viewport = v.screen.viewport;
    LineState& ls = v.line;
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

void document_forget_screen(DocumentView& v) {
    // Everything here points into the sprite list that is going away. The last
    // text node keeps its font pointer, so it is forgotten too: a dot leader
    // measures its dots in that font.
    Screen& screen = v.screen;
    screen.current_font = nullptr;
    screen.page_bar = nullptr;
    screen.back_sprite = nullptr;
    screen.title_back_sprite = nullptr;
    screen.tick_sprite = nullptr;
    screen.line_sprite = nullptr;
    v.line.last_text_node = nullptr;
    v.line.line_node_count = 0;
    ++screen.generation;
}

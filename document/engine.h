// The parts of the document engine share these: the line state that the tag
// walk sets and the line building uses (a DocumentView holds it), and a few
// helpers. Not for use outside document/ except by the engine's own tests,
// which look at the line state to check the walk.
#pragma once
#include <cstdint>
#include "markup/markup.h"

enum : int32_t { ALIGN_LINE_LEFT = 0, ALIGN_LINE_RIGHT = 1, ALIGN_LINE_CENTRE = 2, ALIGN_LINE_JUSTIFY = 3 };

constexpr int LINE_NODE_MAX = 256;

struct LineState {
    int32_t pen_y = 0;                      // top of the line being built, at scroll 0
    int32_t column_left = 0, column_right = 0;
    int32_t line_left = 0, line_right = 0;  // narrowed by floating pictures
    int32_t line_room = 0;                  // width still free on the line
    MarkupNode* line_nodes[LINE_NODE_MAX] = {};
    int line_node_count = 0;
    int32_t float_bottom = 0;               // below this y a floating picture no longer narrows lines
    int32_t alignment = ALIGN_LINE_LEFT;
    uint32_t text_color = 0, link_color = 0;  // survive from one layout to the next
    int32_t in_link = 0;
    const char* link_target = nullptr;      // the NAME value of the LINK tag in force
    int32_t stay = 0;
    MarkupNode* last_text_node = nullptr;   // survives from one layout to the next
    int32_t room_after_last = 0;            // survives from one layout to the next
};

// The `kind` of the text node a dot leader inserts into the document. Parsed
// nodes never have it, so a later layout of the same document (one brought
// back from the history before it was ever drawn) finds its leader again and
// remakes it instead of inserting a second one.
constexpr int32_t KIND_DOT_LEADER = 64;

struct DocumentView;
// Resets the fields that a layout starts afresh (everything but the colours,
// the last text node and the room after it).
void line_state_start(DocumentView& view);

// Saturating conversion for sums that documents could push past 32 bits.
inline int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The space advance of a node's font, 0 for a node without one.
int32_t node_space_width(const MarkupNode* node);
// A picture is an IMG tag node; everything placed that is not one is text.
inline bool node_is_picture(const MarkupNode* node) { return node->type == NODE_TAG; }


// Line building: fits words and pictures into the room of the current line,
// lets pictures float at the column edges, aligns and positions each line
// when it ends, and cuts the line's clickable link areas.
#include "display/sprite.h"
#include "document/document.h"
#include "document/engine.h"
#include "markup/markup.h"

namespace {

bool is_floating(const MarkupNode* node) {
    return node_is_picture(node) && (node->align == ALIGN_LEFT || node->align == ALIGN_RIGHT);
}

// The advance from one item to the next in the left, right and centred
// modes: pictures keep 5 pixels between themselves and what follows.
int64_t item_step(const MarkupNode* node) {
    return node_is_picture(node) ? int64_t(node->width) + 5 : node->width;
}

// The first offset of the line for each alignment but justify.
int64_t first_offset(const DocumentView& v, int32_t alignment, int64_t line_width) {
    const LineState& ls = v.line;
    if (alignment == ALIGN_LINE_RIGHT) {
        // Counts 5 pixels for every item, words too, while words step by
        // their width alone: a line of words ends 5 pixels short per word
        // short of the last.
        int64_t sum = 0;
        for (int i = 0; i < ls.line_node_count; ++i) sum += int64_t(ls.line_nodes[i]->width) + 5;
        return line_width - sum + 5;
    }
    if (alignment == ALIGN_LINE_CENTRE) {
        // Pictures' 5-pixel steps are left out of the sum.
        int64_t sum = 0;
        for (int i = 0; i < ls.line_node_count; ++i) sum += ls.line_nodes[i]->width;
        return (line_width - sum) >> 1;
    }
    return 0;
}

// Positions the nodes of the pending line (of height `h`) and cuts its link
// areas.
void position_line(DocumentView& v, int32_t line_width, int32_t h) {
    LineState& ls = v.line;
    const int count = ls.line_node_count;
    const int64_t top = ls.pen_y;
    const int64_t bottom = int64_t(ls.pen_y) + h;

    // Justification shares the free room among the spaces in 1/256 pixel.
    int64_t gap = 0;
    if (ls.alignment == ALIGN_LINE_JUSTIFY) {
        int64_t spaces = 0, total = 0;
        for (int i = 0; i < count; ++i) {
            spaces += ls.line_nodes[i]->space_after ? 1 : 0;
            total += ls.line_nodes[i]->width;
        }
        if (spaces == 0) spaces = 1;
        gap = (int64_t(line_width) - total) * 256 / (spaces == 1 ? 1 : spaces - 1);
    }

    int64_t offset = first_offset(v, ls.alignment, line_width);
    int64_t accumulator = 0;  // justify: 1/256 pixel

    bool open = false;
    int64_t open_left = 0;
    const char* open_target = nullptr;

    for (int i = 0; i < count; ++i) {
        MarkupNode* node = ls.line_nodes[i];
        if (ls.alignment == ALIGN_LINE_JUSTIFY) offset = accumulator >> 8;
        const int64_t x = int64_t(ls.line_left) + offset;
        node->x = clamp32(x);
        node->y = clamp32(bottom - node->height);
        node->has_position = 1;

        MarkupNode* next = i + 1 < count ? ls.line_nodes[i + 1] : nullptr;
        if (!open && node->in_link) {
            open = true;
            open_left = x;
            open_target = node->link_target;
        }
        bool close = false;
        if (open && next && next->in_link && next->link_target != open_target) close = true;  // another LINK tag
        if (open && next && !next->in_link) close = true;
        if (open && !next) close = true;
        if (close) {
            const int64_t right = x + node->width - (node->space_after ? node_space_width(node) : 0);
            add_link_area(v, clamp32(open_left), clamp32(top), clamp32(right), clamp32(bottom), open_target);
            open = false;
        }

        if (ls.alignment == ALIGN_LINE_JUSTIFY) {
            accumulator += int64_t(node->width) * 256;
            if (node->space_after) accumulator += gap;
        } else {
            offset += item_step(node);
        }
    }
}

}  // namespace

void add_link_area(DocumentView& v, int left, int top, int right, int bottom, const char* target) {
    // The table is fixed; areas beyond it are not made.
    if (v.page.link_area_count < 0 || v.page.link_area_count >= LINK_AREA_MAX) return;
    LinkArea& a = v.page.link_areas[v.page.link_area_count++];
    a.left = left;
    a.top = top;
    a.right = right;
    a.bottom = bottom;
    a.target = target;
    a.selected = 0;
    a.stay = v.line.stay;
}

void flush_line(DocumentView& v) {
    LineState& ls = v.line;
    ++v.position_serial;
    ls.line_room = clamp32(int64_t(ls.line_right) - ls.line_left);
    const int32_t line_width = ls.line_room;

    int32_t h = 0;
    for (int i = 0; i < ls.line_node_count; ++i)
        if (ls.line_nodes[i]->height > h) h = ls.line_nodes[i]->height;

    // A line that ends at or above the top of the screen is not positioned.
    if (int64_t(ls.pen_y) + h > 0) position_line(v, line_width, h);

    ls.line_node_count = 0;
    ls.pen_y = clamp32(int64_t(ls.pen_y) + h);
    if (ls.stay == 0 && ls.pen_y > v.page.document_bottom) v.page.document_bottom = ls.pen_y;
    if (ls.pen_y > ls.float_bottom) {
        // The floating picture has been passed: the line has the whole column.
        ls.line_left = ls.column_left;
        ls.line_right = ls.column_right - 2;
        ls.line_room = clamp32(int64_t(ls.line_right) - ls.line_left);
    }
}

void place_node(DocumentView& v, MarkupNode* node) {
    LineState& ls = v.line;
    // The node's colour (its place after the colour sort) may change.
    ++v.position_serial;
    // A node is tried at most three times: after a flush for lack of room,
    // and after a flush of a line that already holds its 256 items.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (node->type == NODE_TEXT) ls.last_text_node = node;
        node->stay = ls.stay != 0;  // drawing asks only whether the page stays
        node->in_link = ls.in_link;
        node->link_target = ls.in_link ? ls.link_target : nullptr;
        node->color = ls.in_link ? ls.link_color : ls.text_color;

        const bool floated = is_floating(node);
        if (floated) {
            const int64_t used = int64_t(ls.line_right) - ls.line_left - ls.line_room;
            if (node->align == ALIGN_LEFT) {
                node->x = ls.line_left;
                node->y = ls.pen_y;
                ls.line_left = clamp32(int64_t(ls.column_left) + node->width + 2);
                ls.line_right = ls.column_right - 2;
            } else {
                ls.line_right = clamp32(int64_t(ls.line_right) - node->width - 2);
                ls.line_left = ls.column_left;
                node->x = ls.line_right;
                node->y = ls.pen_y;
            }
            node->has_position = 1;
            ls.line_room = clamp32(int64_t(ls.line_right) - ls.line_left - used);
            ls.float_bottom = clamp32(int64_t(ls.pen_y) + node->height);
        }

        const int64_t room_after = int64_t(ls.line_room) - node->width;
        ls.room_after_last = clamp32(room_after);
        if (room_after < 0) {
            // Wider than the whole line: dropped. A floated picture keeps the
            // place and the margins it has just taken.
            if (node->width > int64_t(ls.line_right) - ls.line_left) return;
            flush_line(v);
            continue;
        }
        if (floated) return;
        if (ls.line_node_count >= LINE_NODE_MAX) {
            // The line is full of items: it ends early, and the node starts
            // the next one.
            flush_line(v);
            continue;
        }
        ls.line_nodes[ls.line_node_count++] = node;
        ls.line_room = clamp32(int64_t(ls.line_room) - node->width - 1);
        return;
    }
}

// Layout: the walk over a prepared document's nodes. Words and pictures go to
// the line building; tags end lines, switch alignment, colours and links, set
// columns and vertical positions, record sections, make dot leaders and act
// on immediate links.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include "common/strings.h"
#include "display/font.h"
#include "display/sprite.h"
#include "document/document.h"
#include "document/engine.h"
#include "markup/markup.h"

namespace {

// Walk state of one layout.
struct Walk {
    DocumentView* view = nullptr;
    MarkupFile* document = nullptr;
    bool preformatted = false;
    // The section names of the document, for lookups that stay fast however
    // many sections a document declares. Views borrow the list's node texts.
    std::unordered_map<std::string_view, MarkupNode*> sections;
};


// A dot leader is never longer than the longest word the parser can make.
constexpr int64_t DOT_LEADER_MAX = MARKUP_TOKEN_SIZE - 1;

bool is(const MarkupNode* node, const char* name) {
    return node->text && std::strcmp(node->text, name) == 0;
}

bool is_attr(const MarkupAttribute* a, const char* name) {
    return a->name && std::strcmp(a->name, name) == 0;
}

// A number as C's atoi reads it (white space, a sign, digits; anything else
// reads as 0), held within a range where later sums cannot overflow.
int32_t read_number(const char* value) {
    if (!value) return 0;
    long long v = std::strtoll(value, nullptr, 10);
    constexpr long long limit = 100000000;  // far beyond any screen
    if (v > limit) v = limit;
    if (v < -limit) v = -limit;
    return static_cast<int32_t>(v);
}

void end_line(DocumentView& v) { flush_line(v); }

bool sprite_on_screen(const DocumentView& v, const Sprite* sprite) {
    if (!sprite || !v.screen.sprite_list) return false;
    for (const Sprite* s = v.screen.sprite_list->head; s; s = s->next)
        if (s == sprite) return true;
    return false;
}

void set_alignment(DocumentView& v, int32_t a) { v.line.alignment = a; }

// ---- Dot leaders ----------------------------------------------------------------

// Gives a leader node its dots, font and size.
void fill_dot_leader(MarkupNode* dots, Sprite* font, int64_t count) {
    std::string text(static_cast<size_t>(count), '.');
    markup_node_set_text(dots, text.c_str());
    dots->type = NODE_TEXT;
    dots->kind = KIND_DOT_LEADER;
    dots->line_break = 0;
    dots->space_after = 1;
    dots->align = ALIGN_NONE;
    dots->font = font;
    dots->height = font->frame_h[0];
    dots->width = clamp32(int64_t(text_width(font, dots->text)) + font->space_width);
}

void insert_dot_leader(MarkupFile* file, MarkupNode* after, Sprite* font, int64_t count) {
    MarkupNode* dots = markup_node_insert_after(after);
    if (!dots) return;
    if (file->last == after) file->last = dots;
    fill_dot_leader(dots, font, count);
}

void dot_leader(Walk& walk, MarkupNode* tag) {
    DocumentView& v = *walk.view;
    LineState& ls = v.line;
    // The leader an earlier layout of this document inserted right after the
    // tag: it is remade, not measured as an item of the leader.
    MarkupNode* earlier = tag->next && tag->next->kind == KIND_DOT_LEADER ? tag->next : nullptr;

    // The width of what stands between the tag and its closing DOTS.
    int64_t sum = 0;
    MarkupNode* before_close = nullptr;
    bool closed = false;
    for (MarkupNode* n = earlier ? earlier->next : tag->next; n; n = n->next) {
        if (is(n, "DOTS")) {
            closed = true;
            break;
        }
        if (n->font && n->text) sum += text_width(n->font, n->text);
        before_close = n;
    }
    if (closed && before_close) before_close->space_after = 1;

    // With no word placed before it there is nothing to lead from. The last
    // word may belong to a document of an earlier screen, whose fonts are
    // gone with that screen's sprite list: it counts only while its font is
    // still one of the current screen's sprites.
    MarkupNode* last = ls.last_text_node;
    Sprite* font = last && sprite_on_screen(v, last->font) ? last->font : nullptr;
    if (font && !last->space_after) {
        last->space_after = 1;
        last->width = clamp32(int64_t(last->width) + font->space_width);
        ls.room_after_last = clamp32(int64_t(ls.room_after_last) + font->space_width);
    }
    const int dot = font ? text_width(font, ".") : 0;
    if (dot <= 0) {
        if (earlier) {
            // No leader this time: the earlier one leaves the list (it is not
            // freed, the last placed word may be that very node).
            tag->next = earlier->next;
            if (walk.document->last == earlier) walk.document->last = tag;
        }
        return;
    }
    int64_t count = (int64_t(ls.room_after_last) - sum - 25) / dot;  // truncates toward zero
    if (count < 0) count = 0;  // the items do not fit: no dots
    if (count > DOT_LEADER_MAX) count = DOT_LEADER_MAX;
    if (earlier) fill_dot_leader(earlier, font, count);
    else insert_dot_leader(walk.document, tag, font, count);
}

// ---- PAGE -------------------------------------------------------------------------

}  // namespace

int32_t page_column_left(const char* start, int32_t viewport_left, int32_t viewport_width) {
    return clamp32(viewport_left + int64_t(read_number(start)) * viewport_width / 100);
}

int32_t page_column_right(const char* end, int32_t viewport_width) {
    // Counted from the screen's left edge, not the viewport's.
    return clamp32(int64_t(read_number(end)) * viewport_width / 100);
}

namespace {

void page(Walk& walk, MarkupNode* tag) {
    DocumentView& v = *walk.view;
    LineState& ls = v.line;
    end_line(v);
    ls.stay = 0;
    int64_t target_y = ls.pen_y;
    for (MarkupAttribute* a = tag->attributes; a; a = a->next) {
        const char* val = a->value;
        if (is_attr(a, "START")) {
            ls.column_left = page_column_left(val, v.screen.viewport.left, v.screen.viewport.width);
        } else if (is_attr(a, "END")) {
            ls.column_right = page_column_right(val, v.screen.viewport.width);
        } else if (is_attr(a, "Y")) {
            if (val && val[0] == '#') {
                auto found = walk.sections.find(std::string_view(val));
                if (found != walk.sections.end()) target_y = int64_t(found->second->section_offset) + v.screen.viewport.top;
            } else {
                target_y = int64_t(read_number(val)) + v.screen.viewport.top;
            }
        } else if (is_attr(a, "STAY")) {
            ls.stay = read_number(val);
        }
    }
    ls.pen_y = clamp32(target_y);
    if (ls.column_right < ls.column_left) {
        int32_t t = ls.column_left;
        ls.column_left = ls.column_right;
        ls.column_right = t;
    }
    ls.line_left = ls.column_left;
    ls.line_right = clamp32(int64_t(ls.column_right) - 2);
    ls.line_room = clamp32(int64_t(ls.line_right) - ls.line_left);
    ls.line_node_count = 0;
    ls.float_bottom = 0;
    walk.preformatted = false;
}

// ---- SECTION ----------------------------------------------------------------------

void section(Walk& walk, MarkupNode* tag) {
    DocumentView& v = *walk.view;
    MarkupFile* doc = walk.document;
    for (MarkupAttribute* a = tag->attributes; a; a = a->next) {
        if (!is_attr(a, "NAME") || !a->value) continue;
        if (!doc->sections) doc->sections = markup_file_new("dummy");
        if (!doc->sections) return;
        if (walk.sections.count(std::string_view(a->value))) continue;  // the first of a name wins
        MarkupNode* node = markup_node_append(doc->sections);
        if (!node) return;
        markup_node_set_text(node, a->value);
        node->type = NODE_TEXT;
        node->section_offset = clamp32(int64_t(v.line.pen_y) - v.screen.viewport.top);
        walk.sections.emplace(std::string_view(node->text), node);
    }
}

// ---- IMMLINK ----------------------------------------------------------------------

// Returns false when the link replaced the document being laid out: the walk
// must then stop, its document is no longer the one shown.
bool immediate_link(Walk& walk, MarkupNode* tag) {
    DocumentView& v = *walk.view;
    for (MarkupAttribute* a = tag->attributes; a; a = a->next) {
        if (!is_attr(a, "NAME") || !a->value) continue;
        const char* val = a->value;
        if (find_substring(".zml", val) == -1) {
            if (!v.hooks.open_link || v.layout_depth >= LAYOUT_DEPTH_MAX) continue;
            const uint32_t generation = v.screen.generation;
            v.hooks.open_link(val);
            if (v.page.current_document != walk.document || v.screen.generation != generation) return false;
        } else if (std::strlen(val) < sizeof v.page.pending_link) {
            // Opened after the current frame, with the history restarted. A
            // target too long for the buffer is not taken: cut short, it
            // would name another file.
            std::strcpy(v.page.pending_link, val);
            v.page.pending_link_set = 1;
        }
    }
    return true;
}

// ---- The walk ---------------------------------------------------------------------

// Acts on one tag; false stops the walk.
bool tag(Walk& walk, MarkupNode* node) {
    DocumentView& v = *walk.view;
    LineState& ls = v.line;
    const bool open = node->kind != KIND_CLOSE;
    const char* name = node->text;
    if (!name || !name[0]) return true;
    switch (name[0]) {
    case 'B':
        if (is(node, "B")) end_line(v);
        break;
    case 'C':
        if (is(node, "C")) {
            end_line(v);
            set_alignment(v, open ? ALIGN_LINE_CENTRE : ALIGN_LINE_LEFT);
        } else if (is(node, "COLOR")) {
            for (MarkupAttribute* a = node->attributes; a; a = a->next) {
                if (is_attr(a, "NAME") || is_attr(a, "TEXT")) ls.text_color = parse_color(a->value);
                else if (is_attr(a, "LINK")) ls.link_color = parse_color(a->value);
            }
        }
        break;
    case 'D':
        if (is(node, "DOTS")) {
            if (open) dot_leader(walk, node);
            else end_line(v);
        }
        break;
    case 'I':
        if (is(node, "IMG")) {
            if (node->picture) place_node(v, node);  // an IMG without a picture takes no room
        } else if (is(node, "IMMLINK")) {
            return immediate_link(walk, node);
        }
        break;
    case 'J':
        if (is(node, "J")) {
            if (open) {
                end_line(v);
                set_alignment(v, ALIGN_LINE_JUSTIFY);
            } else {
                // The last line of a justified block is flush left.
                set_alignment(v, ALIGN_LINE_LEFT);
                end_line(v);
            }
        }
        break;
    case 'L':
        if (is(node, "L")) {
            if (open) end_line(v);
            set_alignment(v, ALIGN_LINE_LEFT);
            if (!open) end_line(v);
        } else if (is(node, "LINE")) {
            if (ls.alignment == ALIGN_LINE_JUSTIFY) set_alignment(v, ALIGN_LINE_LEFT);
            end_line(v);
            ls.pen_y = clamp32(int64_t(ls.pen_y) + 16);
        } else if (is(node, "LINK")) {
            if (open) {
                const char* target = markup_attribute_value(node, "NAME");
                if (target) {
                    ls.link_target = target;
                    ls.in_link = 1;
                }
            } else {
                ls.in_link = 0;
                ls.link_target = nullptr;
            }
        }
        break;
    case 'P':
        if (is(node, "P")) {
            end_line(v);
            ls.pen_y = clamp32(int64_t(ls.pen_y) + 16);
        } else if (is(node, "PRE")) {
            end_line(v);
            walk.preformatted = open;
        } else if (is(node, "PAGE")) {
            if (open) page(walk, node);
        }
        break;
    case 'R':
        if (is(node, "R")) {
            end_line(v);
            set_alignment(v, open ? ALIGN_LINE_RIGHT : ALIGN_LINE_LEFT);
        }
        break;
    case 'S':
        if (is(node, "SECTION")) section(walk, node);
        break;
    default:
        break;
    }
    return true;
}

}  // namespace

bool document_engine_uses(const DocumentView& v, const MarkupFile* file) {
    if (!file) return false;
    for (int i = 0; i < v.layout_depth; ++i)
        if (v.layouts_in_progress[i] == file) return true;
    // The line's pending nodes are not looked at: every layout starts its
    // line afresh before it reads them.
    const MarkupNode* last = v.line.last_text_node;
    if (!last) return false;
    // A parsed node says which parse it came from; only a node made later (a
    // dot leader) has to be looked for in the list.
    if (last->arena) return last->arena == file->arena;
    for (const MarkupNode* n = file->first; n; n = n->next)
        if (n == last) return true;
    return false;
}

uint32_t parse_color(const char* value) {
    // Six hex digits after the first character; a digit that is missing or
    // not hexadecimal counts as 0.
    const size_t length = value ? std::strlen(value) : 0;
    uint32_t colour = 0;
    for (int k = 0; k < 6; ++k) {
        const size_t i = static_cast<size_t>(k) + 1;
        uint32_t digit = 0;
        if (i < length) {
            const int c = std::toupper(static_cast<unsigned char>(value[i]));
            if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        }
        colour |= digit << (20 - 4 * k);
    }
    return colour;
}

void layout_document(DocumentView& v) {
    if (v.screen.viewport.width == 0 || !v.page.current_document) return;
    MarkupFile* doc = v.page.current_document;
    if (v.layout_depth >= LAYOUT_DEPTH_MAX) return;
    for (int i = 0; i < v.layout_depth; ++i)
        if (v.layouts_in_progress[i] == doc) return;
    v.layouts_in_progress[v.layout_depth++] = doc;
    ++v.position_serial;  // every node's position is reset below

    line_state_start(v);
    v.page.pending_link_set = 0;
    v.page.scroll_position = 0;
    v.page.document_bottom = -1;
    v.page.link_area_count = 0;
    v.page.bar_scroll = -1;
    v.screen.page_bar = v.screen.sprite_list ? sprite_find_by_name(v.screen.sprite_list, "page") : nullptr;

    Walk walk;
    walk.view = &v;
    walk.document = doc;
    if (doc->sections)
        for (MarkupNode* s = doc->sections->first; s; s = s->next)
            if (s->text) walk.sections.emplace(std::string_view(s->text), s);

    bool finished = true;
    for (MarkupNode* node = doc->first; node; node = node->next) {
        node->has_position = 0;  // a node that this layout never positions is not drawn
        if (node->type == NODE_TEXT) {
            place_node(v, node);
            if (walk.preformatted && node->line_break) end_line(v);
        } else if (node->type == NODE_TAG) {
            if (!tag(walk, node)) {
                finished = false;
                break;
            }
        }
    }
    --v.layout_depth;
    // Counted again at the end: a hook called during the walk (an immediate
    // link) may have drawn while positions were still being reset.
    ++v.position_serial;
    // An immediate link replaced the document: the state now belongs to the
    // layout of the one that replaced it.
    if (!finished) return;

    end_line(v);
    v.page.redraw_pending = 0;
    if (v.hooks.save_layout) v.hooks.save_layout(v.page.link_areas, v.page.link_area_count, doc->sections);
}

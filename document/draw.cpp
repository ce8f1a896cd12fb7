// Drawing: puts the laid-out document into the frame buffer. It keeps the
// scroll position inside the document, shows the title, erases the document
// area, moves the page bar, and draws pictures, text, the underline of the
// selected link and the ticks. Scrolling never lays out again: drawing only
// subtracts the scroll position from the positions layout gave.
//
// A redraw looks only at the nodes whose vertical extent can reach the
// viewport: the drawing index (DrawIndex) lists the positioned nodes of the
// shown document band by band. Among the nodes it finds, drawing keeps the
// order and applies the very tests of the plain walk over the whole list, so
// both draw the same pixels (and leave the fonts' tints and the pen colour
// the same); the tests and the fuzzer hold the two against each other.
#include <algorithm>
#include <cstdint>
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
//
// A document uses a handful of colours, so the nodes are dealt into one
// chain per colour in one walk and the chains joined in rising colour: no
// memory for each node, which a long article would need millions of. With
// very many colours the nodes go through an array and a stable sort, with
// the same result.
constexpr size_t COLOR_CHAINS_MAX = 1024;

void sort_by_color(MarkupFile* file) {
    struct Chain {
        int32_t color;
        MarkupNode* first;
        MarkupNode* last;
    };
    std::vector<Chain> chains;  // by rising colour
    size_t count = 0;
    auto chain_of = [&chains](int32_t color) -> std::vector<Chain>::iterator {
        return std::lower_bound(chains.begin(), chains.end(), color,
                                [](const Chain& c, int32_t value) { return c.color < value; });
    };
    bool few = true;
    const MarkupNode* previous = nullptr;  // colours come in runs: a run's colour is looked up once
    for (const MarkupNode* n = file->first; n; previous = n, n = n->next) {
        ++count;
        if (!few || (previous && previous->color == n->color)) continue;
        const int32_t color = static_cast<int32_t>(n->color);
        auto at = chain_of(color);
        if (at != chains.end() && at->color == color) continue;
        if (chains.size() == COLOR_CHAINS_MAX) {
            few = false;
            continue;
        }
        chains.insert(at, Chain{color, nullptr, nullptr});
    }
    if (count < 2) return;
    if (few) {
        Chain* current = &chains.front();  // colours come in runs
        for (MarkupNode* n = file->first; n;) {
            MarkupNode* next = n->next;
            const int32_t color = static_cast<int32_t>(n->color);
            if (current->color != color) current = &*chain_of(color);
            (current->last ? current->last->next : current->first) = n;
            current->last = n;
            n = next;
        }
        MarkupNode* last = nullptr;
        for (Chain& c : chains) {
            if (!c.first) continue;
            (last ? last->next : file->first) = c.first;
            last = c.last;
        }
        last->next = nullptr;
        file->last = last;
        return;
    }
    std::vector<MarkupNode*> nodes;
    nodes.reserve(count);
    for (MarkupNode* n = file->first; n; n = n->next) nodes.push_back(n);
    std::stable_sort(nodes.begin(), nodes.end(), [](const MarkupNode* x, const MarkupNode* y) {
        return static_cast<int32_t>(x->color) < static_cast<int32_t>(y->color);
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

// Shows the title a TITLE tag names; any other node is passed over.
void draw_title_of(DocumentView& v, MarkupNode* node) {
    if (node->type != NODE_TAG || !node->text || std::strcmp(node->text, "TITLE") != 0) return;
    {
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


// ---- The drawing index --------------------------------------------------------------

// Node positions and colours change only where position_serial is counted
// (layout, line building, preparation); the node list changes only in
// layout, in preparation and in the colour sort here, which drops the index. So the
// index stays good while the document, its ends and the serial are those it
// was made from and the document has been sorted. A document freed and
// another parsed at the same address starts unsorted, so an index of a freed
// document is never taken for a new one.
bool index_is_current(const DocumentView& v, const MarkupFile* doc) {
    const DrawIndex& ix = v.draw_index;
    return ix.made && ix.document == doc && ix.first == doc->first && ix.last == doc->last &&
           ix.position_serial == v.position_serial;
}

// A node of more bands than this is looked at on every drawing instead of
// being listed in each band (a picture a million pixels tall).
constexpr int64_t TALL_BANDS = 4096;

// The bands a positioned node reaches, from y to y + height, both included
// (see visible()).
struct NodeBands {
    int64_t first, last;
    bool tall() const { return last - first >= TALL_BANDS; }
};
NodeBands bands_of(const MarkupNode* n) {
    const int64_t top = n->y;
    const int64_t bottom = std::max<int64_t>(top, top + n->height);
    return NodeBands{top >> DRAW_BAND_SHIFT, bottom >> DRAW_BAND_SHIFT};
}

struct BandEntry {
    int64_t band;
    uint32_t node;
};

// Fills `out` with the nodes of `nodes` (all positioned) that are on STAY
// pages (`stay`) or not, band by band, each band's nodes in list order;
// nodes too tall to list are left out (they are in DrawIndex::tall). The
// bands of a document lie close together, so the entries are counted band
// by band and put in place in two walks over the nodes, without a list of
// entries beside the result: a long article has millions.
void make_bands(const std::vector<MarkupNode*>& nodes, bool stay, DrawBands& out) {
    out.bands.clear();
    out.starts.clear();
    out.entries.clear();
    auto each_entry = [&](auto visit) {
        for (uint32_t number = 0; number < uint32_t(nodes.size()); ++number) {
            const MarkupNode* n = nodes[number];
            if ((n->stay != 0) != stay) continue;
            const NodeBands nb = bands_of(n);
            if (nb.tall()) continue;
            for (int64_t b = nb.first; b <= nb.last; ++b) visit(b, number);
        }
    };
    uint64_t count_all = 0;
    int64_t low = INT64_MAX, high = INT64_MIN;
    each_entry([&](int64_t b, uint32_t) {
        ++count_all;
        low = std::min(low, b);
        high = std::max(high, b);
    });
    if (count_all == 0) {
        out.starts.push_back(0);
        return;
    }
    const uint64_t span = uint64_t(high - low) + 1;
    if (span <= 4 * count_all + 4096) {
        // A counting sort.
        std::vector<uint32_t> count(span + 1, 0);
        each_entry([&](int64_t b, uint32_t) { ++count[size_t(b - low) + 1]; });
        for (size_t i = 1; i <= span; ++i) count[i] += count[i - 1];
        out.entries.resize(count_all);
        for (size_t b = 0; b < span; ++b)
            if (count[b + 1] > count[b]) {
                out.bands.push_back(low + int64_t(b));
                out.starts.push_back(count[b]);
            }
        each_entry([&](int64_t b, uint32_t number) { out.entries[count[size_t(b - low)]++] = number; });
    } else {
        // Bands far apart (nodes placed at wild heights): the entries are
        // sorted by band, their order within a band kept.
        std::vector<BandEntry> entries;
        entries.reserve(count_all);
        each_entry([&](int64_t b, uint32_t number) { entries.push_back(BandEntry{b, number}); });
        std::stable_sort(entries.begin(), entries.end(), [](const BandEntry& x, const BandEntry& y) { return x.band < y.band; });
        for (size_t i = 0; i < entries.size(); ++i) {
            if (out.bands.empty() || out.bands.back() != entries[i].band) {
                out.bands.push_back(entries[i].band);
                out.starts.push_back(uint32_t(i));
            }
            out.entries.push_back(entries[i].node);
        }
    }
    out.starts.push_back(uint32_t(out.entries.size()));
}

void make_index(DocumentView& v, MarkupFile* doc) {
    DrawIndex& ix = v.draw_index;
    ix.nodes.clear();
    ix.titles.clear();
    ix.tall.clear();
    size_t positioned = 0;
    for (const MarkupNode* n = doc->first; n; n = n->next) positioned += n->has_position ? 1 : 0;
    ix.nodes.reserve(positioned);
    for (MarkupNode* n = doc->first; n; n = n->next) {
        if (n->type == NODE_TAG && n->text && std::strcmp(n->text, "TITLE") == 0) ix.titles.push_back(n);
        if (!n->has_position) continue;
        if (bands_of(n).tall()) ix.tall.push_back(uint32_t(ix.nodes.size()));
        ix.nodes.push_back(n);
    }
    make_bands(ix.nodes, false, ix.scrolling);
    make_bands(ix.nodes, true, ix.still);
    ix.document = doc;
    ix.first = doc->first;
    ix.last = doc->last;
    ix.position_serial = v.position_serial;
    ix.made = true;
}

// Adds the nodes of `bands` that reach into rows `low` to `high` (both
// included) to `found`, each once: a node listed in several bands is taken
// from the first of its bands that the rows reach.
void find_in_bands(const DrawIndex& ix, const DrawBands& bands, int64_t low, int64_t high, std::vector<uint32_t>& found) {
    const int64_t first = low >> DRAW_BAND_SHIFT, last = high >> DRAW_BAND_SHIFT;
    auto at = std::lower_bound(bands.bands.begin(), bands.bands.end(), first);
    for (; at != bands.bands.end() && *at <= last; ++at) {
        const size_t i = size_t(at - bands.bands.begin());
        for (uint32_t k = bands.starts[i]; k < bands.starts[i + 1]; ++k) {
            const uint32_t number = bands.entries[k];
            const int64_t own_first = int64_t(ix.nodes[number]->y) >> DRAW_BAND_SHIFT;
            if (std::max(own_first, first) == *at) found.push_back(number);
        }
    }
}

// The nodes that can be visible at scroll position `s`, in list order: every
// node that visible() accepts is among them.
const std::vector<uint32_t>& nodes_near_viewport(DrawIndex& ix, const Viewport& viewport, int s) {
    std::vector<uint32_t>& found = ix.found;
    found.clear();
    // visible(): y + height >= top and y < bottom, on the screen. Such a
    // node reaches row `top` or a row below it up to bottom - 1 (row `top`
    // alone when the viewport has no height).
    const int64_t top = viewport.top, rows_below = std::max<int64_t>(0, int64_t(viewport.bottom) - 1 - viewport.top);
    find_in_bands(ix, ix.scrolling, top + s, top + s + rows_below, found);
    find_in_bands(ix, ix.still, top, top + rows_below, found);
    found.insert(found.end(), ix.tall.begin(), ix.tall.end());
    std::sort(found.begin(), found.end());
    return found;
}

// Whether a tick drawn by draw_tick() could put any pixel on the screen: the
// test sprite_blit_clipped makes first. Looking up a link's target in the
// visited list or the settings is left out for ticks that cannot.
bool tick_may_show(const DocumentView& v, const LinkArea& area, int d) {
    const Sprite* tick = v.screen.tick_sprite;
    if (tick->frame_count < 1) return false;
    const int64_t y = clamp32(int64_t(area.bottom) - 9 - d);
    return y + tick->frame_h[0] > v.screen.viewport.clip.top && y < v.screen.viewport.clip.bottom;
}

}  // namespace

bool document_fast_drawing = true;

void draw_document(DocumentView& v) {
    if (v.screen.viewport.width == 0 || !v.page.current_document || !v.page.redraw_pending) return;
    MarkupFile* doc = v.page.current_document;

    // Keep the scroll position inside the document.
    const int64_t max = int64_t(v.page.document_bottom) - v.screen.viewport.bottom;
    if (max <= 0) v.page.scroll_position = 0;
    else if (v.page.scroll_position < 0) v.page.scroll_position = 0;
    else if (v.page.scroll_position > max) v.page.scroll_position = static_cast<int>(max);
    const int s = v.page.scroll_position;

    // The index is taken only while it still describes the list; the
    // titles are then read from it, in list order.
    const bool fast = document_fast_drawing;
    if (fast && index_is_current(v, doc)) {
        for (MarkupNode* node : v.draw_index.titles) draw_title_of(v, node);
    } else {
        for (MarkupNode* node = doc->first; node; node = node->next) draw_title_of(v, node);
    }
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

    bool sorted_now = false;
    if (!doc->layout_done) {
        sort_by_color(doc);
        doc->layout_done = 1;
        doc->saved_bottom = v.page.document_bottom;
        sorted_now = true;
        v.draw_index.made = false;  // the list order it holds may be gone
    }

    // Pictures first, then text, each in list order.
    auto draw_picture = [&v, s](MarkupNode* n) {
        if (!n->has_position || !n->picture || n->type != NODE_TAG) return;
        const int64_t y = screen_y(n->y, n->stay, s);
        if (visible(v.screen.viewport, y, n->height)) sprite_blit_clipped(n->picture, n->x, static_cast<int>(y), 0, v.screen.viewport.clip);
    };
    auto draw_text = [&v, s](MarkupNode* n) {
        if (!n->has_position || n->type != NODE_TEXT || !n->font) return;
        const int64_t y = screen_y(n->y, n->stay, s);
        if (visible(v.screen.viewport, y, n->height))
            text_draw(n->font, n->text, n->x, static_cast<int>(y), static_cast<int32_t>(n->color), v.screen.viewport.clip);
    };
    if (fast) {
        if (sorted_now || !index_is_current(v, doc)) make_index(v, doc);
        const std::vector<uint32_t>& near = nodes_near_viewport(v.draw_index, v.screen.viewport, s);
        for (uint32_t i : near) draw_picture(v.draw_index.nodes[i]);
        for (uint32_t i : near) draw_text(v.draw_index.nodes[i]);
    } else {
        for (MarkupNode* n = doc->first; n; n = n->next) draw_picture(n);
        for (MarkupNode* n = doc->first; n; n = n->next) draw_text(n);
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
            const int d = a.stay ? 0 : s;
            if (fast && !tick_may_show(v, a, d)) continue;
            if (a.target && v.hooks.visited_contains(a.target)) draw_tick(v, a, d);
        }
    }
    if (v.screen.setup_mode == 1 && v.screen.tick_sprite && v.hooks.settings_matching) {
        // A settings link reads "reg://NAME#VALUE": its tick marks the value
        // in force, whichever of the settings holds it.
        for (int i = 0; i < count; ++i) {
            const LinkArea& a = v.page.link_areas[i];
            if (!a.target) continue;
            if (fast && !tick_may_show(v, a, a.stay ? 0 : s)) continue;
            const int hash = find_substring("#", a.target);
            if (hash < 0) continue;
            const int matches = v.hooks.settings_matching(a.target + hash + 1);
            for (int k = 0; k < matches; ++k) draw_tick(v, a, a.stay ? 0 : s);
        }
    }
    v.page.redraw_pending = 0;
}

int page_bar_scroll_at(int offset, int bar_width, int document_bottom, int viewport_bottom) {
    if (bar_width <= 0 || document_bottom <= 0) return 0;
    int64_t o = std::clamp<int64_t>(offset, 0, bar_width);
    int64_t s = o * document_bottom / bar_width - viewport_bottom;
    return static_cast<int>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

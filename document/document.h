// The document engine: preparation (fonts, sizes, pictures), layout (the tag
// walk and the line building with link areas) and drawing of the shown
// document into the frame buffer.
#pragma once
#include <cstdint>
#include <vector>
#include "display/display.h"
#include "document/engine.h"

struct MarkupFile;
struct MarkupNode;
struct Sprite;
struct SpriteList;

// ---- Link areas -------------------------------------------------------------

struct LinkArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // y at scroll 0 (on the screen for STAY areas)
    const char* target = nullptr;  // borrowed from the LINK tag's NAME value
    int32_t selected = 0;
    int32_t stay = 0;
};

constexpr int LINK_AREA_MAX = 10240;

// ---- Seams to the viewer --------------------------------------------------------
// The engine is built and tested below the viewer; the viewer fills these in.

struct DocumentHooks {
    // Opens an immediate link's target (IMMLINK without ".zml"); may be null
    // in tests. The viewer follows it as a document's own link, not the
    // reader's: it never leaves the viewer.
    int (*open_link)(const char* target) = nullptr;
    // Layout's results for the current history entry.
    void (*save_layout)(const LinkArea* areas, int count, MarkupFile* sections) = nullptr;
    // The visited list.
    int (*visited_contains)(const char* name) = nullptr;
    // How many of the five settings ("cover", "panel", "music", "samplerate",
    // "fullscreen", as last read) have the text `value`.
    int (*settings_matching)(const char* value) = nullptr;
};

// ---- The screen a document is shown on -------------------------------------------
// Filled by screen loading; the engine reads it and keeps the fonts and the
// page bar it found there. Every sprite belongs to `sprite_list`.

struct Viewport {
    int32_t left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
    Rect clip;  // {left, top, right, bottom + 1}
};

struct Screen {
    SpriteList* sprite_list = nullptr;  // the sprites of the current screen
    Viewport viewport;                  // the document area ("viewport")
    Sprite* back_sprite = nullptr;        // background under the viewport ("back")
    Sprite* title_back_sprite = nullptr;  // background under the title area (second "title")
    Rect title_rect;
    Sprite* tick_sprite = nullptr;      // "ptaszek.bmp"
    Sprite* line_sprite = nullptr;      // the underline picture ("linia.jpg")
    Sprite* page_bar = nullptr;         // the screen's "page" bar, found by each layout
    Sprite* current_font = nullptr;     // survives between documents; forgotten with the screen
    int setup_mode = 0;                 // the settings screen: links to settings get ticks
    // Counts screen changes, so that a layout interrupted by one (an
    // immediate link that loads another screen) can tell that its document
    // is stale.
    uint32_t generation = 0;
};

// ---- The shown document ----------------------------------------------------------

struct Page {
    MarkupFile* current_document = nullptr;  // borrowed from the viewer's documents
    int scroll_position = 0;  // pixels; the reader moves it, layout zeroes it, drawing clamps it
    int document_bottom = -1; // lowest pen_y of the last layout outside STAY pages; -1 for none
    int redraw_pending = 0;   // set by whatever changes what should be seen, cleared by drawing
    int selected_link = -1;   // index into link_areas, -1 for none
    LinkArea link_areas[LINK_AREA_MAX];
    int link_area_count = 0;
    // An immediate link to a document met during layout, opened after the frame.
    int pending_link_set = 0;
    char pending_link[1024] = {};
    // The scroll position and document bottom the page bar was last set for:
    // a document restored from the history without a layout may have another
    // length at the same scroll position.
    int bar_scroll = -1;
    int32_t bar_bottom = -1;
};

// ---- What drawing finds the visible nodes by --------------------------------------
// A redraw visits only the nodes whose vertical extent can reach the
// viewport: drawing keeps, for the document it last drew, its positioned
// nodes in drawing order and, per band of 2^DRAW_BAND_SHIFT pixels, which of
// them reach into the band. It is made again whenever the positions it was
// made from may have changed (see draw.cpp).

constexpr int DRAW_BAND_SHIFT = 8;  // bands of 256 pixels

// Nodes by band: the band numbers in rising order, and for band i the
// entries from starts[i] to starts[i + 1], numbers into DrawIndex::nodes in
// rising order.
struct DrawBands {
    std::vector<int64_t> bands;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> entries;
};

struct DrawIndex {
    // What it was made from: the document, its first and last node and the
    // position count at the time (DocumentView::position_serial).
    const MarkupFile* document = nullptr;
    const MarkupNode* first = nullptr;
    const MarkupNode* last = nullptr;
    uint64_t position_serial = 0;
    bool made = false;
    std::vector<MarkupNode*> nodes;   // the positioned nodes in list (drawing) order
    std::vector<MarkupNode*> titles;  // the TITLE tags in list order
    DrawBands scrolling;              // nodes that scroll, by y at scroll 0
    DrawBands still;                  // nodes of STAY pages, by y on the screen
    std::vector<uint32_t> tall;       // nodes too tall to list band by band: always looked at
    std::vector<uint32_t> found;      // scratch: the nodes one drawing looks at
};

// True (the default): drawing looks only at the nodes the index finds near
// the viewport. False: every node of the document is looked at, the plain
// walk the tests hold the fast way against. Both draw the same pixels.
extern bool document_fast_drawing;

// ---- Everything the engine works on -------------------------------------------------
// The viewer owns one and hands it to every function of the engine; tests
// make their own. A fresh DocumentView is the engine's start state.

// Layouts in progress, innermost last. An immediate link may open a document
// that is laid out inside this one. A document already being laid out is not
// laid out again inside itself (an immediate link to its own page), and the
// nesting is bounded, so documents that open each other immediately cannot
// recurse without end.
constexpr int LAYOUT_DEPTH_MAX = 8;

struct DocumentView {
    Screen screen;
    Page page;
    LineState line;  // the line being built; colours and the last word survive layouts
    DocumentHooks hooks;
    MarkupFile* layouts_in_progress[LAYOUT_DEPTH_MAX] = {};
    int layout_depth = 0;
    // Counts what may change node positions, colours or the node list:
    // every layout, every node placed, every line ended and every
    // preparation. The drawing index is made again when it moved.
    uint64_t position_serial = 0;
    DrawIndex draw_index;
};

// ---- Preparation ---------------------------------------------------------------

int prepare_document(DocumentView& view, MarkupFile* file);

// ---- Layout --------------------------------------------------------------------

// Lays out the page's current document on the screen.
void layout_document(DocumentView& view);
uint32_t parse_color(const char* value);
// The column edges a PAGE tag sets from its START and END values (read as
// atoi reads them, null as 0): START is a percentage of the viewport's width
// from the viewport's left edge, END a percentage of it from the screen's
// left edge. Large values are held where nothing overflows. zanto-pack's
// check places its columns with them too.
int32_t page_column_left(const char* start, int32_t viewport_left, int32_t viewport_width);
int32_t page_column_right(const char* end, int32_t viewport_width);

// True while the engine still refers into `file`: it is being laid out, or
// the line state keeps one of its words for the next layout (a dot leader at
// the start of a document measures from the last word placed before it).
// Whoever owns documents keeps such a one.
bool document_engine_uses(const DocumentView& view, const MarkupFile* file);

// Line building (used by layout).
void place_node(DocumentView& view, MarkupNode* node);
void flush_line(DocumentView& view);
void add_link_area(DocumentView& view, int left, int top, int right, int bottom, const char* target);

// ---- Drawing -------------------------------------------------------------------

// Draws the page into the frame buffer when a redraw is pending.
void draw_document(DocumentView& view);

// The page bar shows how far down the reader has come: its drawn length is
// (scroll + viewport bottom) / document bottom of its width. This is the
// other way round, for dragging the bar: the scroll position at which the
// drawn length ends `offset` pixels into a bar `bar_width` wide (offset held
// to 0 ... bar_width). The result may lie outside the document; the drawing
// clamps it as it clamps every scroll position.
int page_bar_scroll_at(int offset, int bar_width, int document_bottom, int viewport_bottom);

// Forgets every pointer into the current sprite list (the current font, the
// page bar, the backing sprites, the tick, the underline, the last placed
// word and its font). The viewer calls it when the sprite list is destroyed,
// before the new screen's viewport and backing sprites are set up again.
// Colours are kept, as they are kept from one document to the next.
void document_forget_screen(DocumentView& view);

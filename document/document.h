// The document engine: preparation (fonts, sizes, pictures), layout (the tag
// walk and the line building with link areas) and drawing of the shown
// document into the frame buffer.
#pragma once
#include <cstdint>
#include "display/display.h"

struct MarkupFile;
struct MarkupNode;
struct Sprite;

// ---- Link areas -------------------------------------------------------------

struct LinkArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // y at scroll 0 (on the screen for STAY areas)
    const char* target = nullptr;  // borrowed from the LINK tag's NAME value
    int32_t selected = 0;
    int32_t stay = 0;
};

constexpr int LINK_AREA_MAX = 10240;
extern LinkArea link_areas[LINK_AREA_MAX];
extern int link_area_count;

// ---- The screen's document area (set by screen loading) -----------------------

struct Viewport {
    int32_t left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
    Rect clip;  // {left, top, right, bottom + 1}
};
extern Viewport viewport;
extern Sprite* back_sprite;        // background under the viewport ("back")
extern Sprite* title_back_sprite;  // background under the title area (second "title")
extern Rect title_rect;
extern Sprite* tick_sprite;        // "ptaszek.bmp"

// ---- Seams to the shell -------------------------------------------------------
// The engine is built and tested before the shell; the shell fills these in.

struct DocumentHooks {
    // Opens a link target (IMMLINK without ".zml"); may be null in tests.
    int (*open_link)(const char* target) = nullptr;
    // Layout's results for the current history entry (history_depth).
    void (*save_layout)(const LinkArea* areas, int count, MarkupFile* sections) = nullptr;
    // The visited list.
    int (*visited_contains)(const char* name) = nullptr;
    // How many of the five settings ("cover", "panel", "music", "samplerate",
    // "fullscreen", as last read) have the text `value`.
    int (*settings_matching)(const char* value) = nullptr;
};
extern DocumentHooks document_hooks;

// ---- Preparation ---------------------------------------------------------------

extern Sprite* current_font;  // survives between documents; cleared when the screen changes
int prepare_document(MarkupFile* file);

// ---- Layout --------------------------------------------------------------------

void layout_document();
uint32_t parse_color(const char* value);
extern Sprite* page_bar;

// True while the engine still refers into `file`: it is being laid out, or
// the line state keeps one of its words for the next layout (a dot leader at
// the start of a document measures from the last word placed before it).
// Whoever owns documents keeps such a one.
bool document_engine_uses(const MarkupFile* file);

// Line building (used by layout).
void place_node(MarkupNode* node);
void flush_line();
void add_link_area(int left, int top, int right, int bottom, const char* target);

// ---- Drawing -------------------------------------------------------------------

void draw_document();
extern int bar_scroll;

// Forgets every pointer into the current sprite list (current_font, the page
// bar, the backing sprites, the tick, the last placed word and its font). The
// shell calls it when the sprite list is destroyed, before the new screen's
// viewport and backing sprites are set up again. Colours are kept, as they
// are kept from one document to the next.
void document_forget_screen();

// Back to the start state: document_forget_screen(), no link areas, an empty
// viewport and title area, the line state and colours of a fresh start. The
// hooks are left alone (the shell sets them once). Tests use it.
void document_reset();

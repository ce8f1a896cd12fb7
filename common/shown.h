// State of the document on the screen, shared by the shell, the link
// dispatcher, the document engine and the screen-definition loader. Each
// variable notes who writes it; everyone may read it.
#pragma once

struct MarkupFile;
struct SpriteList;

extern MarkupFile* current_document;  // set by the link dispatcher
extern int scroll_position;           // pixels; input and dispatcher change it, layout zeroes it, drawing clamps it
extern int document_bottom;           // lowest pen_y of the last layout outside STAY pages; -1 for none
extern int redraw_pending;            // set by whoever changes what should be seen, cleared by drawing
extern int selected_link;             // index into link_areas, -1 for none
extern int history_depth;             // entries of the history in use
extern int pending_link_set;          // an immediate link to a document met during layout
extern char pending_link[1024];
extern SpriteList* sprite_list;       // the sprites of the current screen (owned by screen loading)
extern int setup_mode;                // the viewer runs as the settings screen (owned by the shell)

// Puts every variable above back to its start value (tests use it).
void shown_reset();

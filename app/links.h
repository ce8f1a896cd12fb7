// The link dispatcher and the document history: every action of the reader
// ends in open_link.
#pragma once
#include <cstdint>
#include "document/document.h"

struct MarkupFile;

constexpr int HISTORY_SIZE = 128;
constexpr int HISTORY_LINKS = 1638;

struct HistoryEntry {
    MarkupFile* document = nullptr;  // borrowed
    int32_t scroll_position = 0;
    int32_t selected_link = -1;
    LinkArea saved_links[HISTORY_LINKS];
    int32_t saved_link_count = 0;
    MarkupFile* sections = nullptr;  // borrowed
};

// The back stack (the viewer owns it).
struct History {
    HistoryEntry entries[HISTORY_SIZE];
    int depth = 0;           // entries in use
    int screen_nesting = 0;  // screen links being loaded, one inside another
};

// Follows a link the reader chose (or the reader's settings name).
int open_link(const char* target);
// True when the dispatcher would do nothing with `target` but play it as a
// module (".xm", ".mo3"): no document, setting, URL, program or screen.
bool link_is_module_only(const char* target);
int history_find(const char* name);
int history_back();
void history_home();
// Loads `screen` again and reads every document of the history anew for
// it, keeping the depth and each entry's scroll position and selected link
// (the files may have changed: a reload of a source folder). A document that
// cannot be read any more leaves the history.
void history_reload(const char* screen);
// Every entry forgets its document (a screen change made them unusable).
void history_forget_documents();
// Fills document_hooks with the dispatcher, the history and the settings,
// and makes the search open its results through the dispatcher.
void links_install_hooks();

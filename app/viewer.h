// The viewer's state, in one place with one owner: the shell defines the one
// Viewer of the program, and every module of the viewer reads and changes
// its own part of it. The layers below get the parts they work on passed to
// them (the document engine its DocumentView).
#pragma once
#include <string>
#include <unordered_set>

#include "app/desktop.h"
#include "app/document_cache.h"
#include "app/input.h"
#include "app/links.h"
#include "app/settings.h"
#include "document/document.h"

struct MarkupFile;

struct Viewer {
    DocumentView doc;    // the screen, the shown page, the engine's line state and hooks
    DocumentCache documents;  // owns every parsed document; the rest borrow
    History history;     // the back stack
    Settings settings;   // the settings in force
    InputState input;    // keys, pointer, scroll repeat, the cover
    DesktopState desktop;  // full screen key, window place, muted music, icon
    // Modes and flags of the shell.
    int sound_enabled = 0;
    int first_setup = 0;  // no settings yet: the settings page opens first
    int no_cover = 0;
    MarkupFile* visited = nullptr;  // the visited list (history.log), in the file's order
    std::unordered_set<std::string> visited_names;  // the same names, to look up
    int display_created = 0;
    int screen_width = 0, screen_height = 0;
    int main_window = 0;          // 1 once the window exists
    int window_needs_frame = 0;   // set by a Paint message: the window needs the frame again
    bool script_mode = false;     // input comes from a script (--script)
    std::string history_path;     // where history.log is kept this run
    bool history_log_unreadable = false;  // history.log is there but could not be read: not written back
    std::string music_name;       // the module playing, empty for none
    // Live preview of a source folder (--source, --watch; app/live.h).
    std::string screen_path;      // the screen shown, loaded again by a reload
    bool watch = false;           // a change to the folder reloads
    int watch_ticks = 0;          // timer ticks since the watcher last looked
    bool reloading = false;       // a reload is loading the screen again
};

extern Viewer viewer;

// Back to the start state, the layers below included (the display, the
// search and its dialog, the platform's queue): tests use it between cases.
void viewer_reset();

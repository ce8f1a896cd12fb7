// The link dispatcher and the document history.
//
// open_link looks at which fixed substrings a target contains and does
// everything that matches, in a fixed order: quit, write a setting, split off
// a section, open a document, play a module, open a URL, start a program,
// load a screen. The tests are not exclusive; documents rely on that.
//
// The history is a back stack of 128 entries. An entry only borrows its
// document from the document cache, which frees a document once no entry,
// shown document, link area or layout uses it. An entry above the depth keeps
// its document and is still found by history_find, so a document left by
// "home" or by a screen's immediate link is shown again without being parsed.
#include "app/links.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/document_cache.h"
#include "app/input.h"
#include "app/live.h"
#include "app/locate.h"
#include "app/music.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "common/strings.h"
#include "display/display.h"
#include "document/document.h"
#include "markup/markup.h"
#include "platform/platform.h"
#include "search/search_dialog.h"
#include "vdisk/vdisk.h"
#include "vdisk/vfile.h"


namespace {

constexpr size_t TARGET_LIMIT = 1023;  // longer targets are not links of this viewer
constexpr int SCREEN_NESTING_MAX = 16;


bool contains(const char* text, const char* pattern) { return find_substring(pattern, text) >= 0; }

// The selection restored from an entry: area `index` is selected when it is
// in use.
void restore_selection(int index) {
    Page& page = viewer.doc.page;
    page.selected_link = index;
    clear_link_selection();
    if (page.selected_link >= 0 && page.selected_link < page.link_area_count) page.link_areas[page.selected_link].selected = 1;
}

// The document on the screen keeps where the reader was.
void leave_current_position() {
    History& history = viewer.history;
    Page& page = viewer.doc.page;
    if (history.depth > 0 && history.depth <= HISTORY_SIZE) {
        history.entries[history.depth - 1].scroll_position = page.scroll_position;
        history.entries[history.depth - 1].selected_link = page.selected_link;
    }
}

// Makes room for one more entry when all are in use: the oldest goes.
void make_room() {
    History& history = viewer.history;
    if (history.depth < HISTORY_SIZE) return;
    for (int i = 0; i + 1 < HISTORY_SIZE; i++) history.entries[i] = history.entries[i + 1];
    history.entries[HISTORY_SIZE - 1].document = nullptr;
    history.entries[HISTORY_SIZE - 1].sections = nullptr;
    history.entries[HISTORY_SIZE - 1].saved_link_count = 0;
    history.depth = HISTORY_SIZE - 1;
}

void restore_saved_layout(const HistoryEntry& entry) {
    Page& page = viewer.doc.page;
    page.document_bottom = entry.document->saved_bottom;
    int count = entry.saved_link_count;
    if (count > HISTORY_LINKS) count = HISTORY_LINKS;
    for (int i = 0; i < count; i++) page.link_areas[i] = entry.saved_links[i];
    page.link_area_count = count;
}

// Parses a document the dispatcher opens. From a source folder, a document
// that is missing or cannot be read whole becomes a page that says why.
int parse_document(MarkupFile* document) {
    return vdisk_folder().empty() ? markup_parse(document) : live_parse_document(document);
}

// A document not in the history, or any document named with a section.
// false when it could not be parsed (error.zml was opened instead).
bool open_anew(const char* name, const char* section) {
    History& history = viewer.history;
    Page& page = viewer.doc.page;
    leave_current_position();
    make_room();
    int d = history.depth;
    MarkupFile* document = document_cache_adopt(markup_file_new(name));
    history.entries[d].document = document;
    history.entries[d].saved_link_count = 0;
    history.entries[d].sections = nullptr;
    page.redraw_pending = 1;
    if (!parse_document(document)) {
        // Entry d is not counted, and the next opening replaces it. Only the
        // first failure shows error.zml.
        if (std::strcmp(name, "error.zml") != 0) open_link("error.zml");
        // When error.zml was shown again without a new entry, entry d still
        // holds the failed document; history_find would offer it the next
        // time its name is opened, and it would be laid out unparsed and
        // unprepared. It is forgotten, so that name fails, and shows
        // error.zml, every time.
        if (history.entries[d].document == document) history.entries[d].document = nullptr;
        return false;
    }
    prepare_document(viewer.doc, document);
    page.link_area_count = 0;
    page.current_document = document;
    document->layout_done = 0;
    layout_document(viewer.doc);

    restore_selection(0);

    page.scroll_position = 0;
    if (section && document->sections) {
        for (MarkupNode* n = document->sections->first; n; n = n->next)
            if (n->text && std::strcmp(n->text, section) == 0) page.scroll_position = n->section_offset;
    }
    page.redraw_pending = 1;
    history.depth = d + 1;
    return true;
}

// The document in entry k is shown again.
void show_again(int k) {
    History& history = viewer.history;
    Page& page = viewer.doc.page;
    if (k == history.depth - 1) {
        page.scroll_position = 0;
        page.redraw_pending = 1;
        return;
    }
    leave_current_position();
    if (history.depth >= HISTORY_SIZE) {
        // Entry k moves down with the others when the oldest goes.
        static HistoryEntry kept;
        kept = history.entries[k];
        make_room();
        history.entries[history.depth] = kept;
    } else {
        history.entries[history.depth] = history.entries[k];
    }
    int d = history.depth;
    HistoryEntry& entry = history.entries[d];
    page.link_area_count = 0;
    page.current_document = entry.document;
    page.redraw_pending = 1;
    if (entry.document->layout_done == 1)
        restore_saved_layout(entry);
    else
        layout_document(viewer.doc);
    restore_selection(entry.selected_link);
    page.scroll_position = 0;
    page.redraw_pending = 1;
    history.depth = d + 1;
}

void save_layout(const LinkArea* areas, int count, MarkupFile* sections) {
    History& history = viewer.history;
    if (history.depth < 0 || history.depth >= HISTORY_SIZE) return;
    HistoryEntry& entry = history.entries[history.depth];
    // An entry keeps at most HISTORY_LINKS areas; a restore then shows those.
    if (count > HISTORY_LINKS) count = HISTORY_LINKS;
    if (count < 0) count = 0;
    for (int i = 0; i < count; i++) entry.saved_links[i] = areas[i];
    entry.saved_link_count = count;
    entry.sections = sections;
}

// What the dispatcher's steps see in a target.
bool names_url(const char* name) {
    return contains(name, "mailto:") || contains(name, "http://") || contains(name, "https://") ||
           contains(name, "ftp://");
}

// Only a target that is a web or mail address from its first character goes
// to the desktop: "-http://x" or "file:///etc/passwd?http://" merely name one.
bool is_url(const char* name) {
    for (const char* scheme : {"mailto:", "http://", "https://", "ftp://"})
        if (std::strncmp(name, scheme, std::strlen(scheme)) == 0) return true;
    return false;
}

// Who asked: the reader (a click, a key, a setting's module at start-up) or
// a document by itself (an immediate link met while it was laid out).
enum class Asker { Reader, Document };

int dispatch(const char* target, Asker asker) {
    History& history = viewer.history;
    if (!target || std::strlen(target) > TARGET_LIMIT) return 1;
    DocumentCacheHold hold;

    // 1. Quit.
    if (std::strcmp(target, "zanto://exit") == 0) platform_post_quit();

    // 2. Setting: "reg://" name "#" value.
    bool is_setting = contains(target, "reg://");
    if (is_setting) {
        const char* slash = std::strchr(target, '/');
        std::string name = slash + 2;
        size_t hash = name.find('#');
        if (hash != std::string::npos) name.resize(hash);
        const char* value_hash = std::strchr(target, '#');
        const char* value = value_hash ? value_hash + 1 : target;
        // A screen setting may only name a screen the magazine has: one that
        // stored another would end every later start of the viewer.
        if ((name == "panel" || name == "cover") && !screen_exists(value))
            std::fprintf(stderr, "zanto: the setting \"%s\" is kept: this magazine has no screen [%s]\n",
                         name.c_str(), value);
        else
            settings_write(name.c_str(), value);
        settings_read();
    }

    // 3. Section split.
    std::string document = target;
    std::string section;
    bool has_section = false;
    if (!is_setting) {
        int i = find_substring("#", target);
        if (i >= 0) {
            section = target + i;
            document.resize(size_t(i));
            has_section = true;
            std::printf("%s\n", section.c_str());
            std::fflush(stdout);
        }
    }
    const char* name = document.c_str();

    // 4. Document.
    if (contains(name, ".zml") || contains(name, ".hdp")) {
        if (!visited_contains(name)) {
            visited_add(name);
            // A run that may end without its shutdown (a browser page closed
            // or reloaded) keeps each name as it is read.
            if (platform_ends_unannounced() && !viewer.history_log_unreadable) {
                history_log_write(viewer.history_path);
                platform_keep_files();
            }
        }
        int k = has_section ? -1 : history_find(name);
        if (k >= 0)
            show_again(k);
        else if (!open_anew(name, has_section ? section.c_str() : nullptr))
            return 1;
    }

    // 5. Music module.
    if (viewer.sound_enabled == 1 && (contains(name, ".mo3") || contains(name, ".xm"))) {
        if (!music_play(name)) return 0;
    }

    // A document may not hand anything to the desktop or start a program by
    // itself: those wait for the reader's click.
    const bool leaves_the_viewer = names_url(name) || contains(name, ".exe");
    if (leaves_the_viewer && asker == Asker::Document)
        std::fprintf(stderr, "zanto: an immediate link does not open [%s]: that needs the reader's click\n",
                     name);

    // 6. URL. Secure links open like plain ones.
    if (asker == Asker::Reader && names_url(name)) {
        if (is_url(name))
            platform_open_url(name);
        else
            std::fprintf(stderr, "zanto: [%s] is not a web or mail address; it is not opened\n", name);
    }

    // 7. Program: full screen is left first, then the program starts and the
    // viewer ends.
    if (asker == Asker::Reader && contains(name, ".exe")) {
        if (viewer.settings.fullscreen == 1 && viewer.display_created) platform_window_leave_fullscreen();
        // The viewer or its launcher named by a magazine that does not carry
        // them (an installed viewer): this viewer starts again on the magazine.
        if (auto own = magazine_own_program(name)) {
            platform_start_self(*own);
        } else if (!platform_start_program(name, nullptr)) {
            // Without a word the viewer would simply vanish.
            if (platform_resolve_program(name).empty())
                std::fprintf(stderr, "zanto: cannot start [%s]: there is no such program in the magazine's folder\n",
                             name);
            else
                std::fprintf(stderr, "zanto: cannot start [%s]: it could not be run\n", name);
        }
        platform_post_quit();
    }

    // 8. Screen. A screen's start document may name a screen, whose start
    // document may name the first again: past SCREEN_NESTING_MAX screens
    // loaded inside one another the link is ignored instead of recursing
    // until the stack runs out.
    if (!is_setting && contains(name, ".sdl") && history.screen_nesting < SCREEN_NESTING_MAX) {
        history.depth = 0;
        history.screen_nesting++;
        load_screen(name);
        history.screen_nesting--;
        viewer.doc.page.redraw_pending = 1;
    }
    return 1;
}

int open_immediate_link(const char* target) { return dispatch(target, Asker::Document); }

}  // namespace

int open_link(const char* target) { return dispatch(target, Asker::Reader); }

bool link_is_module_only(const char* target) {
    if (!target || !(contains(target, ".mo3") || contains(target, ".xm"))) return false;
    return std::strcmp(target, "zanto://exit") != 0 && !contains(target, "reg://") && !contains(target, "#") &&
           !contains(target, ".zml") && !contains(target, ".hdp") && !names_url(target) &&
           !contains(target, ".exe") && !contains(target, ".sdl") && std::strlen(target) <= TARGET_LIMIT;
}

int history_find(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < HISTORY_SIZE; i++) {
        MarkupFile* d = viewer.history.entries[i].document;
        if (d && d->name && std::strcmp(d->name, name) == 0) return i;
    }
    return -1;
}

int history_back() {
    History& history = viewer.history;
    Page& page = viewer.doc.page;
    if (history.depth == 1) return 0;
    DocumentCacheHold hold;
    if (history.depth >= 1 && history.depth <= HISTORY_SIZE) {
        // The entry left is never restored without being filled anew, so
        // its saved areas go too and no longer keep their document.
        HistoryEntry& left = history.entries[history.depth - 1];
        left.document = nullptr;
        left.saved_link_count = 0;
        left.sections = nullptr;
    }
    int d = history.depth - 2;
    if (d < 0) d = 0;
    HistoryEntry& entry = history.entries[d];
    if (!entry.document) return 0;
    page.link_area_count = 0;
    page.current_document = entry.document;
    page.document_bottom = 0;
    page.redraw_pending = 1;
    if (entry.document->layout_done == 1) {
        restore_saved_layout(entry);
    } else {
        int depth = history.depth;
        history.depth = d;  // layout stores its results into entry d
        layout_document(viewer.doc);
        history.depth = depth;
    }
    page.scroll_position = entry.scroll_position;
    restore_selection(entry.selected_link);
    page.redraw_pending = 1;
    history.depth = d + 1;
    return 1;
}

void history_home() {
    History& history = viewer.history;
    DocumentCacheHold hold;
    if (history.depth > 1) {
        history.depth = 0;
        history_back();
    }
}

void history_reload(const char* screen) {
    History& history = viewer.history;
    Page& page = viewer.doc.page;
    DocumentCacheHold hold;
    struct Place {
        std::string name;
        int32_t scroll_position, selected_link;
    };
    leave_current_position();
    std::vector<Place> places;
    for (int i = 0; i < history.depth && i < HISTORY_SIZE; i++) {
        const HistoryEntry& e = history.entries[i];
        if (e.document && e.document->name) places.push_back({e.document->name, e.scroll_position, e.selected_link});
    }
    const std::string screen_path = screen;
    // The settings' defaults are written once, by the first load of the
    // settings screen, not again by a reload.
    const int first_setup = viewer.first_setup;
    viewer.first_setup = 0;
    load_screen(screen_path.c_str());
    viewer.first_setup = first_setup;

    // Each place gets a document of its own, parsed and prepared for the new
    // screen; only the shown one is laid out (the others are when they are
    // gone back to, as any entry that was never drawn).
    std::vector<MarkupFile*> documents;
    std::vector<Place> kept;
    for (const Place& place : places) {
        MarkupFile* document = document_cache_adopt(markup_file_new(place.name.c_str()));
        if (!document || !parse_document(document)) continue;
        prepare_document(viewer.doc, document);
        documents.push_back(document);
        kept.push_back(place);
    }
    // Nothing could be read again: the screen shows its start document.
    if (documents.empty()) return;
    history_forget_documents();
    page.current_document = nullptr;
    page.link_area_count = 0;
    const int top = int(documents.size()) - 1;
    for (int i = 0; i <= top; i++) {
        HistoryEntry& e = history.entries[i];
        e.document = documents[size_t(i)];
        e.document->layout_done = 0;
        e.scroll_position = kept[size_t(i)].scroll_position;
        e.selected_link = kept[size_t(i)].selected_link;
    }
    page.current_document = documents[size_t(top)];
    page.document_bottom = 0;
    history.depth = top;  // layout stores its results into the top entry
    layout_document(viewer.doc);
    // An immediate link of the document took the reader elsewhere.
    if (page.current_document != documents[size_t(top)]) return;
    history.depth = top + 1;
    page.scroll_position = kept[size_t(top)].scroll_position;
    restore_selection(kept[size_t(top)].selected_link);
    page.redraw_pending = 1;
}

void history_forget_documents() {
    for (HistoryEntry& e : viewer.history.entries) {
        e.document = nullptr;
        e.sections = nullptr;
        e.saved_link_count = 0;
    }
}

void links_install_hooks() {
    viewer.doc.hooks.open_link = open_immediate_link;
    viewer.doc.hooks.save_layout = save_layout;
    viewer.doc.hooks.visited_contains = visited_contains;
    viewer.doc.hooks.settings_matching = settings_matching;
    search_open_link = open_link;
}

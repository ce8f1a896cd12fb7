// Script mode. The viewer runs as usual, but its input comes from a file:
// every time the main loop is idle it asks for the next command. Input
// commands post a message (or a timer tick) and return, so the loop runs
// until it is idle again before the next line is read; `state`, `links` and
// `shot` look at what the reader would see at that moment. Time passes only
// through `tick` and `wait`. At the end of the file the window is closed.
#include "app/script.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop.h"
#include "app/input.h"
#include "app/live.h"
#include "app/music.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "display/display.h"
#include "document/document.h"
#include "markup/markup.h"
#include "platform/platform.h"
#include "search/search_dialog.h"

namespace {

struct ScriptState {
    FILE* file = nullptr;
    int line = 0;
    int errors = 0;
    int ticks_left = 0;        // of a "tick N"
    bool release_due = false;  // second half of a "click"
    int release_x = 0, release_y = 0;
    bool closed = false;       // the end of the file was reached
    std::string folder;        // the working directory the script was started in
};

ScriptState script;

void error(const char* what, const std::string& text) {
    std::fprintf(stderr, "script:%d: %s: %s\n", script.line, what, text.c_str());
    script.errors++;
}

void post(MsgType type, int x = 0, int y = 0) {
    Message m;
    m.type = type;
    m.x = x;
    m.y = y;
    platform_post_message(m);
}

void post_timer_tick() {
    Message m;
    m.type = MsgType::Timer;
    platform_post_message(m);
}

// The words of a command line, split at white space.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace((unsigned char)text[i])) i++;
        size_t start = i;
        while (i < text.size() && !std::isspace((unsigned char)text[i])) i++;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

bool number(const std::string& text, int* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != 0 || v < -1000000000L || v > 1000000000L) return false;
    *out = int(v);
    return true;
}

int key_code(const std::string& name) {
    static const struct {
        const char* name;
        int key;
    } names[] = {
        {"Enter", KEY_ENTER}, {"Escape", KEY_ESCAPE}, {"PageUp", KEY_PAGEUP},
        {"PageDown", KEY_PAGEDOWN}, {"End", KEY_END}, {"Home", KEY_HOME},
        {"Left", KEY_LEFT}, {"Up", KEY_UP}, {"Right", KEY_RIGHT},
        {"Down", KEY_DOWN}, {"Tab", KEY_TAB}, {"F7", KEY_F7},
        {"F5", KEY_F5},
    };
    for (auto& n : names)
        if (name == n.name) return n.key;
    if (name.size() == 1 && std::isalnum((unsigned char)name[0]))
        return std::toupper((unsigned char)name[0]);
    return 0;
}

void print_state() {
    Page& page = viewer.doc.page;
    InputState& input = viewer.input;
    const char* music = music_current_name();
    std::printf("state doc=%s depth=%d scroll=%d selected=%d bottom=%d links=%d cover=%d "
                "coveractive=%d sound=%d music=%s dialog=%d\n",
                page.current_document && page.current_document->name ? page.current_document->name : "-",
                viewer.history.depth, page.scroll_position, page.selected_link, page.document_bottom, page.link_area_count,
                input.cover_state, input.cover_active, viewer.sound_enabled, music ? music : "-",
                search_dialog_is_open() ? 1 : 0);
}

void print_links() {
    Page& page = viewer.doc.page;
    for (int i = 0; i < page.link_area_count; i++) {
        const LinkArea& a = page.link_areas[i];
        std::printf("link %d %d %d %d %d %d %d %s\n", i, a.left, a.top, a.right, a.bottom, a.selected,
                    a.stay, a.target ? a.target : "-");
    }
}

// The frame as the reader sees it, the dialog drawn over it when open.
void shot(const std::string& name) {
    // The viewer works in the magazine's folder; a relative name is taken
    // where the script was started, as its author would expect.
    std::string path = name[0] == '/' || script.folder.empty() ? name : script.folder + "/" + name;
    if (desktop_write_frame(path.c_str()) != 1) error("cannot write", path);
}

// The window as the desktop has it, and the music's silence.
void print_window() {
    int x = 0, y = 0, width = 0, height = 0;
    platform_window_position(&x, &y);
    platform_window_size(&width, &height);
    std::printf("window fullscreen=%d x=%d y=%d width=%d height=%d muted=%d\n", platform_window_fullscreen() ? 1 : 0, x,
                y, width, height, viewer.desktop.music_muted);
}

// Runs one line; true when it gave the viewer work (the loop must run
// before the next line is read).
bool run_line(std::string text) {
    size_t start = 0;
    while (start < text.size() && std::isspace((unsigned char)text[start])) start++;
    text.erase(0, start);
    if (text.empty() || text[0] == '#') return false;

    // The dialog's lines keep their text exactly as written.
    std::vector<std::string> w = words(text);
    if (w[0] == "text" || w[0] == "dialog") {
        if (!search_dialog_script(text.c_str(), stdout)) error("not a dialog command", text);
        std::fflush(stdout);
        return true;
    }
    // Everywhere else "#" starts a comment, also straight after a word.
    w = words(text.substr(0, text.find('#')));
    if (w.empty()) return false;
    const std::string command = w[0];

    int a = 0, b = 0;
    if (command == "key") {
        int key = w.size() == 2 ? key_code(w[1]) : 0;
        // Keys beyond the viewer's own table go through the platform's
        // translation of the system's keys, as the reader's would.
        if (!key && w.size() == 2 && platform_post_named_key(w[1].c_str())) return true;
        if (!key) {
            error("unknown key", text);
            return false;
        }
        Message m;
        m.type = MsgType::KeyDown;
        m.key = key;
        platform_post_message(m);
        return true;
    }
    if (command == "move" || command == "press" || command == "release" || command == "click" ||
        command == "rclick" || command == "xclick") {
        if (w.size() != 3 || !number(w[1], &a) || !number(w[2], &b)) {
            error("needs X Y", text);
            return false;
        }
        if (command == "move") post(MsgType::MouseMove, a, b);
        if (command == "press") post(MsgType::LeftDown, a, b);
        if (command == "release") post(MsgType::LeftUp, a, b);
        if (command == "rclick") post(MsgType::RightDown, a, b);
        if (command == "xclick") platform_post_back_button(a, b);
        if (command == "click") {
            post(MsgType::LeftDown, a, b);
            script.release_due = true;
            script.release_x = a;
            script.release_y = b;
        }
        return true;
    }
    if (command == "wheel") {
        if (w.size() != 2 || !number(w[1], &a)) {
            error("needs N", text);
            return false;
        }
        Message m;
        m.type = MsgType::Wheel;
        m.wheel = a;
        platform_post_message(m);
        return true;
    }
    if (command == "tick") {
        a = 1;
        if (w.size() > 2 || (w.size() == 2 && (!number(w[1], &a) || a < 0))) {
            error("needs a count", text);
            return false;
        }
        if (a == 0) return false;
        post_timer_tick();
        script.ticks_left = a - 1;
        return true;
    }
    if (command == "wait") {
        if (w.size() != 2 || !number(w[1], &a) || a < 0) {
            error("needs MS", text);
            return false;
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(a));
        // Real time passed: the watcher of a source folder looks now, as
        // its ticks would have let it.
        live_watch_check();
        return true;
    }
    if (command == "shot") {
        if (w.size() != 2) {
            error("needs a file", text);
            return false;
        }
        shot(w[1]);
        return false;
    }
    if (command == "state" && w.size() == 1) {
        print_state();
        std::fflush(stdout);
        return false;
    }
    if (command == "window" && w.size() == 1) {
        print_window();
        std::fflush(stdout);
        return false;
    }
    if (command == "links" && w.size() == 1) {
        print_links();
        std::fflush(stdout);
        return false;
    }
    error("unknown command", text);
    return false;
}

}  // namespace

bool script_open(const char* path) {
    script = ScriptState{};
    script.file = std::fopen(path, "rb");
    char folder[4096];
    if (getcwd(folder, sizeof folder)) script.folder = folder;
    return script.file != nullptr;
}

void script_idle() {
    if (script.release_due) {
        script.release_due = false;
        post(MsgType::LeftUp, script.release_x, script.release_y);
        return;
    }
    if (script.ticks_left > 0) {
        script.ticks_left--;
        post_timer_tick();
        return;
    }
    if (script.closed || !script.file) {
        // The window was closed but the viewer is still idle: end it.
        platform_post_quit();
        return;
    }
    std::string line;
    for (;;) {
        int c;
        line.clear();
        while ((c = std::fgetc(script.file)) != EOF && c != '\n') line.push_back(char(c));
        if (c == EOF && line.empty()) break;
        script.line++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (run_line(line)) return;
    }
    // The end of the file: the viewer shuts down as if its window was closed.
    script.closed = true;
    std::fflush(stdout);
    post(MsgType::Close);
}

int script_close() {
    if (script.file) std::fclose(script.file);
    script.file = nullptr;
    std::fflush(stdout);
    return script.errors;
}

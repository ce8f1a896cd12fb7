// The search dialog's logic: its controls' states, the focus, the list
// selection, the option rules, the settings store and the ways it closes.
// Drawing and pointer input live in platform/dialog.cpp, which calls the
// functions here exactly as script mode and the window procedure do.
#include "search/search_dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "platform/dialog.h"
#include "platform/platform.h"
#include "search/search.h"

SearchDialogState search_dialog;
int (*search_open_link)(const char* target) = nullptr;

namespace {

// Resource 100, in tab order: id, text, x, y, width, height (dialog units).
const DialogControl dialog_controls[DIALOG_CONTROL_COUNT] = {
    {DLG_TEXT, "", 2, 2, 132, 14},
    {DLG_LIST, "", 4, 23, 130, 108},
    {DLG_SEARCH, "search", 144, 2, 40, 14},
    {DLG_BY_AUTHOR, "by author", 139, 26, 45, 10},
    {DLG_BY_CONTENT, "by content", 139, 39, 54, 10},
    {DLG_WHOLE_WORDS, "whole words", 139, 98, 51, 10},
    {DLG_EXIT, "exit", 143, 114, 40, 14},
};

int control_index(int id) {
    for (int i = 0; i < DIALOG_CONTROL_COUNT; ++i)
        if (dialog_controls[i].id == id) return i;
    return -1;
}

void changed() { ++search_dialog.changes; }

// ---- Options in the settings store ----------------------------------------

// A stored state as the dialog reads it: at most 14 characters (a 15-byte
// buffer), converted like atoi (leading blanks, a sign, digits) but without
// overflowing. false when the value is missing.
bool read_option(const std::optional<std::string>& stored, long* state) {
    if (!stored) return false;
    std::string value = *stored;
    if (value.size() > 14) value.resize(14);
    errno = 0;
    long n = std::strtol(value.c_str(), nullptr, 10);
    if (errno == ERANGE) n = n < 0 ? LONG_MIN : LONG_MAX;
    *state = n;
    return true;
}

// Stores a state; `stored`, when given, then holds what the store holds.
void write_option(const char* name, int state, std::optional<std::string>* stored = nullptr) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", state);
    if (settings_store_write(name, text) && stored) *stored = text;
}

void load_options(SearchOptionTexts stored) {
    long a = 1, b = 0, c = 2;  // missing "btb" or "btc" keep these
    if (!read_option(stored.by_author, &a)) {
        // First open: by author, whole words indeterminate. The defaults
        // replace whatever "btb" and "btc" held, unless a write fails.
        write_option("bta", 1);
        write_option("btc", 2, &stored.whole_words);
        write_option("btb", 0, &stored.by_content);
        a = 1;
    }
    read_option(stored.by_content, &b);
    read_option(stored.whole_words, &c);
    // The controls know only their own states: a radio button is checked or
    // not, the box is unchecked, checked or indeterminate.
    search_dialog.author_checked = a != 0;
    search_dialog.content_checked = b != 0;
    search_dialog.whole_state = (c >= 0 && c <= 2) ? int(c) : 0;
}

// The states are read from the controls as they are stored.
void store_options() {
    write_option("bta", search_dialog.author_checked);
    write_option("btb", search_dialog.content_checked);
    write_option("btc", search_dialog.whole_state);
}

// After every message the dialog does not handle itself: the options follow
// the controls, and two rules keep "whole words" meaningful.
void apply_option_rules() {
    SearchDialogState& d = search_dialog;
    if (d.author_checked && !d.content_checked && d.whole_state != 2) {
        d.whole_state = 2;  // searching authors only: no content rule applies
        changed();
    }
    if (d.content_checked && !d.author_checked && d.whole_state == 2) {
        d.whole_state = 0;  // switching to content starts unchecked
        changed();
    }
    search_state.by_author = d.author_checked;
    search_state.by_content = d.content_checked;
    search_state.whole_words = d.whole_state;
}

// The frame buffer the dialog is drawn over, when there is a whole one.
const uint32_t* frame_pixels() {
    const Surface& frame = display.frame_buffer;
    if (!display.initialised || frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < size_t(frame.width) * size_t(frame.height))
        return nullptr;
    return frame.pixels.data();
}

void close_on_platform() {
    platform_dialog_close(frame_pixels(), display.frame_buffer.width, display.frame_buffer.height);
}

// The platform draws the dialog from this state and calls its logic back.
void bind_platform() {
    DialogView view;
    view.state = &search_dialog;
    view.controls = dialog_controls;
    view.labels = &search_state.search_labels;
    view.click = search_dialog_click;
    view.set_focus = search_dialog_set_focus;
    view.set_text = search_dialog_set_text;
    view.select = search_dialog_select;
    view.double_click = search_dialog_double_click;
    view.key = search_dialog_key;
    view.close = search_dialog_close;
    platform_dialog_bind(view);
}

void end_dialog() {
    search_dialog.open = false;
    search_dialog.focus = DLG_TEXT;
    changed();
    close_on_platform();
}

// Opens result k (when it is one) and closes the dialog; false for the "not
// found" line or no selection, which leave the dialog open.
bool open_result(int k, bool store) {
    if (k < 0 || k >= search_state.flist || k >= int(search_state.results.size())) return false;
    const char* target = search_state.results[k];  // points into the archive directory
    if (store) store_options();
    end_dialog();
    if (search_open_link) search_open_link(target);
    return true;
}

void command(int id) {
    switch (id) {
    case DLG_SEARCH:
        if (search_dialog.focus == DLG_LIST) {
            open_result(search_dialog.selection, false);
            return;
        }
        search_articles(search_dialog.text.c_str(), search_state.by_author, search_state.by_content, search_state.whole_words);
        search_dialog.selection = -1;
        changed();
        return;
    case DLG_EXIT:
        store_options();
        end_dialog();
        return;
    case DLG_TEXT:
        return;  // the edit box's notifications are ignored
    default:
        apply_option_rules();  // the radio buttons and the box arrive here
        return;
    }
}

void move_selection(int to) {
    int count = int(search_state.search_labels.size());
    if (count == 0) return;
    if (to < 0) to = 0;
    if (to >= count) to = count - 1;
    if (to != search_dialog.selection) {
        search_dialog.selection = to;
        changed();
    }
}

}  // namespace

// ---- Opening and closing ------------------------------------------------------

void search_dialog_open(const SearchOptionTexts& stored) {
    if (search_dialog.open) return;
    SearchDialogState& d = search_dialog;
    d.open = true;
    d.text.clear();
    d.text_selected = false;
    d.focus = DLG_TEXT;
    d.selection = -1;
    search_state.search_labels.clear();
    search_state.results.clear();
    search_state.flist = 0;
    load_options(stored);
    apply_option_rules();
    changed();
    bind_platform();
    platform_dialog_open();
}

bool search_dialog_is_open() { return search_dialog.open; }

void search_dialog_close() {
    if (search_dialog.open) end_dialog();
}

void search_dialog_reset() {
    if (search_dialog.open) close_on_platform();
    search_dialog = SearchDialogState{};
    search_reset();
    bind_platform();
}

void search_dialog_frame() {
    if (search_dialog.open)
        platform_dialog_frame(frame_pixels(), display.frame_buffer.width, display.frame_buffer.height);
}

void search_dialog_overlay(uint32_t* pixels, int width, int height) {
    if (search_dialog.open && pixels) platform_dialog_render(pixels, width, height);
}

// ---- The controls ---------------------------------------------------------------

void search_dialog_set_focus(int id, bool by_keyboard) {
    if (!search_dialog.open || control_index(id) < 0) return;
    if (search_dialog.focus != id) changed();
    search_dialog.focus = id;
    search_dialog.text_selected = id == DLG_TEXT && by_keyboard && !search_dialog.text.empty();
}

void search_dialog_click(int id) {
    if (!search_dialog.open || control_index(id) < 0) return;
    SearchDialogState& d = search_dialog;
    search_dialog_set_focus(id, false);
    switch (id) {
    case DLG_BY_AUTHOR:
    case DLG_BY_CONTENT:
        // Automatic radio buttons of one group.
        d.author_checked = id == DLG_BY_AUTHOR;
        d.content_checked = id == DLG_BY_CONTENT;
        changed();
        command(id);
        break;
    case DLG_WHOLE_WORDS:
        // Automatic three-state box: unchecked, checked, indeterminate.
        d.whole_state = (d.whole_state + 1) % 3;
        changed();
        command(id);
        break;
    case DLG_SEARCH:
    case DLG_EXIT:
        command(id);
        break;
    default:
        break;  // the edit box and the list only take the focus
    }
    if (d.open) apply_option_rules();
}

void search_dialog_type(const char* utf8) {
    SearchDialogState& d = search_dialog;
    if (!d.open || d.focus != DLG_TEXT || !utf8) return;
    if (d.text_selected) d.text.clear();
    d.text_selected = false;
    d.text += utf8;
    changed();
}

void search_dialog_set_text(const char* utf8) {
    if (!search_dialog.open || !utf8) return;
    if (search_dialog.text != utf8) {
        search_dialog.text = utf8;
        changed();
    }
    search_dialog.text_selected = false;
}

void search_dialog_select(int k) {
    if (!search_dialog.open) return;
    search_dialog_set_focus(DLG_LIST, false);
    if (k >= 0 && k < int(search_state.search_labels.size())) {
        if (search_dialog.selection != k) changed();
        search_dialog.selection = k;
    }
    apply_option_rules();
}

void search_dialog_double_click(int k) {
    if (!search_dialog.open) return;
    search_dialog_select(k);
    if (k != search_dialog.selection) return;  // not an item: nothing to open
    open_result(k, true);
}

void search_dialog_key(int key, bool backward) {
    SearchDialogState& d = search_dialog;
    if (!d.open) return;
    int focus = d.focus;
    switch (key) {
    case KEY_ENTER:
        // A focused push button takes Enter; otherwise the default button.
        command(focus == DLG_EXIT ? DLG_EXIT : DLG_SEARCH);
        break;
    case KEY_ESCAPE:
        command(DLG_EXIT);
        break;
    case KEY_TAB: {
        int i = control_index(focus);
        if (i < 0) i = 0;
        i = (i + (backward ? DIALOG_CONTROL_COUNT - 1 : 1)) % DIALOG_CONTROL_COUNT;
        search_dialog_set_focus(dialog_controls[i].id, true);
        break;
    }
    case ' ':
        if (focus != DLG_TEXT && focus != DLG_LIST) search_dialog_click(focus);
        break;
    case KEY_UP: case KEY_DOWN: case KEY_LEFT: case KEY_RIGHT:
        if (focus == DLG_LIST) {
            bool up = key == KEY_UP || key == KEY_LEFT;
            move_selection(d.selection < 0 ? 0 : d.selection + (up ? -1 : 1));
        } else if (focus == DLG_BY_AUTHOR || focus == DLG_BY_CONTENT) {
            // Arrows move through the radio group, checking as they go.
            search_dialog_click(focus == DLG_BY_AUTHOR ? DLG_BY_CONTENT : DLG_BY_AUTHOR);
        }
        break;
    case KEY_HOME:
        if (focus == DLG_LIST) move_selection(0);
        break;
    case KEY_END:
        if (focus == DLG_LIST) move_selection(int(search_state.search_labels.size()) - 1);
        break;
    case KEY_PAGEUP:
        if (focus == DLG_LIST) move_selection(d.selection < 0 ? 0 : d.selection - (DIALOG_LIST_PAGE - 1));
        break;
    case KEY_PAGEDOWN:
        if (focus == DLG_LIST) move_selection(d.selection < 0 ? 0 : d.selection + (DIALOG_LIST_PAGE - 1));
        break;
    default:
        break;
    }
    if (d.open) apply_option_rules();
}

bool search_dialog_message(const Message& message) {
    if (!search_dialog.open) return false;
    switch (message.type) {
    case MsgType::KeyDown:
        search_dialog_key(message.key, false);
        return true;
    case MsgType::MouseMove: case MsgType::LeftDown: case MsgType::LeftUp:
    case MsgType::RightDown: case MsgType::Wheel:
        return true;  // modal: the viewer gets no input while the dialog is up
    case MsgType::Close:
        search_dialog_close();
        return true;
    default:
        return false;
    }
}

// ---- Script mode ----------------------------------------------------------------

namespace {

bool parse_int(const char* s, int* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end) return false;
    *out = int(v);
    return true;
}

void print_list(FILE* out) {
    const SearchDialogState& d = search_dialog;
    for (size_t k = 0; k < search_state.search_labels.size(); ++k)
        std::fprintf(out, "item %zu %s\n", k, search_state.search_labels[k].c_str());
    if (d.open)
        std::fprintf(out, "dialog author=%d content=%d whole=%d focus=%d\n", d.author_checked,
                     d.content_checked, d.whole_state, d.focus);
    else
        std::fprintf(out, "dialog author=%d content=%d whole=%d focus=-\n", search_state.by_author, search_state.by_content,
                     search_state.whole_words);
    std::fflush(out);
}

}  // namespace

bool search_dialog_script(const char* line, FILE* out) {
    if (!line) return false;
    if (std::strncmp(line, "text", 4) == 0 && (line[4] == ' ' || line[4] == '\0')) {
        std::string typed(line[4] ? line + 5 : "");
        while (!typed.empty() && (typed.back() == '\n' || typed.back() == '\r')) typed.pop_back();
        if (!search_dialog.open) std::fprintf(stderr, "script: text: the search dialog is not open\n");
        search_dialog_type(typed.c_str());
        return true;
    }
    if (std::strncmp(line, "dialog", 6) != 0 || (line[6] != ' ' && line[6] != '\0')) return false;

    const char* rest = line + 6;
    while (*rest == ' ') ++rest;
    char verb[16] = {};
    int n = 0;
    while (rest[n] && rest[n] != ' ' && n < 15) {
        verb[n] = rest[n];
        ++n;
    }
    const char* arg = rest + n;
    while (*arg == ' ') ++arg;

    if (std::strcmp(verb, "list") == 0) {
        print_list(out ? out : stdout);
        return true;
    }
    int value = 0;
    bool has_value = parse_int(arg, &value);
    bool known = std::strcmp(verb, "click") == 0 || std::strcmp(verb, "focus") == 0 ||
                 std::strcmp(verb, "select") == 0 || std::strcmp(verb, "dblclick") == 0;
    if (!known || !has_value) {
        std::fprintf(stderr, "script: bad dialog command: %s\n", line);
        return true;
    }
    bool is_control = control_index(value) >= 0;
    if ((verb[0] == 'c' || verb[0] == 'f') && !is_control) {
        std::fprintf(stderr, "script: the search dialog has no control %d\n", value);
        return true;
    }
    if (!search_dialog.open) {
        std::fprintf(stderr, "script: %s: the search dialog is not open\n", line);
        return true;
    }
    if (std::strcmp(verb, "click") == 0) search_dialog_click(value);
    else if (std::strcmp(verb, "focus") == 0) search_dialog_set_focus(value, true);
    else if (std::strcmp(verb, "select") == 0) search_dialog_select(value);
    else search_dialog_double_click(value);
    if (search_dialog.open) apply_option_rules();
    return true;
}

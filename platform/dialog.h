// The platform side of the search dialog (search/search_dialog.cpp holds its
// logic): Dear ImGui draws the controls from the dialog's state and turns
// the reader's pointer and keys into calls of the dialog's logic functions.
// The platform defines what it draws (the controls, their state, the result
// labels) and what it calls back; the search fills in a DialogView.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : int {
    DLG_SEARCH = 1,         // default push button "search"
    DLG_EXIT = 2,           // push button "exit"
    DLG_TEXT = 101,         // the edit box
    DLG_LIST = 102,         // the result list
    DLG_BY_AUTHOR = 103,    // radio button "by author"
    DLG_BY_CONTENT = 104,   // radio button "by content"
    DLG_WHOLE_WORDS = 105,  // three-state box "whole words", text on the left
};

// One control of the dialog, in dialog units, in tab order.
struct DialogControl {
    int id;
    const char* text;
    int x, y, width, height;
};
constexpr int DIALOG_CONTROL_COUNT = 7;
constexpr int DIALOG_WIDTH = 194, DIALOG_HEIGHT = 132;  // dialog units
constexpr int DIALOG_LIST_PAGE = 13;  // list rows that PageUp/PageDown move

struct DialogState {
    bool open = false;
    std::string text;            // the edit box, UTF-8
    bool text_selected = false;  // the whole text is selected: typing replaces it
    int focus = DLG_TEXT;        // id of the control with the focus
    int selection = -1;          // selected list position, -1 for none
    // The controls' states (the option states follow them by the rules).
    int author_checked = 0, content_checked = 0, whole_state = 0;
    int changes = 0;             // counts every change, so drawing knows when to redraw
};
// What the dialog shows and whom it tells: the state and the labels belong to
// the search, which binds them once; every click, double click and key of
// the reader goes to these functions of its logic.
struct DialogView {
    DialogState* state = nullptr;
    const DialogControl* controls = nullptr;  // DIALOG_CONTROL_COUNT of them, in tab order
    const std::vector<std::string>* labels = nullptr;  // the result list
    void (*click)(int id) = nullptr;
    void (*set_focus)(int id, bool by_keyboard) = nullptr;
    void (*set_text)(const char* utf8) = nullptr;
    void (*select)(int k) = nullptr;
    void (*double_click)(int k) = nullptr;
    void (*key)(int key, bool backward) = nullptr;
    void (*close)() = nullptr;
};
void platform_dialog_bind(const DialogView& view);

// The dialog opened: SDL's input events go to it (platform_event_filter)
// until platform_dialog_close.
void platform_dialog_open();
// The dialog closed: the frame `pixels` (width x height, the viewer's frame
// buffer) goes back on the screen without it.
void platform_dialog_close(const uint32_t* pixels, int width, int height);
// One pass of the open dialog in the window over the frame `pixels`: takes
// the input gathered since the last pass, lets the widgets act, and presents
// the frame with the dialog over it when anything changed.
void platform_dialog_frame(const uint32_t* pixels, int width, int height);
// The frame under the open dialog may have changed (the viewer handled a
// message that can draw into it): the next platform_dialog_frame shows the
// dialog over it anew. The dialog never reads the frame to find out, so an
// idle dialog costs a few comparisons per timer tick; a frame of another
// buffer or size also counts as changed.
void platform_dialog_frame_changed();
// true when platform_dialog_frame over `pixels` would run an ImGui pass: the
// frame changed, input is settling (ImGui needs a few passes after input) or
// the dialog's state changed since the last pass. false when closed.
bool platform_dialog_pass_due(const uint32_t* pixels, int width, int height);
// Draws the dialog as its state stands (no input) over `pixels`, a
// 0x00RRGGBB frame of `width` x `height` screen pixels. false when it could
// not be drawn.
bool platform_dialog_render(uint32_t* pixels, int width, int height);
// Hands the open dialog a key press (a PlatformKey or ' ', with Shift held
// when `shift`) or typed UTF-8 text as the system delivers them: through
// the event filter and ImGui's edit box, as the reader's own keyboard.
// They take effect at the next platform_dialog_frame (tests).
void platform_dialog_feed_key(int key, bool shift);
void platform_dialog_feed_text(const char* utf8);
// The dialog's rectangle in screen pixels on a screen of `width` x
// `height`, and a control's rectangle inside it (dialog units turned into
// pixels with the dialog font's base units).
struct DialogPixels {
    int left, top, right, bottom;
};
DialogPixels platform_dialog_rect(int width, int height);
DialogPixels platform_dialog_control_rect(int id, int width, int height);

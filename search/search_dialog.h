// The search dialog: F7 opens it over the viewer; while it is open the
// viewer's frame loop pauses but timer ticks still reach the window procedure.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/dialog.h"

// Opening a result hands its target to this (the viewer installs its link
// dispatcher); null opens nothing.
extern int (*search_open_link)(const char* target);

// The dialog's options as the settings store holds them: "bta" (by author),
// "btb" (by content) and "btc" (whole words), each empty when the store has
// no such value. The dialog does not read the store itself: the shell's
// settings module reads them each time the dialog opens (the dialog writes
// them back when it closes) and hands them over.
struct SearchOptionTexts {
    std::optional<std::string> by_author, by_content, whole_words;
};

// Opens the dialog (F7) with the stored options; on the first opening
// (no "bta") it stores the defaults. Returns at once; the dialog then runs
// from the main loop through search_dialog_frame until it closes itself.
void search_dialog_open(const SearchOptionTexts& stored);
bool search_dialog_is_open();
// One pass of the open dialog: takes its input and draws it. The main loop
// calls this instead of making a viewer frame while the dialog is open.
void search_dialog_frame();
// Script mode: handles "text ..." and "dialog ..." lines (writing the output
// of "dialog list" to `out`); false when the line is not one of them.
bool search_dialog_script(const char* line, FILE* out);
// Draws the open dialog over a copy of the frame, for screenshots.
void search_dialog_overlay(uint32_t* pixels, int width, int height);

// ---- The window procedure's side --------------------------------------------

struct Message;
// While the dialog is open the window procedure offers it every message
// first: keys act on the dialog's controls (Enter, Escape, Tab, arrows,
// Home, End, PageUp, PageDown), pointer and wheel messages are swallowed
// because the dialog is modal, and Close closes the dialog without storing
// the options. Timer ticks and Paint are left to the viewer. true when the
// message was taken.
bool search_dialog_message(const Message& message);

// ---- The dialog's logic -------------------------------------------------------
// The ImGui widgets (platform/dialog.cpp), the window procedure and script
// mode all act on the dialog through these functions, so every path shares
// the same focus, selection, option and closing rules.

using SearchDialogState = DialogState;
extern SearchDialogState search_dialog;

// Forgets the dialog (tests): closed, empty, no filter installed.
void search_dialog_reset();
// A click on control `id` (its widget): the control takes the focus, a
// radio button is checked, the three-state box moves to its next state,
// and a button sends its command.
void search_dialog_click(int id);
// The focus moves to `id`; arriving in the edit box by keyboard (Tab, or
// `dialog focus` in a script) selects its text, as a dialog does.
void search_dialog_set_focus(int id, bool by_keyboard);
// Characters typed into the focused control (only the edit box takes them).
void search_dialog_type(const char* utf8);
// The edit box's widget changed its whole text.
void search_dialog_set_text(const char* utf8);
// A click on list position `k` (the list takes the focus and selects it).
void search_dialog_select(int k);
// A double click on list position `k`.
void search_dialog_double_click(int k);
// A key while the dialog is open (`backward`: Shift with Tab).
void search_dialog_key(int key, bool backward);
// The close message (Alt+F4, the window's close button): closes without
// storing the options or opening anything.
void search_dialog_close();

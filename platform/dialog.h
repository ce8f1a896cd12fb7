// The platform side of the search dialog (search/search_dialog.cpp holds its
// logic): Dear ImGui draws the controls from the dialog's state and turns
// the reader's pointer and keys into calls of the dialog's logic functions.
#pragma once
#include <cstdint>

// The dialog opened: SDL's input events go to it (platform_event_filter)
// until platform_dialog_close.
void platform_dialog_open();
void platform_dialog_close();
// One pass of the open dialog in the window: takes the input gathered since
// the last pass, lets the widgets act, and presents the frame with the
// dialog over it when anything changed.
void platform_dialog_frame();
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

// The main window: created once for the first screen, borderless, centred on
// the desktop; its procedure hands keys, the pointer and the timer ticks to
// the input handlers and ends the program when the window is closed.
#include "app/window.h"

#include "app/desktop.h"
#include "app/input.h"
#include "app/links.h"
#include "app/live.h"
#include "app/viewer.h"
#include "search/search_dialog.h"

const char* const WINDOW_TITLE = "Zanto #3 (0.1.65) win32";

int window_class_register() { return platform_init() ? 1 : 0; }

int window_create(int width, int height, int fullscreen) {
    viewer.main_window = platform_window_create(width, height, fullscreen == 1, WINDOW_TITLE) ? 1 : 0;
    return viewer.main_window;
}

void window_proc(const Message& message) {
    // F12 saves what the reader sees, the search dialog included when it is
    // open, so it is taken before the dialog.
    if (message.type == MsgType::KeyDown && message.key == KEY_F12) {
        desktop_screenshot();
        return;
    }
    // The search dialog is modal: while it is open it takes the keys, the
    // pointer and the close request; the timer ticks still reach the viewer.
    if (search_dialog_message(message)) return;
    switch (message.type) {
    case MsgType::KeyDown: input_key(message.key); break;
    case MsgType::Timer:
        input_timer_tick();
        live_timer_tick();
        break;
    case MsgType::MouseMove: input_mouse_move(message.x, message.y); break;
    case MsgType::LeftDown: input_left_down(message.x, message.y); break;
    case MsgType::LeftUp: input_left_up(message.x, message.y); break;
    case MsgType::RightDown: input_right_down(message.x, message.y); break;
    case MsgType::Wheel: input_wheel(message.wheel); break;
    // Closing the window (Alt+F4 included) destroys it, and the destruction
    // asks for the quit message.
    case MsgType::Close: platform_post_quit(); break;
    case MsgType::Paint: viewer.window_needs_frame = 1; break;
    case MsgType::Quit: break;
    }
}

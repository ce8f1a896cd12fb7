// Presentation: the display's frame buffer reaches the window through the
// platform layer, and fatal errors show the platform's message box. Kept
// apart from the rest of the display library, which is plain memory, so that
// the authors' tools can read pictures, fonts and screens without a window
// system.
#include "display/display.h"

#include "platform/platform.h"

namespace {

void report_in_box(const char* caption, const char* message)
{
    platform_message_box(caption, message);
    // The box is gone; the window goes with the platform.
    platform_shutdown();
}

}  // namespace

void display_use_platform()
{
    fatal_error_report = report_in_box;
}

int display_set_mode(int width, int height, int fullscreen)
{
    // Only 1 means full screen, as the setting is read; the window of the
    // first screen is made on the same test. The setting may have changed
    // during the run, so each later screen enters or leaves full screen as
    // it asks. Full screen is the desktop as it is, never a mode change.
    int result = 1;
    const bool window = platform_window_exists();
    const bool was_fullscreen = window && platform_window_fullscreen();
    if (window && fullscreen == 1 && !was_fullscreen)
        result = platform_window_enter_fullscreen() ? 1 : 0;
    // A window that could not go full screen still shows the new screen: the
    // frame buffer and the window follow the new size either way.
    display_make_frame_buffer(width, height);
    // The window takes the new size and is centred again; in full screen the
    // size is only remembered and the frame rescaled. Leaving full screen
    // comes after, so the window is sized once, for the new screen.
    // screen_rect stays as display_init made it.
    if (window) {
        platform_window_set_screen_size(width, height);
        if (fullscreen != 1 && was_fullscreen)
            platform_window_leave_fullscreen();
    }
    display.width = width;
    display.height = height;
    display.fullscreen = window ? (platform_window_fullscreen() ? 1 : 0) : (fullscreen == 1 ? 1 : 0);
    display.initialised = 1;
    return result;
}

int display_present()
{
    const Surface& frame = display.frame_buffer;
    if (frame.pixels.empty())
        return 0;
    return platform_present(frame.pixels.data(), frame.width, frame.height) ? 1 : 0;
}

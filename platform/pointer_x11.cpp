// The pointer's position on the desktop, asked of the X server itself. Kept
// in a file of its own: Xlib's headers define names (Window, None, Status)
// that would clash with the rest of the platform layer.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl_internal.h"

bool platform_x11_pointer(SDL_Window* window, int* x, int* y)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &root_x, &root_y, &window_x,
                       &window_y, &buttons))
        return false;
    *x = root_x;
    *y = root_y;
    return true;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

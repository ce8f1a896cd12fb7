// The message queue of the viewer over SDL's events: input and window
// events become Messages, other modules and script mode post their own, the
// 25 ms timer delivers ticks, and the pointer is shaped, shown and captured.
//
// Like a window timer, the timer never piles up ticks: at most one tick is
// pending, and it is delivered only when no other message waits (ticks are
// the lowest-priority message). A viewer that falls behind simply sees fewer
// ticks, never a burst of them.
#include "platform/platform.h"

#include <SDL.h>

#include "platform/sdl_internal.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Sleeps until the page sees input (web/zanto-pre.js calls Module.zantoWake
// once SDL's own listeners have queued the event) or `ms` have passed.
EM_ASYNC_JS(void, zanto_wait_for_input, (int ms), {
    await new Promise(function(resolve) {
        var timer = setTimeout(function() {
            Module.zantoWake = null;
            resolve();
        }, ms);
        Module.zantoWake = function() {
            clearTimeout(timer);
            Module.zantoWake = null;
            resolve();
        };
    });
});
#endif

bool (*platform_event_filter)(const void* sdl_event) = nullptr;
bool platform_ticks_wanted = true;
bool platform_headless_allowed = false;

namespace {

struct EventState {
    std::deque<Message> queue;
    bool initialised = false;
    // Timer.
    bool timer_running = false;
    int timer_interval = 25;
    uint64_t next_tick = 0;     // SDL ticks (ms) when the next tick is due
    bool tick_pending = false;  // one tick waits to be taken
    bool manual_time = false;   // script mode: ticks come only from the script
    bool input_from_system = true;
    // Pointer.
    SDL_Cursor* arrow = nullptr;
    SDL_Cursor* cross = nullptr;
    std::string init_error;  // why platform_init last failed
};

EventState ev;

// A finger on the screen. A tap is a click where the finger lifts; held
// still a moment it is a press until it lifts (the scroll buttons repeat);
// moved up or down it scrolls the page as the wheel does, a notch for every
// TOUCH_NOTCH of the frame's pixels, and clicks nothing. SDL's own mouse
// events made from touches are off: the clicks made here are SDL mouse
// events handed on as SDL's own are, so the search dialog gets them too.
constexpr int TOUCH_SLOP = 8;         // frame pixels a tap may wander
constexpr int TOUCH_NOTCH = 40;       // frame pixels of a swipe per wheel notch
constexpr uint64_t TOUCH_HOLD = 300;  // ms held still before it is a press
struct Touch {
    bool down = false;  // a finger is on the screen
    SDL_FingerID finger = 0;
    int x = 0, y = 0;   // the window pixel under it now
    int start_frame_y = 0, last_frame_y = 0;
    bool swiping = false;
    bool pressed = false;  // held still: the press has gone out
    uint64_t since = 0;    // SDL ticks when it touched
    int owed = 0;          // frame pixels swiped but not yet scrolled
};
Touch touch;

// Window positions to screen pixels: the frame's offset (full screen
// letterbox) is taken off and the scale divided out.
void screen_position(int window_x, int window_y, int* x, int* y) {
    platform_window_to_screen(window_x, window_y, x, y);
}

// The keypad's navigation keys with NumLock off act as the main block's:
// they are the same keys to the reader (and on other systems send the same
// key codes). With NumLock on they are digits, which the viewer does not use.
int keypad_navigation(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_KP_8: return KEY_UP;
    case SDL_SCANCODE_KP_2: return KEY_DOWN;
    case SDL_SCANCODE_KP_4: return KEY_LEFT;
    case SDL_SCANCODE_KP_6: return KEY_RIGHT;
    case SDL_SCANCODE_KP_7: return KEY_HOME;
    case SDL_SCANCODE_KP_1: return KEY_END;
    case SDL_SCANCODE_KP_9: return KEY_PAGEUP;
    case SDL_SCANCODE_KP_3: return KEY_PAGEDOWN;
    default: return 0;
    }
}

}  // namespace

int platform_key_from_sdl(int keycode, int scancode, int modifiers) {
    SDL_Keycode k = keycode;
    const bool alt = (modifiers & KMOD_ALT) != 0, ctrl = (modifiers & KMOD_CTRL) != 0;
    if (!(modifiers & KMOD_NUM)) {
        if (int key = keypad_navigation(SDL_Scancode(scancode))) return alt && key == KEY_LEFT ? (KEY_ALT | KEY_LEFT) : key;
    }
    switch (k) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return alt ? (KEY_ALT | KEY_ENTER) : KEY_ENTER;
    case SDLK_ESCAPE: return KEY_ESCAPE;
    case SDLK_TAB: return KEY_TAB;
    case SDLK_PAGEUP: return KEY_PAGEUP;
    case SDLK_PAGEDOWN: return KEY_PAGEDOWN;
    case SDLK_END: return KEY_END;
    case SDLK_HOME: return KEY_HOME;
    case SDLK_LEFT: return alt ? (KEY_ALT | KEY_LEFT) : KEY_LEFT;
    case SDLK_UP: return KEY_UP;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_F5: return KEY_F5;
    case SDLK_F7: return KEY_F7;
    case SDLK_BACKSPACE: return KEY_BACKSPACE;
    case SDLK_F1: return KEY_F1;
    case SDLK_F11: return KEY_F11;
    case SDLK_F12: return KEY_F12;
    case SDLK_AC_BACK: return KEY_BROWSER_BACK;
    default: break;
    }
    if (k == SDLK_m && ctrl) return KEY_CTRL | 'M';
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    return 0;
}

namespace {

int map_key(const SDL_Keysym& sym) { return platform_key_from_sdl(sym.sym, sym.scancode, sym.mod); }

void push(const Message& m) { ev.queue.push_back(m); }

bool is_input(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTINPUT: case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: case SDL_FINGERDOWN: case SDL_FINGERUP: case SDL_FINGERMOTION:
        return true;
    default:
        return false;
    }
}

void translate(const SDL_Event& e);

// A mouse event of the left button (or a move) at window pixel (x, y), made
// from a touch.
void push_touch_mouse(Uint32 type, int x, int y) {
    SDL_Event m;
    SDL_zero(m);
    m.type = type;
    SDL_Window* window = platform_sdl_window();
    const Uint32 id = window ? SDL_GetWindowID(window) : 0;
    if (type == SDL_MOUSEMOTION) {
        m.motion.windowID = id;
        m.motion.which = SDL_TOUCH_MOUSEID;
        m.motion.x = x;
        m.motion.y = y;
    } else {
        m.button.windowID = id;
        m.button.which = SDL_TOUCH_MOUSEID;
        m.button.button = SDL_BUTTON_LEFT;
        m.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        m.button.clicks = 1;
        m.button.x = x;
        m.button.y = y;
    }
    // Straight on, in order, as if SDL had queued it: through the search
    // dialog's filter, then to the viewer.
    if (platform_event_filter && platform_event_filter(&m)) return;
    translate(m);
}

// The window pixel of a touch event's position, and that pixel's row in the
// frame. False without a window.
bool touch_position(const SDL_TouchFingerEvent& f, int* x, int* y, int* frame_y) {
    SDL_Window* window = platform_sdl_window();
    if (!window) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    *x = int(f.x * float(w));
    *y = int(f.y * float(h));
    int frame_x = 0;
    screen_position(*x, *y, &frame_x, frame_y);
    return true;
}

void translate_touch(const SDL_Event& e) {
    const SDL_TouchFingerEvent& f = e.tfinger;
    if (f.touchId == SDL_MOUSE_TOUCHID) return;  // the mouse, seen as a finger
    int x = 0, y = 0, frame_y = 0;
    if (!touch_position(f, &x, &y, &frame_y)) return;
    if (e.type == SDL_FINGERDOWN) {
        if (touch.down) return;  // a second finger is not followed
        touch = Touch{};
        touch.down = true;
        touch.finger = f.fingerId;
        touch.x = x;
        touch.y = y;
        touch.start_frame_y = touch.last_frame_y = frame_y;
        touch.since = SDL_GetTicks64();
        return;
    }
    if (!touch.down || f.fingerId != touch.finger) return;
    touch.x = x;
    touch.y = y;
    if (e.type == SDL_FINGERMOTION) {
        if (touch.pressed) {
            push_touch_mouse(SDL_MOUSEMOTION, x, y);  // a held press drags
        } else {
            if (!touch.swiping && std::abs(frame_y - touch.start_frame_y) >= TOUCH_SLOP) {
                touch.swiping = true;
                touch.owed = frame_y - touch.start_frame_y;
            } else if (touch.swiping) {
                touch.owed += frame_y - touch.last_frame_y;
            }
            // The page follows the finger: down shows what is above, as the
            // wheel turned up does.
            while (touch.swiping && std::abs(touch.owed) >= TOUCH_NOTCH) {
                Message m;
                m.type = MsgType::Wheel;
                m.wheel = touch.owed > 0 ? 120 : -120;
                push(m);
                touch.owed -= touch.owed > 0 ? TOUCH_NOTCH : -TOUCH_NOTCH;
            }
        }
        touch.last_frame_y = frame_y;
        return;
    }
    // SDL_FINGERUP
    if (touch.pressed) {
        push_touch_mouse(SDL_MOUSEBUTTONUP, x, y);
    } else if (!touch.swiping) {
        push_touch_mouse(SDL_MOUSEMOTION, x, y);
        push_touch_mouse(SDL_MOUSEBUTTONDOWN, x, y);
        push_touch_mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    touch = Touch{};
}

// A finger held still long enough becomes a press.
void pump_touch() {
    if (!touch.down || touch.swiping || touch.pressed) return;
    if (SDL_GetTicks64() - touch.since < TOUCH_HOLD) return;
    touch.pressed = true;
    push_touch_mouse(SDL_MOUSEMOTION, touch.x, touch.y);
    push_touch_mouse(SDL_MOUSEBUTTONDOWN, touch.x, touch.y);
}

void translate(const SDL_Event& e) {
    Message m;
    switch (e.type) {
    case SDL_QUIT:
        m.type = MsgType::Close;
        push(m);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            m.type = MsgType::Close;
            push(m);
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // One Paint waiting is enough.
            for (const Message& q : ev.queue)
                if (q.type == MsgType::Paint) return;
            m.type = MsgType::Paint;
            push(m);
        }
        break;
    case SDL_KEYDOWN:
        // A borderless window gets no close from the window manager's
        // shortcut everywhere, so Alt+F4 is caught here as well.
        if (e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT)) {
            m.type = MsgType::Close;
            push(m);
            break;
        }
        m.key = map_key(e.key.keysym);
        if (m.key == 0) break;
        m.type = MsgType::KeyDown;
        push(m);
        break;
    case SDL_MOUSEMOTION:
        m.type = MsgType::MouseMove;
        screen_position(e.motion.x, e.motion.y, &m.x, &m.y);
        push(m);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        screen_position(e.button.x, e.button.y, &m.x, &m.y);
        if (e.button.button == SDL_BUTTON_LEFT) {
            m.type = e.type == SDL_MOUSEBUTTONDOWN ? MsgType::LeftDown : MsgType::LeftUp;
            push(m);
        } else if (e.button.button == SDL_BUTTON_RIGHT && e.type == SDL_MOUSEBUTTONDOWN) {
            m.type = MsgType::RightDown;
            push(m);
        } else if (e.button.button == SDL_BUTTON_X1 && e.type == SDL_MOUSEBUTTONDOWN) {
            // The back button is a key to the viewer, as the browsers' back.
            m.type = MsgType::KeyDown;
            m.key = KEY_BROWSER_BACK;
            push(m);
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        translate_touch(e);
        break;
    case SDL_MOUSEWHEEL: {
        int y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) break;
        m.type = MsgType::Wheel;
        m.wheel = y * 120;  // one notch is 120 units, as wheel messages count
        push(m);
        break;
    }
    default:
        break;
    }
}

void pump_timer() {
    if (!ev.timer_running || ev.manual_time) return;
    uint64_t now = SDL_GetTicks64();
    if (now < ev.next_tick) return;
    ev.tick_pending = true;
    ev.next_tick += ev.timer_interval;
    if (ev.next_tick <= now) ev.next_tick = now + ev.timer_interval;  // fell behind: skip, don't burst
}

void pump() {
    if (ev.initialised) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Script mode ignores the reader's input, also while the dialog's
            // filter is installed.
            if (!ev.input_from_system && is_input(e)) continue;
            if (platform_event_filter && platform_event_filter(&e)) continue;
            translate(e);
        }
        pump_touch();
    }
    pump_timer();
}

}  // namespace

// ---- Messages -------------------------------------------------------------

bool platform_peek_message() {
    pump();
    return !ev.queue.empty() || ev.tick_pending;
}

bool platform_get_message(Message* out) {
    if (ev.queue.empty() && !ev.tick_pending) pump();
    if (!ev.queue.empty()) {
        *out = ev.queue.front();
        ev.queue.pop_front();
        return true;
    }
    if (ev.tick_pending) {
        ev.tick_pending = false;
        *out = Message{};
        out->type = MsgType::Timer;
        return true;
    }
    return false;
}

void platform_post_message(const Message& message) { ev.queue.push_back(message); }

void platform_post_quit() {
    Message m;
    m.type = MsgType::Quit;
    ev.queue.push_back(m);
}

void platform_wait_message(int timeout_ms) {
    if (!ev.queue.empty() || ev.tick_pending) return;
#ifdef __EMSCRIPTEN__
    // Nothing for ticks to do: no wake-up 40 times a second, which costs a
    // page more than the tick itself (its stack set aside and taken up).
    if (!platform_ticks_wanted && !touch.down && timeout_ms > 0) {
        if (ev.initialised) {
            SDL_PumpEvents();
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
        }
        zanto_wait_for_input(timeout_ms);
        return;
    }
#endif
    int wait = timeout_ms;
    if (ev.timer_running && !ev.manual_time) {
        uint64_t now = SDL_GetTicks64();
        int until_tick = ev.next_tick > now ? int(ev.next_tick - now) : 0;
        if (until_tick < wait) wait = until_tick;
    }
    if (wait <= 0) return;
#ifdef __EMSCRIPTEN__
    // A page must hand control back to the browser to get any event at all:
    // the wait sleeps (the program's stack is set aside until the browser
    // calls back) in steps of at most one timer interval, and ends at the
    // step after an event came. Between steps the page uses no CPU.
    while (wait > 0) {
        if (ev.initialised) {
            SDL_PumpEvents();
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
        }
        int step = wait < ev.timer_interval ? wait : ev.timer_interval;
        emscripten_sleep(step);
        wait -= step;
    }
#else
    if (!ev.initialised) {
        SDL_Delay(wait);
        return;
    }
    // Waiting leaves the event in SDL's queue; the next peek translates it.
    SDL_WaitEventTimeout(nullptr, wait);
#endif
}

// ---- Named input (script mode) --------------------------------------------

namespace {

struct NamedKey {
    const char* name;
    SDL_Keycode keycode;
    SDL_Scancode scancode;
};

// The keys a script can name beyond the viewer's own table, as the system
// would send them. The keypad's are sent with NumLock off.
const NamedKey named_keys[] = {
    {"F1", SDLK_F1, SDL_SCANCODE_F1},
    {"F11", SDLK_F11, SDL_SCANCODE_F11},
    {"F12", SDLK_F12, SDL_SCANCODE_F12},
    {"BackSpace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT},
    {"M", SDLK_m, SDL_SCANCODE_M},
    {"KP_Up", SDLK_KP_8, SDL_SCANCODE_KP_8},
    {"KP_Down", SDLK_KP_2, SDL_SCANCODE_KP_2},
    {"KP_Left", SDLK_KP_4, SDL_SCANCODE_KP_4},
    {"KP_Right", SDLK_KP_6, SDL_SCANCODE_KP_6},
    {"KP_Home", SDLK_KP_7, SDL_SCANCODE_KP_7},
    {"KP_End", SDLK_KP_1, SDL_SCANCODE_KP_1},
    {"KP_Page_Up", SDLK_KP_9, SDL_SCANCODE_KP_9},
    {"KP_Page_Down", SDLK_KP_3, SDL_SCANCODE_KP_3},
    {"KP_Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER},
};

}  // namespace

bool platform_post_named_key(const char* name) {
    if (!name) return false;
    std::string rest = name;
    Uint16 mod = 0;
    for (;;) {
        if (rest.compare(0, 4, "Alt+") == 0) {
            mod |= KMOD_LALT;
            rest.erase(0, 4);
        } else if (rest.compare(0, 5, "Ctrl+") == 0) {
            mod |= KMOD_LCTRL;
            rest.erase(0, 5);
        } else {
            break;
        }
    }
    for (const NamedKey& k : named_keys) {
        if (rest != k.name) continue;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k.keycode;
        e.key.keysym.scancode = k.scancode;
        e.key.keysym.mod = mod;
        size_t before = ev.queue.size();
        translate(e);
        return ev.queue.size() > before;
    }
    return false;
}

void platform_post_back_button(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_X1;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    translate(e);
}

void platform_set_manual_time(bool manual) { ev.manual_time = manual; }

void platform_set_system_input(bool enabled) { ev.input_from_system = enabled; }

void platform_events_reset() {
    ev.queue.clear();
    touch = Touch{};
    ev.tick_pending = false;
    ev.timer_running = false;
    ev.manual_time = false;
    ev.input_from_system = true;
}

// ---- Timer ----------------------------------------------------------------

void platform_timer_start(int interval_ms) {
    ev.timer_interval = interval_ms > 0 ? interval_ms : 1;
    ev.timer_running = true;
    ev.next_tick = SDL_GetTicks64() + ev.timer_interval;
}

void platform_timer_stop() {
    ev.timer_running = false;
    ev.tick_pending = false;
}

// ---- Pointer --------------------------------------------------------------

void platform_set_cursor(Cursor cursor) {
    if (!ev.initialised) return;
    SDL_Cursor*& c = cursor == Cursor::Cross ? ev.cross : ev.arrow;
    if (!c)
        c = SDL_CreateSystemCursor(cursor == Cursor::Cross ? SDL_SYSTEM_CURSOR_CROSSHAIR
                                                           : SDL_SYSTEM_CURSOR_ARROW);
    if (c) SDL_SetCursor(c);
}

void platform_show_cursor(bool show) {
    if (!ev.initialised) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void platform_capture_mouse(bool capture) {
    if (!ev.initialised) return;
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

// ---- Lifetime -------------------------------------------------------------

bool platform_init() {
    if (ev.initialised) return true;
    // The first click into the window counts, as it does for a window that
    // was activated by it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Touches are told apart from clicks here (a tap, a held press, a
    // swipe that scrolls), not turned into mouse events by SDL.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        ev.init_error = SDL_GetError();
        return false;
    }
    // When no display can be opened SDL falls back to a driver that shows
    // nothing: the viewer would run unseen for ever. Such a driver is taken
    // only when it was asked for: by name (SDL_VIDEODRIVER, as headless runs
    // and tests do), or by script mode, which ends by itself.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!platform_headless_allowed && (!asked || !*asked) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_Quit();
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x || !*x) && (!wayland || !*wayland))
            ev.init_error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        else
            ev.init_error = std::string("the display ") + (x && *x ? "DISPLAY=" + std::string(x) : "") +
                            (x && *x && wayland && *wayland ? ", " : "") +
                            (wayland && *wayland ? "WAYLAND_DISPLAY=" + std::string(wayland) : "") +
                            " cannot be opened";
        return false;
    }
    ev.init_error.clear();
    ev.initialised = true;
    return true;
}

const std::string& platform_init_error() { return ev.init_error; }

void platform_shutdown() {
    if (!ev.initialised) return;
    if (ev.arrow) SDL_FreeCursor(ev.arrow);
    if (ev.cross) SDL_FreeCursor(ev.cross);
    ev.arrow = ev.cross = nullptr;
    ev.queue.clear();
    ev.tick_pending = false;
    ev.timer_running = false;
    ev.initialised = false;
    platform_video_shutdown();
    if (platform_audio_left_for_exit()) {
        // SDL_Quit would close the audio output and wait for its thread to
        // drain; the paused output ends with the process instead.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    } else {
        SDL_Quit();
    }
}

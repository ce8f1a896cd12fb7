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

#include <deque>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

bool (*platform_event_filter)(const void* sdl_event) = nullptr;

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
};

EventState ev;

// Window positions to screen pixels: the frame's offset (full screen
// letterbox) is taken off and the scale divided out.
void screen_position(int window_x, int window_y, int* x, int* y) {
    platform_window_to_screen(window_x, window_y, x, y);
}

int map_key(const SDL_Keysym& sym) {
    SDL_Keycode k = sym.sym;
    switch (k) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return KEY_ENTER;
    case SDLK_ESCAPE: return KEY_ESCAPE;
    case SDLK_TAB: return KEY_TAB;
    case SDLK_PAGEUP: return KEY_PAGEUP;
    case SDLK_PAGEDOWN: return KEY_PAGEDOWN;
    case SDLK_END: return KEY_END;
    case SDLK_HOME: return KEY_HOME;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_UP: return KEY_UP;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_F7: return KEY_F7;
    default: break;
    }
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    return 0;
}

void push(const Message& m) { ev.queue.push_back(m); }

bool is_input(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTINPUT: case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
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
        }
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

void platform_set_manual_time(bool manual) { ev.manual_time = manual; }

void platform_set_system_input(bool enabled) { ev.input_from_system = enabled; }

void platform_events_reset() {
    ev.queue.clear();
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
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
    ev.initialised = true;
    return true;
}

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

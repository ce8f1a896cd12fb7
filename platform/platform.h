// The platform layer: everything the viewer needs from the operating system,
// behind plain functions. platform/*.cpp implement it on SDL2 (and ImGui,
// libopenmpt, processes, the settings file); nothing outside platform/
// includes SDL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---- Messages -------------------------------------------------------------

enum class MsgType {
    Quit,        // the quit request reached the queue: the main loop ends
    Close,       // the window was closed (or Alt+F4)
    Timer,       // a tick of the 25 ms timer
    KeyDown,     // `key` holds a PlatformKey or an ASCII letter/digit (upper case)
    MouseMove,   // x, y in screen pixels
    LeftDown,
    LeftUp,
    RightDown,
    Wheel,       // `wheel` > 0 away from the reader (up), < 0 towards (down)
    Paint,       // the window needs its frame again
};

enum PlatformKey : int {
    KEY_ENTER = 0x0D, KEY_ESCAPE = 0x1B, KEY_TAB = 0x09,
    KEY_PAGEUP = 0x21, KEY_PAGEDOWN = 0x22, KEY_END = 0x23, KEY_HOME = 0x24,
    KEY_LEFT = 0x25, KEY_UP = 0x26, KEY_RIGHT = 0x27, KEY_DOWN = 0x28,
    KEY_F5 = 0x74,
    KEY_F7 = 0x76,
    // letters and digits use their upper-case ASCII codes ('A'..'Z', '0'..'9')
    KEY_BACKSPACE = 0x08, KEY_F1 = 0x70, KEY_F11 = 0x7A, KEY_F12 = 0x7B,
    KEY_BROWSER_BACK = 0xA6,  // the mouse's back button (X1) arrives as this key
    // Modifier bits, set only on the combinations the viewer gives a meaning
    // of their own (Alt+Enter, Alt+Left, Ctrl+M); with any other key the
    // modifiers are left off, so Shift+Down is still Down.
    KEY_ALT = 0x10000, KEY_CTRL = 0x20000,
};

struct Message {
    MsgType type = MsgType::Quit;
    int key = 0;
    int x = 0, y = 0;   // screen pixels (already divided by any window scale)
    int wheel = 0;
};

// Pumps the system's events into the queue and tells whether a message waits.
bool platform_peek_message();
// Takes the next message; false when none is waiting.
bool platform_get_message(Message* out);
// Puts a message at the end of the queue (script mode feeds input this way).
void platform_post_message(const Message& message);
// Sleeps until an event arrives or `timeout_ms` passes.
void platform_wait_message(int timeout_ms);
// Asks for the quit message (it arrives after the messages already waiting).
void platform_post_quit();
// Puts on the queue what the reader's key NAME would give, through the same
// translation as the system's keys: "F11", "BackSpace", "Alt+Enter",
// "Ctrl+M", "KP_Down" (a keypad key with NumLock off)... false for a name
// this does not know, or one that gives no message.
bool platform_post_named_key(const char* name);
// The same for the mouse's back button (X1) pressed at x, y (window pixels).
void platform_post_back_button(int x, int y);
// Script mode: time passes only when the script says so (no real timer
// ticks), and the reader's keys and pointer are ignored.
void platform_set_manual_time(bool manual);
void platform_set_system_input(bool enabled);
// Empties the queue and stops the timer (tests).
void platform_events_reset();

// ---- Window ---------------------------------------------------------------

// Creates the borderless window with `title`, `width` x `height` screen
// pixels, centred on the desktop (or full screen at the desktop's
// resolution). false when it cannot be created.
bool platform_window_create(int width, int height, bool fullscreen, const char* title);
bool platform_window_exists();
void platform_window_show(bool show);
// Resizes the window for a screen of `width` x `height` and centres it.
void platform_window_set_screen_size(int width, int height);
void platform_window_position(int* x, int* y);
void platform_window_move(int x, int y);
// The pointer's position on the desktop (not relative to the window), as the
// system has it now.
void platform_global_pointer(int* x, int* y);
// The window's size on the desktop.
void platform_window_size(int* width, int* height);
// The desktop rectangles of the displays (screens) attached now.
struct DisplayBounds {
    int x = 0, y = 0, width = 0, height = 0;
};
std::vector<DisplayBounds> platform_display_bounds();
// The window's icon: `size` x `size` pixels 0x00RRGGBB, top row first.
void platform_window_set_icon(const uint32_t* pixels, int size);
void platform_desktop_size(int* width, int* height);
// The integer scale of a windowed screen (1, 2, 3...).
int platform_window_scale();
bool platform_window_fullscreen();
// Leaves full screen (for a windowed screen, or before another program
// starts): the window gets the screen's size again, centred.
void platform_window_leave_fullscreen();
// Makes the window cover the desktop at the desktop's own resolution (the
// video mode is never changed; the frame is scaled and centred). false when
// the window cannot be made full screen; it then stays a window.
bool platform_window_enter_fullscreen();
// Presents a 32-bit 0x00RRGGBB frame. false when nothing could be shown.
bool platform_present(const uint32_t* pixels, int width, int height);

// ---- Timer, pointer -------------------------------------------------------

// Starts (or restarts) the periodic timer; at most one tick is ever pending.
void platform_timer_start(int interval_ms);
void platform_timer_stop();
// Whether a tick can change anything now; the viewer says so before each
// wait (default true). A browser page whose viewer needs no ticks sleeps
// until input comes instead of waking for every tick; the desktop keeps its
// ticks either way.
extern bool platform_ticks_wanted;
enum class Cursor { Arrow, Cross };
void platform_set_cursor(Cursor cursor);
void platform_show_cursor(bool show);
void platform_capture_mouse(bool capture);

// ---- Message boxes --------------------------------------------------------

// A modal box with one OK button; returns when dismissed. Its text also goes
// to standard error as "zanto: CAPTION: TEXT", so that it is read where no
// box can be seen. In headless or script runs it is only printed, as
// "box: CAPTION: TEXT", and returns at once.
void platform_message_box(const char* caption, const char* text);
// Shows a box on the desktop without printing anything; false when none
// could be shown.
bool platform_message_box_shown(const char* caption, const char* text);
// true: message boxes are printed instead of shown.
extern bool platform_boxes_to_stderr;

// ---- Programs and URLs ----------------------------------------------------

// Hands a URL to xdg-open as one argument, without a shell; never waits.
bool platform_open_url(const char* url);
// Starts ./TARGET (or TARGET without ".exe") from the working directory only,
// without a shell, passing `argument` when not null; never waits.
bool platform_start_program(const char* target, const char* argument);
// The file platform_start_program would run for `target` ("./NAME"), or ""
// when there is none (missing, not executable, or outside the working
// directory).
std::string platform_resolve_program(const char* target);
// The file of the running program (from /proc/self/exe), or "" when the
// system does not tell.
std::string platform_own_executable();
// Starts the running program again, with `arguments`, from the working
// directory; never waits.
bool platform_start_self(const std::vector<std::string>& arguments);
// Starts the executable file at `path` itself (an absolute or relative path,
// never looked up through PATH), passing `argument` when not null; never
// waits. false when it is no executable file or could not be started.
bool platform_start_file(const std::string& path, const char* argument);

// ---- Files written atomically ----------------------------------------------

// A file written atomically goes to `NAME.XXXXXX` first (mkstemp) and is
// renamed over NAME. A run killed in between leaves that temporary behind;
// this removes, in `folder`, the regular files named `base` + "." + six
// letters or digits that are at least `min_age_seconds` old (younger ones
// may belong to a run writing right now). Returns how many went.
int platform_remove_stale_temporaries(const std::string& folder, const std::string& base, int min_age_seconds);

// ---- Where the reader's files live -----------------------------------------

// The canonical absolute path of the archive at `archive_path` (the path it
// would have in its canonical folder when it is not there).
std::string platform_canonical_archive_path(const std::string& archive_path);
// The key of the magazine whose archive is at `archive_path`: the name of
// its folder (letters, digits, '.', '-', '_'; others '_'; at most 32 bytes),
// '-', and the FNV-1a 64-bit hash of the canonical path in 16 hex digits.
std::string platform_magazine_key(const std::string& archive_path);
// The magazine whose settings store and state folder are in use; empty (the
// start) for none, which keeps both folders un-keyed.
void platform_set_magazine_key(const std::string& key);
const std::string& platform_magazine_key_in_use();
// $XDG_STATE_HOME/zanto/KEY, else ~/.local/state/zanto/KEY (no "/KEY"
// without a magazine key).
std::string platform_state_dir();
// The folder of the running program's executable; empty when unknown.
std::string platform_own_folder();
// Makes `dir` and the folders above it (0755); true when it is a folder.
bool platform_make_dirs(const std::string& dir);
// true where the program can be ended without its shutdown running (a
// browser page closed or reloaded): what must outlive the run is then
// written as it changes, not only at the end.
bool platform_ends_unannounced();
// Keeps the files just written: nothing to do on the desktop, where they
// are on disk; in a browser they are saved into its storage.
void platform_keep_files();

// ---- Folders ----------------------------------------------------------------

// The reader's pictures folder as xdg-user-dir PICTURES gives it: the
// XDG_PICTURES_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (else
// ~/.config/user-dirs.dirs), else ~/Pictures.
std::string platform_pictures_dir();
// The folder named by XDG_PICTURES_DIR in the text of a user-dirs.dirs file,
// "$HOME" replaced by `home`; "" when the file does not name one. (A value
// that is only "$HOME/" means no folder of its own, as xdg-user-dir takes it:
// the result is then `home` itself.)
std::string platform_user_dir_from(const std::string& user_dirs_text, const std::string& key,
                                   const std::string& home);

// ---- Settings store -------------------------------------------------------

// The folder: $ZANTO_CONFIG_DIR as it stands, else $XDG_CONFIG_HOME/zanto/KEY,
// else ~/.config/zanto/KEY, KEY being the magazine key in use (nothing
// appended without one).
std::string settings_store_dir();
// Reads the un-keyed store ($XDG_CONFIG_HOME/zanto/settings.ini, else
// ~/.config/zanto/settings.ini) that came before each magazine had its own;
// false when there is none, when no magazine key is in use, or when
// ZANTO_CONFIG_DIR names the store.
bool settings_store_read_shared(std::vector<std::pair<std::string, std::string>>* entries);
// Opening or creating the key "SOFTWARE" creates the folder.
bool settings_store_create_software();
// "SOFTWARE\Zanto" exists when settings.ini exists.
bool settings_store_key_exists();
bool settings_store_create_key();
// Reads value `name`; false when the key or the value is missing. (Only the
// first 4 MiB of the file are read, with a line on standard error.)
bool settings_store_read(const std::string& name, std::string* value);
// Reads every value at once, in the file's order (a name written twice
// counts by its first line, as settings_store_read takes it); false when the
// key is missing.
bool settings_store_read_all(std::vector<std::pair<std::string, std::string>>* entries);
// Writes value `name` exactly (any bytes); the file is replaced atomically.
bool settings_store_write(const std::string& name, const std::string& value);
// Removes the temporaries of settings writes that a killed run left.
void settings_store_remove_stale_temporaries();

// ---- Music ----------------------------------------------------------------

// libopenmpt's API version matches the one we were built for.
bool platform_music_version_ok();
// Opens the default audio output: `rate` Hz, stereo. false on failure.
bool platform_audio_open(int rate);
bool platform_audio_is_open();
void platform_audio_close();
// The end of the run: the output falls silent at once (locked and paused,
// the module released) and is left open; SDL's audio thread, held at the
// lock, ends with the process.
// Closing the output waits for SDL to let two buffers drain after the last
// one, some 50 ms that nobody hears (all it would play is silence) and that
// only delay the exit. platform_shutdown then leaves SDL's audio to the end
// of the process as well. A later platform_audio_open or
// platform_audio_close closes the output as usual.
void platform_audio_silence_for_exit();
// Replaces the playing module (looping forever); false when refused.
bool platform_music_play_memory(const void* data, size_t size);
bool platform_music_play_file(const char* path);
void platform_music_stop();
// Silences the output at once (the module stays where it is and goes on from
// there when the music is let out again); a module started while silenced
// stays silent.
void platform_music_set_muted(bool muted);
bool platform_music_muted();

// ---- Search dialog --------------------------------------------------------
// The dialog (search/search_dialog.h) is drawn with ImGui in platform/. While
// it is open it installs this filter: every system event is offered to it
// first (as a pointer to the SDL_Event) and is dropped from the queue when it
// returns true. Timer ticks are never offered.
extern bool (*platform_event_filter)(const void* sdl_event);

// ---- Lifetime -------------------------------------------------------------

// Initialises SDL's video and events (once); false on failure. A video
// driver that shows nothing (offscreen, dummy) counts as a failure unless
// SDL_VIDEODRIVER asked for it or platform_headless_allowed is set.
bool platform_init();
// Why the last platform_init failed, in words ("neither DISPLAY nor
// WAYLAND_DISPLAY is set", SDL's own message...).
const std::string& platform_init_error();
// true: a driver that shows nothing may be taken without being named (script
// mode, which ends at the end of its script and prints its boxes).
extern bool platform_headless_allowed;
void platform_shutdown();

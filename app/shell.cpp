// The spine of the viewer: the command line and its three modes, start-up in
// its fixed order, the main loop, shutdown, and the visited list kept in
// history.log.
#include "app/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/document_cache.h"
#include "app/input.h"
#include "app/links.h"
#include "app/music.h"
#include "app/script.h"
#include "app/settings.h"
#include "app/window.h"
#include "app/viewer.h"
#include "display/display.h"
#include "display/picture.h"
#include "display/sprite.h"
#include "document/document.h"
#include "markup/markup.h"
#include "platform/dialog.h"
#include "platform/platform.h"
#include "search/search_dialog.h"
#include "vdisk/vdisk.h"

namespace {

const char* const ARCHIVE_PATH = "zanto.res";
const char* const HISTORY_PATH = "history.log";

const char* const USAGE =
    "Usage: zanto [--help] [--version] [--script FILE] [MODE]\n"
    "\n"
    "Shows the magazine in zanto.res of the working directory, and keeps the\n"
    "names of the documents read in history.log there.\n"
    "\n"
    "MODE is the rest of the command line, its words joined by single spaces,\n"
    "compared exactly:\n"
    "  setup      the settings screen (setup.sdl), in a window, without music\n"
    "  nocover    straight to the main screen\n"
    "  (other)    the cover first, then the main screen\n"
    "Before the settings exist, any mode but setup starts ./setup.exe (or\n"
    "./setup) and ends.\n"
    "\n"
    "Options (only before MODE):\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "  --script FILE  take the reader's input from FILE, one command a line;\n"
    "                 time passes only when the script says so, message boxes\n"
    "                 are printed to standard error (see the documentation)\n"
    "\n"
    "Environment:\n"
    "  ZANTO_CONFIG_DIR  the settings folder (settings.ini); without it\n"
    "                    $XDG_CONFIG_HOME/zanto, else ~/.config/zanto\n"
    "  ZANTO_SCALE=N     the scale of a windowed screen (1 to 16); without it\n"
    "                    the largest that fits when the desktop is at least\n"
    "                    twice the screen's size, else 1\n"
    "\n"
    "Keys: Enter follows the underlined link; Escape, Backspace, Alt+Left, the\n"
    "right or the back mouse button go back; Up, Down, Page Up, Page Down,\n"
    "Left, Right, Home, End move and scroll (the keypad's too, NumLock off);\n"
    "H or F1 help; M the music page; F7 search; Q quit; F11 or Alt+Enter full\n"
    "screen on and off (stored in the setting \"fullscreen\"); Ctrl+M music off\n"
    "and on again (for this run); F12 saves the screen as PNG in the pictures\n"
    "folder (xdg-user-dir PICTURES, else ~/Pictures) and prints its name. The\n"
    "page bar can be clicked and dragged. The window opens where it was left\n"
    "(the setting \"windowpos\") when that is on a screen.\n"
    "\n"
    "Exit status: 0; 1 when zanto.res cannot be mounted, when a fatal error\n"
    "ends the run (its box says why), or when lines of a script could not be\n"
    "run; 2 for a wrong command line.\n";

// True when the screen redraw has something to draw: a dirty sprite of a
// group the redraw handles. Sprites of groups 256 and up stay dirty for good
// (their owners draw them), so they never count.
bool sprites_need_redraw() {
    if (viewer.doc.screen.sprite_list)
        for (Sprite* s = viewer.doc.screen.sprite_list->head; s; s = s->next)
            if (s->dirty && s->group < 256) return true;
    return false;
}

// Tells on standard error that history.log was not written: the old list
// stays, and without a word the reader's ticks would vanish unexplained.
void history_not_written(int error) {
    std::fprintf(stderr, "zanto: cannot write %s: %s\n", HISTORY_PATH, std::strerror(error ? error : EIO));
}

// history.log is there (a file, or a link to one) but cannot be read: its
// names are not lost by writing this session's over them. errno says why.
bool history_log_unreadable() {
    struct stat st;
    if (lstat(HISTORY_PATH, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    FILE* f = std::fopen(HISTORY_PATH, "rb");
    if (!f) return true;
    std::fclose(f);
    return false;
}

// Writes the visited list: each name followed by CR LF. The list goes into a
// temporary file in the working directory that is then renamed over the old
// one, so a crash while writing never loses the reader's list.
void write_history() {
    // A list that could not be read is not replaced by this session's names.
    if (viewer.history_log_unreadable) return;
    char name[] = "history.log.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        history_not_written(errno);
        return;
    }
    fchmod(fd, 0644);
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        int error = errno;
        close(fd);
        unlink(name);
        history_not_written(error);
        return;
    }
    int error = 0;  // errno of the first failure
    auto fail = [&error] {
        if (!error) error = errno ? errno : EIO;
    };
    if (viewer.visited) {
        for (MarkupNode* n = viewer.visited->first; n; n = n->next) {
            // Reading a file that ends with a line break gives a last, empty
            // node: it is no name, and writing it would add a blank line.
            if (!n->text || !n->text[0]) continue;
            size_t len = std::strlen(n->text);
            if (std::fwrite(n->text, 1, len, f) != len || std::fwrite("\r\n", 1, 2, f) != 2) fail();
        }
    }
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) fail();
    if (std::fclose(f) != 0) fail();
    if (!error && std::rename(name, HISTORY_PATH) != 0) fail();
    if (error) {
        unlink(name);
        history_not_written(error);
    }
}

void shutdown() {
    viewer.input.cover_picture.reset();
    if (viewer.doc.screen.sprite_list) {
        sprite_list_destroy(viewer.doc.screen.sprite_list);
        viewer.doc.screen.sprite_list = nullptr;
    }
    history_forget_documents();
    viewer.doc.page.current_document = nullptr;
    viewer.doc.screen.current_font = nullptr;
    // Nothing points into a document any more: the cache lets them all go.
    document_forget_screen(viewer.doc);
    viewer.doc.page.link_area_count = 0;
    document_cache_clear();
    if (display.initialised) display_reset();
    desktop_store_window_position();
    write_history();
    markup_file_free(viewer.visited);
    viewer.visited = nullptr;
    vdisk_unmount();
    music_shutdown_for_exit();
    platform_shutdown();
}

}  // namespace

// ---- Main loop ------------------------------------------------------------------

// Each pass either hands one waiting message to the window procedure or, when
// none waits, makes one frame: the changed sprites, the document when a
// redraw is pending, the frame into the window, then an immediate link met
// during layout. When nothing has changed since the last frame the loop
// sleeps until the next message or timer tick instead of showing the same
// frame again. In script mode that idle point is where the next command of
// the script is read.
int main_loop() {
    bool frame_needed = true;
    // Set when the last frame left redraw_pending as it was: with no document
    // shown (a screen whose start document opened nothing) the drawing has
    // nothing to take it from, and the same frame would be made again and
    // again. It counts as work again only after the next message.
    bool redraw_left = false;
    for (;;) {
        if (platform_peek_message()) {
            Message m;
            if (!platform_get_message(&m)) continue;
            if (m.type == MsgType::Quit) break;
            redraw_left = false;
            int cover_before = viewer.input.cover_active;
            window_proc(m);
            // A tick changes the picture only through the cover or a redraw.
            if (m.type != MsgType::Timer || cover_before || viewer.input.cover_active) {
                frame_needed = true;
                // The open dialog shows the frame anew only when told.
                platform_dialog_frame_changed();
            }
            continue;
        }
        if (search_dialog_is_open()) {
            // The dialog runs over the viewer; the viewer's frame waits, and
            // is presented again once the dialog has gone.
            search_dialog_frame();
            frame_needed = true;
            if (viewer.script_mode)
                script_idle();
            else
                platform_wait_message(1000);
            continue;
        }
        bool work = frame_needed || viewer.window_needs_frame || (viewer.doc.page.redraw_pending && !redraw_left) ||
                    viewer.doc.page.pending_link_set || sprites_need_redraw();
        if (!work) {
            if (viewer.script_mode)
                script_idle();
            else
                platform_wait_message(1000);
            continue;
        }
        if (viewer.doc.screen.sprite_list) sprite_list_redraw(viewer.doc.screen.sprite_list);
        draw_document(viewer.doc);
        display_present();
        frame_needed = false;
        viewer.window_needs_frame = 0;
        redraw_left = viewer.doc.page.redraw_pending != 0;
        if (viewer.doc.page.pending_link_set == 1) {
            viewer.history.depth = 0;
            open_link(viewer.doc.page.pending_link);
            viewer.doc.page.pending_link_set = 0;
            // The link may have opened a document (redraw_pending is set
            // again for it).
            redraw_left = false;
        }
    }
    return 0;
}

// ---- Start-up -------------------------------------------------------------------

int zanto_main(int argc, char** argv) {
    display_use_platform();  // fatal errors show the platform's box from here on
    const char* script_path = nullptr;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zanto %s\n", ZANTO_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
            script_path = argv[++i];
            continue;
        }
        std::fprintf(stderr, "zanto: %s: %s\n%s", argv[i],
                     std::strcmp(argv[i], "--script") == 0 ? "needs a file" : "unknown option", USAGE);
        return 2;
    }
    std::string argument_text;
    for (int j = i; j < argc; j++) {
        if (j > i) argument_text += ' ';
        argument_text += argv[j];
    }

    if (script_path) {
        if (!script_open(script_path)) {
            std::fprintf(stderr, "zanto: cannot read the script %s\n", script_path);
            return 2;
        }
        viewer.script_mode = true;
        platform_boxes_to_stderr = true;
        platform_set_manual_time(true);
        platform_set_system_input(false);
    }
    links_install_hooks();

    // 1-3. The visited list comes from the working directory: the archive is
    // not mounted yet.
    viewer.doc.screen.setup_mode = 0;
    viewer.doc.screen.sprite_list = nullptr;
    visited_load(HISTORY_PATH);
    if (history_log_unreadable()) {
        std::fprintf(stderr,
                     "zanto: cannot read %s: %s; it is left as it is, and the documents read now are not kept\n",
                     HISTORY_PATH, std::strerror(errno));
        viewer.history_log_unreadable = true;
    }
    // What a killed run left half written goes; a run writing right now
    // keeps its file (only temporaries a minute old are taken).
    platform_remove_stale_temporaries(".", HISTORY_PATH, 60);
    settings_store_remove_stale_temporaries();

    // 4. The mode.
    viewer.doc.screen.setup_mode = argument_text == "setup" ? 1 : 0;
    viewer.no_cover = argument_text == "nocover" ? 1 : 0;

    // 5. The archive. Failing to mount it is a failure of the run.
    if (!vdisk_mount(ARCHIVE_PATH)) {
        char text[512];
        std::snprintf(text, sizeof text, "Virtual disk '%s' not found!", ARCHIVE_PATH);
        platform_message_box("Error", text);
        markup_file_free(viewer.visited);
        viewer.visited = nullptr;
        script_close();
        return 1;
    }

    // 6. The cover's plasma picture.
    if (!viewer.doc.screen.setup_mode && !viewer.no_cover) viewer.input.cover_picture = picture_load_jpeg("plazma.jpg");

    // 7. The window system.
    if (!window_class_register()) {
        std::fprintf(stderr, "zanto: the window system is not available\n");
        viewer.input.cover_picture.reset();
        vdisk_unmount();
        markup_file_free(viewer.visited);
        viewer.visited = nullptr;
        script_close();
        return 0;
    }

    // 8-9. Sound.
    viewer.sound_enabled = 1;
    if (!viewer.doc.screen.setup_mode) music_check_version();  // clears sound_enabled when the library is unusable

    // 10. The settings key. Without it the settings screen runs first.
    if (!settings_key_open()) {
        if (!viewer.doc.screen.setup_mode) {
            open_link("setup.exe");
            shutdown();
            script_close();
            return 0;
        }
        settings_key_create();
        viewer.first_setup = 1;
    }
    settings_read();

    // 11. The first screen.
    if (viewer.doc.screen.setup_mode) {
        load_screen("setup.sdl");
        viewer.doc.page.redraw_pending = 1;
        viewer.input.cover_state = 0;
    } else if (viewer.no_cover) {
        platform_show_cursor(true);
        load_setting_screen("panel", viewer.settings.panel_screen);
        viewer.doc.page.redraw_pending = 1;
    } else {
        platform_show_cursor(false);
        load_setting_screen("cover", viewer.settings.cover_screen);
        viewer.doc.page.redraw_pending = 1;
    }

    // 12. The music, once the first screen's start document has been opened.
    if (!viewer.doc.screen.setup_mode) music_start();

    // 13-15. The cover brings the background in itself.
    if (!viewer.doc.screen.setup_mode && !viewer.no_cover) {
        if (Sprite* background = sprite_find_by_name(viewer.doc.screen.sprite_list, "tlo0")) background->dirty = 0;
    }
    if (!viewer.doc.screen.setup_mode) sprite_list_redraw(viewer.doc.screen.sprite_list);
    if (!viewer.doc.screen.setup_mode && !viewer.no_cover) {
        viewer.input.cover_state = 1;
        viewer.input.cover_active = 1;
    }

    // 16.
    int status = main_loop();
    shutdown();
    if (script_close() != 0) status = 1;
    return status;
}

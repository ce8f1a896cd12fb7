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
#include "app/locate.h"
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


const char* const USAGE =
    "Usage: zanto [--help] [--version] [--magazine PATH | --source DIR [--watch]]\n"
    "             [--script FILE] [MODE]\n"
    "\n"
    "Shows a magazine: the one named by --magazine, else zanto.res of the\n"
    "working directory, else the demo issue installed with zanto. It works in\n"
    "the magazine's folder as in its working directory, and keeps the names of\n"
    "the documents read in history.log there (in the magazine's state folder,\n"
    "$XDG_STATE_HOME/zanto/KEY, when that folder is read-only).\n"
    "\n"
    "MODE is the rest of the command line, its words joined by single spaces,\n"
    "compared exactly:\n"
    "  setup      the settings screen (setup.sdl), in a window, without music\n"
    "  nocover    straight to the main screen\n"
    "  (other)    the cover first, then the main screen\n"
    "Before the settings exist, any mode but setup starts ./setup.exe (or\n"
    "./setup) and ends; with no such program beside the magazine, the\n"
    "settings screen is shown at once.\n"
    "\n"
    "A word that begins with \"--\" but is none of the options below is part\n"
    "of MODE like any other (a note on standard error says so).\n"
    "\n"
    "Options (only before MODE):\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "  --magazine PATH\n"
    "                 the magazine to read: its zanto.res (or an archive of\n"
    "                 another name), or the folder that holds its zanto.res;\n"
    "                 last and without PATH, it names none\n"
    "  --script FILE  take the reader's input from FILE, one command a line;\n"
    "                 time passes only when the script says so, message boxes\n"
    "                 are printed to standard error (see the documentation)\n"
    "  --source DIR   show the issue straight from its source folder DIR instead\n"
    "                 of zanto.res: DIR's files stand for the archive's members\n"
    "                 (looked up as in the archive: the first file, in byte\n"
    "                 order of the names, whose name begins with the one asked\n"
    "                 for, in any case); F5 reads DIR again and shows the same\n"
    "                 pages anew; a page that is missing or cannot be read\n"
    "                 whole says what failed and where\n"
    "  --watch        with --source: reload by itself within a second of a\n"
    "                 change to a file of DIR\n"
    "\n"
    "Environment:\n"
    "  ZANTO_CONFIG_DIR  the settings folder (settings.ini), taken as it\n"
    "                    stands; without it each magazine has its own,\n"
    "                    $XDG_CONFIG_HOME/zanto/KEY, else ~/.config/zanto/KEY\n"
    "                    (KEY: the magazine's folder name and a hash of the\n"
    "                    path of its zanto.res)\n"
    "  XDG_STATE_HOME    history.log of read-only magazines goes to\n"
    "                    $XDG_STATE_HOME/zanto/KEY, else ~/.local/state/zanto/KEY\n"
    "  ZANTO_SCALE=N     the scale of a windowed screen (1 to 16; other values\n"
    "                    are ignored with a warning, and one that makes the\n"
    "                    window larger than the desktop is lowered to the\n"
    "                    largest that fits); without it the largest that fits\n"
    "                    when the desktop is at least twice the screen's size\n"
    "  SDL_VIDEODRIVER   dummy runs without a display (nothing is shown);\n"
    "                    without it a display is needed, except in script mode\n"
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
    "Exit status: 0; 1 when no magazine is found or it cannot be mounted, when\n"
    "there is no display, when a fatal error ends the run (its box says why),\n"
    "or when lines of a script could not be run; 2 for a wrong command line.\n";

// True when the screen redraw has something to draw: a dirty sprite of a
// group the redraw handles. Sprites of groups 256 and up stay dirty for good
// (their owners draw them), so they never count.
bool sprites_need_redraw() {
    if (viewer.doc.screen.sprite_list)
        for (Sprite* s = viewer.doc.screen.sprite_list->head; s; s = s->next)
            if (s->dirty && s->group < 256) return true;
    return false;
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
    // A list that could not be read is not replaced by this session's names.
    if (!viewer.history_log_unreadable) history_log_write(viewer.history_path);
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
            if (viewer.script_mode) {
                script_idle();
            } else {
                platform_ticks_wanted = input_ticks_wanted() || viewer.watch;
                platform_wait_message(1000);
                platform_ticks_wanted = true;
            }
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
    const char* source_dir = nullptr;
    const char* magazine_path = nullptr;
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
        if (std::strcmp(argv[i], "--source") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zanto: --source: needs a folder\n%s", USAGE);
                return 2;
            }
            source_dir = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--watch") == 0) {
            viewer.watch = true;
            continue;
        }
        if (std::strcmp(argv[i], "--magazine") == 0) {
            // Last with nothing after it, as a desktop menu starts the
            // viewer ("--magazine %f" without a file): no magazine named.
            if (i + 1 < argc) magazine_path = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--script") == 0) {
            std::fprintf(stderr, "zanto: %s: needs a file\n%s", argv[i], USAGE);
            return 2;
        }
        break;  // not one of ours: the argument text begins here
    }
    if (source_dir && magazine_path) {
        std::fprintf(stderr, "zanto: --magazine and --source name two magazines; give one\n%s", USAGE);
        return 2;
    }
    if (viewer.watch && !source_dir) {
        std::fprintf(stderr, "zanto: --watch: needs --source DIR (an archive does not change)\n%s", USAGE);
        return 2;
    }
    std::string argument_text;
    for (int j = i; j < argc; j++) {
        if (j > i) argument_text += ' ';
        argument_text += argv[j];
        // Any other word is part of the argument text, which chooses the
        // mode; one that looks like an option was most likely meant as one.
        if (std::strncmp(argv[j], "--", 2) == 0)
            std::fprintf(stderr, "zanto: %s is not an option; it is taken as part of the mode\n", argv[j]);
    }

    if (script_path) {
        if (!script_open(script_path)) {
            std::fprintf(stderr, "zanto: cannot read the script %s\n", script_path);
            return 2;
        }
        viewer.script_mode = true;
        platform_boxes_to_stderr = true;
        platform_headless_allowed = true;
        platform_set_manual_time(true);
        platform_set_system_input(false);
    }
    links_install_hooks();

    // The magazine's folder becomes the working directory: the names below
    // (history.log, zanto.res, programs of links) are all taken there. A
    // source folder is read where it is, from the working directory.
    MagazinePlace place;
    if (source_dir) {
        place.archive = "zanto.res";  // no folder: the working directory as it is
    } else {
        place = magazine_locate(magazine_path, magazine_demo_folder());
    }
    if (!place.error.empty()) {
        std::fprintf(stderr, "%s\n", place.error.c_str());
        script_close();
        return 1;
    }
    if (!place.note.empty()) std::fprintf(stderr, "%s\n", place.note.c_str());
    if (!magazine_enter(place)) {
        std::fprintf(stderr, "zanto: cannot work in %s: %s\n", place.folder.c_str(), std::strerror(errno));
        script_close();
        return 1;
    }
    const char* const ARCHIVE_PATH = place.archive.c_str();

    // 1-3. The visited list comes from the working directory: the archive is
    // not mounted yet.
    viewer.doc.screen.setup_mode = 0;
    viewer.doc.screen.sprite_list = nullptr;
    // Each magazine keeps its own settings and, when its folder is not
    // writable, its own history.log in the state folder.
    // (An issue shown from its source folder is keyed by that folder.)
    platform_set_magazine_key(
        platform_magazine_key(source_dir ? std::string(source_dir) + "/zanto.res" : std::string(ARCHIVE_PATH)));
    viewer.history_path = history_log_choose();
    history_log_load(viewer.history_path);
    if (history_log_unreadable(viewer.history_path)) {
        std::fprintf(stderr,
                     "zanto: cannot read %s: %s; it is left as it is, and the documents read now are not kept\n",
                     viewer.history_path.c_str(), std::strerror(errno));
        viewer.history_log_unreadable = true;
    }
    // What a killed run left half written goes; a run writing right now
    // keeps its file (only temporaries a minute old are taken).
    {
        const std::string& path = viewer.history_path;
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            platform_remove_stale_temporaries(".", path, 60);
        else
            platform_remove_stale_temporaries(path.substr(0, slash), path.substr(slash + 1), 60);
    }
    settings_store_remove_stale_temporaries();

    // 4. The mode.
    viewer.doc.screen.setup_mode = argument_text == "setup" ? 1 : 0;
    viewer.no_cover = argument_text == "nocover" ? 1 : 0;

    // 5. The archive, or the folder standing in for it. Failing to mount it
    // is a failure of the run.
    std::string source_error;
    if (source_dir ? !vdisk_mount_folder(source_dir, &source_error) : !vdisk_mount(ARCHIVE_PATH)) {
        char text[1200];
        if (source_dir)
            std::snprintf(text, sizeof text, "The source folder cannot be read: %s", source_error.c_str());
        else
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
        // No display: said on standard error and, where the desktop can
        // still show one, in a box; a run that nobody can see is a failure.
        const std::string text = "There is no display to show the magazine on: " + platform_init_error() +
                                 ". (SDL_VIDEODRIVER=dummy runs the viewer without one.)";
        std::fprintf(stderr, "zanto: %s\n", text.c_str());
        platform_message_box_shown("Error", text.c_str());
        viewer.input.cover_picture.reset();
        vdisk_unmount();
        markup_file_free(viewer.visited);
        viewer.visited = nullptr;
        script_close();
        return 1;
    }

    // 8-9. Sound.
    viewer.sound_enabled = 1;
    if (!viewer.doc.screen.setup_mode) music_check_version();  // clears sound_enabled when the library is unusable

    // 10. The settings key. Without it the settings screen runs first.
    if (!settings_key_open()) {
        if (!viewer.doc.screen.setup_mode && !platform_resolve_program("setup.exe").empty()) {
            open_link("setup.exe");
            shutdown();
            script_close();
            return 0;
        }
        // No launcher stands beside the magazine (an installed viewer reading
        // a magazine's folder): rather than end without a word, the viewer
        // shows the settings screen itself, as the launcher would have it do.
        if (!viewer.doc.screen.setup_mode) {
            viewer.doc.screen.setup_mode = 1;
            viewer.no_cover = 0;
            viewer.input.cover_picture.reset();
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

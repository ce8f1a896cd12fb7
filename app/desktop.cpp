// The desktop conveniences: full screen at a key press, the remembered window
// position, the music silenced for a while, screenshots and the icon. Each
// is an addition beside the magazine's own keys and buttons.
#include "app/desktop.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/settings.h"
#include "app/viewer.h"
#include "display/display.h"
#include "display/sprite.h"
#include "search/search_dialog.h"

// ---- Full screen ----------------------------------------------------------------

void desktop_toggle_fullscreen() {
    // The settings screen stays windowed, and with no window there is nothing to switch; in both
    // cases nothing is stored.
    if (viewer.doc.screen.setup_mode || !platform_window_exists()) return;
    // The wanted state is the opposite of the window's current one: 1 enters full screen, 0 leaves
    // it.
    const int want = platform_window_fullscreen() ? 0 : 1;
    if (want) {
        // A failed entry returns before display.fullscreen and the setting change, so the stored
        // choice keeps matching the real window.
        if (!platform_window_enter_fullscreen()) {
            std::fprintf(stderr, "zanto: the window cannot be made full screen\n");
            return;
        }
    } else {
        platform_window_leave_fullscreen();
        // On leaving full screen the window goes back to the stored "windowpos" when its middle
        // still lies on a display, and that place becomes the new baseline.
        desktop_restore_window_position();
    }
    display.fullscreen = want;
    // Later screens (and the next run) follow the choice, as they follow the
    // setting written by the settings screen.
    viewer.settings.fullscreen = want;
    // The setting is stored as text, "1" or "0".
    std::snprintf(viewer.settings.fullscreen_text, sizeof viewer.settings.fullscreen_text, "%d", want);
    settings_write("fullscreen", viewer.settings.fullscreen_text);
    viewer.window_needs_frame = 1;
}

// ---- Music ---------------------------------------------------------------------------

void desktop_toggle_music_muted() {
    // The flag lives only in DesktopState, which starts at 0, and is never written to the
    // settings.
    viewer.desktop.music_muted = viewer.desktop.music_muted ? 0 : 1;
    platform_music_set_muted(viewer.desktop.music_muted != 0);
}

// ---- Screenshots ---------------------------------------------------------------------

int desktop_write_frame(const char* path) {
    Surface& frame = display.frame_buffer;
    // There are no pixels until a frame has been drawn, and then 0 means failure.
    if (frame.pixels.empty()) return 0;
    if (!search_dialog_is_open()) return display_screenshot(path);
    // The dialog is drawn over a copy of the frame, which is put back after.
    std::vector<uint32_t> below = frame.pixels;
    search_dialog_overlay(frame.pixels.data(), frame.width, frame.height);
    int ok = display_screenshot(path);
    frame.pixels = std::move(below);
    return ok;
}

std::string screenshot_stem(int year, int month, int day, int hour, int minute, int second) {
    char name[64];
    // Every field is zero-padded, so month 3, day 7 and hour 9 become 03, 07 and 09, giving a
    // 21-character stem.
    std::snprintf(name, sizeof name, "zanto-%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute, second);
    return name;
}

namespace {

// mkdir -p: every missing folder of `path` is made.
bool make_folders(const std::string& path) {
    // Each slash after the first character, and the path's end, marks a prefix to create: "a/b/c"
    // calls mkdir on "a", "a/b", then "a/b/c".
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        // A prefix that already exists (EEXIST) is accepted, so folders made earlier are fine.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    // A plain file of that name also gives EEXIST, so the final stat confirms that the whole path
    // is a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string desktop_screenshot() {
    std::string folder = platform_pictures_dir();
    if (!make_folders(folder)) {
        std::fprintf(stderr, "zanto: no screenshot: cannot make the folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return "";
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // struct tm counts months from 0 and years from 1900, hence the +1 and +1900 below.
    localtime_r(&now, &local);
    std::string stem = folder + "/" +
                       screenshot_stem(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                       local.tm_min, local.tm_sec);
    // Two shots in one second keep both.
    std::string path = stem + ".png";
    struct stat st;
    // lstat treats any existing entry, a symbolic link included, as taken. The first free name
    // among stem.png, stem-2.png, stem-3.png and so on is used.
    for (int n = 2; lstat(path.c_str(), &st) == 0; n++) path = stem + "-" + std::to_string(n) + ".png";
    if (desktop_write_frame(path.c_str()) != 1) {
        std::fprintf(stderr, "zanto: no screenshot: cannot write %s\n", path.c_str());
        return "";
    }
    std::fprintf(stderr, "zanto: screenshot saved as %s\n", path.c_str());
    return path;
}

// ---- The window's place ------------------------------------------------------------

void window_drag_position(int window_x0, int window_y0, int pointer_x0, int pointer_y0, int pointer_x, int pointer_y,
                          int* x, int* y) {
    *x = window_x0 + (pointer_x - pointer_x0);
    *y = window_y0 + (pointer_y - pointer_y0);
}

bool parse_window_position(const std::string& text, int* x, int* y) {
    int a = 0, b = 0, used = 0;
    // %n records how many characters were read, so trailing text fails: "10,20" passes with used
    // 5, while "10,20x" is rejected.
    if (std::sscanf(text.c_str(), "%d,%d%n", &a, &b, &used) != 2 || size_t(used) != text.size()) return false;
    *x = a;
    *y = b;
    return true;
}

bool window_on_a_screen(int x, int y, int width, int height, const std::vector<DisplayBounds>& displays) {
    // The middle is computed in 64 bits so x + width/2 cannot overflow. An 800x600 window at
    // 100,50 has its middle at 500,350.
    int64_t mx = int64_t(x) + width / 2, my = int64_t(y) + height / 2;
    // Each display includes its left and top edges but not its right and bottom ones; an empty
    // list gives false.
    for (const DisplayBounds& d : displays)
        if (mx >= d.x && mx < int64_t(d.x) + d.width && my >= d.y && my < int64_t(d.y) + d.height) return true;
    return false;
}

namespace {

void remember_placement() {
    platform_window_position(&viewer.desktop.placed_x, &viewer.desktop.placed_y);
    viewer.desktop.placed = 1;
}

}  // namespace

void desktop_restore_window_position() {
    if (!platform_window_exists() || platform_window_fullscreen()) return;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    platform_window_size(&width, &height);
    // The window moves only when a settings key exists and "windowpos" reads, parses and lands on
    // a display; otherwise it stays where it is.
    if (viewer.settings.settings_key && settings_store_read("windowpos", &text) && parse_window_position(text, &x, &y) &&
        window_on_a_screen(x, y, width, height, platform_display_bounds()))
        platform_window_move(x, y);
    // This runs even when nothing moved, so an untouched window matches the baseline and is never
    // written back.
    remember_placement();
}

void desktop_store_window_position() {
    // Nothing is stored before a baseline exists, or in full screen.
    if (!viewer.desktop.placed || !platform_window_exists() || platform_window_fullscreen()) return;
    int x = 0, y = 0;
    platform_window_position(&x, &y);
    // An unchanged position skips the write; after a write, the new position becomes the baseline.
    if (x == viewer.desktop.placed_x && y == viewer.desktop.placed_y) return;
    std::string text = std::to_string(x) + "," + std::to_string(y);
    settings_write("windowpos", text.c_str());
    remember_placement();
}

// ---- The icon ------------------------------------------------------------------------

std::vector<uint32_t> icon_from_picture(const uint32_t* picture, int width, int height, int size) {
    // The icon starts all zero, and a size of zero or less gives an empty vector.
    std::vector<uint32_t> icon(size_t(size > 0 ? size : 0) * size, 0);
    if (!picture || width <= 0 || height <= 0 || size <= 0) return icon;
    // This takes the centred square of the picture: 640x480 gives side 480, left 80, top 0.
    const int side = width < height ? width : height;
    const int left = (width - side) / 2, top = (height - side) / 2;
    for (int iy = 0; iy < size; iy++) {
        // Integer division splits the side into near-equal blocks. With side 480 and size 64, icon
        // row 0 covers picture rows 0 to 6 and icon row 1 covers rows 7 to 14.
        int y0 = top + int(int64_t(iy) * side / size), y1 = top + int(int64_t(iy + 1) * side / size);
        // A picture smaller than the icon would give empty blocks, so each block is widened to one
        // pixel and the picture is enlarged by repetition.
        if (y1 <= y0) y1 = y0 + 1;
        for (int ix = 0; ix < size; ix++) {
            int x0 = left + int(int64_t(ix) * side / size), x1 = left + int(int64_t(ix + 1) * side / size);
            if (x1 <= x0) x1 = x0 + 1;
            uint64_t r = 0, g = 0, b = 0, n = 0;
            for (int y = y0; y < y1 && y < height; y++)
                for (int x = x0; x < x1 && x < width; x++) {
                    uint32_t p = picture[size_t(y) * width + x];
                    r += p >> 16 & 0xFF;
                    g += p >> 8 & 0xFF;
                    b += p & 0xFF;
                    n++;
                }
            // Each channel is averaged on its own, and the top byte of the result is 0.
            if (n) icon[size_t(iy) * size + ix] = uint32_t((r / n) << 16 | (g / n) << 8 | (b / n));
        }
    }
    return icon;
}

void desktop_set_icon() {
    // The icon is set once a run, and only when there is a window and a sprite list to search.
    if (viewer.desktop.icon_set || !platform_window_exists() || !viewer.doc.screen.sprite_list) return;
    Sprite* background = sprite_find_by_name(viewer.doc.screen.sprite_list, "tlo0");
    // Without a usable "tlo0", icon_set stays 0 so a later call can try again.
    if (!background || !background->surface || background->surface->pixels.empty()) return;
    const Surface& s = *background->surface;
    constexpr int ICON_SIZE = 64;
    std::vector<uint32_t> icon = icon_from_picture(s.pixels.data(), s.width, s.height, ICON_SIZE);
    platform_window_set_icon(icon.data(), ICON_SIZE);
    viewer.desktop.icon_set = 1;
}

// The desktop additions' own arithmetic and translations, without a window:
// the "move" drag, the remembered window position, the scaling split, the
// keys as the system sends them, the pictures folder, the icon, the page bar.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "app/desktop.h"
#include "document/document.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace {

// The window goes exactly as far as the pointer went on the desktop since the
// press, whatever the window did in between: with quick steps the window
// manager may not have moved the window yet when the next step arrives.
TEST(WindowDrag, WindowFollowsThePointerExactly) {
    struct Case {
        int wx0, wy0, px0, py0, px, py, x, y;
    } cases[] = {
        {100, 100, 400, 300, 400, 300, 100, 100},   // no movement
        {100, 100, 400, 300, 100, 280, -200, 80},   // one quick step of -300,-20
        {500, 400, 900, 700, 600, 680, 200, 380},
        {0, 0, 10, 10, 3000, 2000, 2990, 1990},     // onto a second screen
        {-50, 20, 0, 0, -100, -5, -150, 15},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        window_drag_position(c.wx0, c.wy0, c.px0, c.py0, c.px, c.py, &x, &y);
        EXPECT_EQ(x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.px << "," << c.py;
    }
    // Three quick steps end where one step to the last point ends: only the
    // press and the pointer now count, never the steps between.
    int x1 = 0, y1 = 0, x3 = 0, y3 = 0;
    const int steps[][2] = {{350, 290}, {250, 285}, {100, 280}};
    for (const auto& s : steps) window_drag_position(100, 100, 400, 300, s[0], s[1], &x3, &y3);
    window_drag_position(100, 100, 400, 300, 100, 280, &x1, &y1);
    EXPECT_EQ(x3, x1);
    EXPECT_EQ(y3, y1);
}

TEST(WindowPosition, SettingIsTwoIntegers) {
    struct Case {
        const char* text;
        bool ok;
        int x, y;
    } cases[] = {
        {"10,20", true, 10, 20}, {"-1920,0", true, -1920, 0}, {"0,-5", true, 0, -5},
        {"10", false, 0, 0},     {"10,", false, 0, 0},        {"a,b", false, 0, 0},
        {"1,2,3", false, 0, 0},  {"", false, 0, 0},           {"5,6 ", false, 0, 0},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        EXPECT_EQ(parse_window_position(c.text, &x, &y), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(x, c.x) << c.text;
            EXPECT_EQ(y, c.y) << c.text;
        }
    }
}

TEST(WindowPosition, RestoredOnlyWhenItsMiddleIsOnAScreen) {
    // Two screens side by side: 1920 x 1080 and 1280 x 1024 to its right.
    std::vector<DisplayBounds> displays = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        int x, y;
        bool on;
    } cases[] = {
        {100, 100, true},     {2000, 100, true},   // on either screen
        {-300, 100, true},    // half off the left edge: the middle is still on
        {-500, 100, false},   // the middle left of the first screen
        {3000, 100, false},   // beyond the second screen
        {2500, 800, false},   // below the shorter second screen
        {1500, 700, true},    // across the two
    };
    for (const Case& c : cases) EXPECT_EQ(window_on_a_screen(c.x, c.y, 800, 600, displays), c.on) << c.x << "," << c.y;
    EXPECT_FALSE(window_on_a_screen(0, 0, 800, 600, {}));
}

// Scaling: the whole factor first, nearest-neighbour; linear filtering only
// for what is left. An exact multiple is never filtered.
TEST(ScaleSplit, WholeFactorThenRemainder) {
    struct Case {
        int fw, fh, rw, rh, factor;
        bool remainder;
    } cases[] = {
        {800, 600, 800, 600, 1, false},     // one to one
        {800, 600, 1600, 1200, 2, false},   // exact double: no blur
        {800, 600, 2400, 1800, 3, false},
        {800, 600, 1440, 1080, 1, true},    // full screen on 1920 x 1080: 1.8
        {800, 600, 2880, 2160, 3, true},    // 3840 x 2160: 3.6
        {320, 200, 1024, 640, 3, true},     // 3.2
        {800, 600, 640, 480, 1, true},      // smaller than the frame: linear only
        {800, 600, 1600, 1201, 2, true},    // one row off is not exact
        {0, 600, 100, 100, 1, false},
    };
    for (const Case& c : cases) {
        ScaleSplit s = platform_scale_split(c.fw, c.fh, c.rw, c.rh);
        EXPECT_EQ(s.factor, c.factor) << c.fw << "x" << c.fh << " into " << c.rw << "x" << c.rh;
        EXPECT_EQ(s.remainder, c.remainder) << c.fw << "x" << c.fh << " into " << c.rw << "x" << c.rh;
    }
}

// The keys as SDL delivers them: the keypad's navigation keys with NumLock
// off are the main block's; the modifier combinations of their own.
TEST(KeyTranslation, KeypadWithNumLockOffActsAsTheMainBlock) {
    struct Case {
        SDL_Keycode keycode;
        SDL_Scancode scancode;
        Uint16 mod;
        int key;
    } cases[] = {
        {SDLK_KP_2, SDL_SCANCODE_KP_2, 0, KEY_DOWN},
        {SDLK_KP_8, SDL_SCANCODE_KP_8, 0, KEY_UP},
        {SDLK_KP_4, SDL_SCANCODE_KP_4, 0, KEY_LEFT},
        {SDLK_KP_6, SDL_SCANCODE_KP_6, 0, KEY_RIGHT},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, KEY_HOME},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, 0, KEY_END},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 0, KEY_PAGEUP},
        {SDLK_KP_3, SDL_SCANCODE_KP_3, 0, KEY_PAGEDOWN},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, KEY_ENTER},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, KEY_ENTER},
        // Some systems name the key by its navigation meaning already.
        {SDLK_DOWN, SDL_SCANCODE_KP_2, 0, KEY_DOWN},
        // With NumLock on they are digits, which the viewer does not use.
        {SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_NUM, 0},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NUM, 0},
        // The keypad's 5 and 0 have no place in the key table.
        {SDLK_KP_5, SDL_SCANCODE_KP_5, 0, 0},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform_key_from_sdl(c.keycode, c.scancode, c.mod), c.key) << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
}

TEST(KeyTranslation, NewKeysAndCombinations) {
    struct Case {
        SDL_Keycode keycode;
        SDL_Scancode scancode;
        Uint16 mod;
        int key;
    } cases[] = {
        {SDLK_F1, SDL_SCANCODE_F1, 0, KEY_F1},
        {SDLK_F11, SDL_SCANCODE_F11, 0, KEY_F11},
        {SDLK_F12, SDL_SCANCODE_F12, 0, KEY_F12},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, KEY_BACKSPACE},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, KEY_ALT | KEY_ENTER},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT, KEY_ALT | KEY_ENTER},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_LALT, KEY_ALT | KEY_ENTER},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LALT, KEY_ALT | KEY_LEFT},
        {SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_LALT, KEY_ALT | KEY_LEFT},
        {SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL, KEY_CTRL | 'M'},
        {SDLK_m, SDL_SCANCODE_M, KMOD_RCTRL, KEY_CTRL | 'M'},
        // Without the modifier, the keys of the key table as before.
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, KEY_ENTER},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, KEY_LEFT},
        {SDLK_m, SDL_SCANCODE_M, 0, 'M'},
        // Other modifiers change nothing.
        {SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LSHIFT, KEY_DOWN},
        {SDLK_h, SDL_SCANCODE_H, KMOD_LCTRL, 'H'},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, KEY_ENTER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform_key_from_sdl(c.keycode, c.scancode, c.mod), c.key) << SDL_GetKeyName(c.keycode) << " mod " << c.mod;
}

TEST(PicturesFolder, ReadAsXdgUserDirReadsIt) {
    const std::string home = "/home/reader";
    struct Case {
        const char* text;
        const char* folder;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/reader/Pictures"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Obrazy\"\n", "/home/reader/Obrazy"},
        {"XDG_PICTURES_DIR=\"/srv/shots/\"\n", "/srv/shots"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/reader"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/reader/My \"Pics\""},
        {"  XDG_PICTURES_DIR = \"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/reader/b"},  // the last wins
        {"XDG_PICTURES_DIR=\"relative\"\n", ""},
        {"#XDG_PICTURES_DIR=\"$HOME/x\"\n", ""},
        {"XDG_PICTURES_DIRX=\"$HOME/x\"\n", ""},
        {"XDG_PICTURES_DIR=$HOME/x\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform_user_dir_from(c.text, "XDG_PICTURES_DIR", home), c.folder) << c.text;
}

TEST(Screenshot, NameCarriesDateAndTime) {
    EXPECT_EQ(screenshot_stem(2026, 12, 13, 9, 5, 7), "zanto-20261213-090507");
    EXPECT_EQ(screenshot_stem(1999, 1, 2, 23, 59, 59), "zanto-19990102-235959");
}

// The icon is the middle square of the picture, each icon pixel the mean of
// what it covers.
TEST(Icon, MiddleSquareScaledDownByTheMean) {
    // 8 x 4: a 2-pixel border left and right that the square leaves out;
    // the square's quadrants red, green, blue and white.
    const int w = 8, h = 4;
    std::vector<uint32_t> picture(w * h, 0x123456);
    for (int y = 0; y < h; y++)
        for (int x = 2; x < 6; x++) {
            bool right = x >= 4, bottom = y >= 2;
            picture[y * w + x] = !bottom ? (right ? 0x00FF00u : 0xFF0000u) : (right ? 0xFFFFFFu : 0x0000FFu);
        }
    std::vector<uint32_t> icon = icon_from_picture(picture.data(), w, h, 2);
    EXPECT_EQ(icon, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    // One icon pixel for the whole square: the mean of the four colours.
    std::vector<uint32_t> one = icon_from_picture(picture.data(), w, h, 1);
    EXPECT_EQ(one, (std::vector<uint32_t>{0x7F7F7F}));
    // Larger than the picture: each pixel repeats.
    std::vector<uint32_t> big = icon_from_picture(picture.data(), w, h, 8);
    EXPECT_EQ(big[0], 0xFF0000u);
    EXPECT_EQ(big[7], 0x00FF00u);
    EXPECT_EQ(big[63], 0xFFFFFFu);
}

// The page bar's drawn length is (scroll + viewport bottom) / document bottom
// of its width; dragging asks which scroll makes it end at the pointer.
TEST(PageBar, PointerAlongTheBarGivesTheScroll) {
    struct Case {
        int offset, width, bottom, view_bottom, scroll;
    } cases[] = {
        {200, 200, 1000, 500, 500},    // the end: the last page
        {100, 200, 1000, 500, 0},      // half way: the first page ends there
        {150, 200, 1000, 500, 250},
        {0, 200, 1000, 500, -500},     // before the first page: clamped to 0 by the drawing
        {-30, 200, 1000, 500, -500},   // left of the bar counts as its start
        {260, 200, 1000, 500, 500},    // right of it as its end
        {50, 0, 1000, 500, 0},         // a bar of no width scrolls nowhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(page_bar_scroll_at(c.offset, c.width, c.bottom, c.view_bottom), c.scroll) << c.offset;
    // And back: the bar drawn at the scroll found ends at the pointer.
    for (int offset = 120; offset <= 200; offset += 7) {
        int s = page_bar_scroll_at(offset, 200, 1000, 500);
        int ratio = (s + 500) * 256 / 1000;
        EXPECT_NEAR(ratio * 200 / 256, offset, 1) << offset;
    }
}

}  // namespace

// The desktop additions end to end: the viewer runs the fixture magazine in
// script mode and each new key, the back button and the page bar are sent as
// the reader's; the tests read `state`, `window`, the settings file and the
// pictures written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "magazine_fixture.h"

using namespace fixture;
namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The value of `name` in the settings file, "<missing>" when it has none.
std::string stored(const std::string& dir, const std::string& name) {
    std::istringstream s(read_file(dir + "/config/settings.ini"));
    std::string line;
    while (std::getline(s, line))
        if (line.compare(0, name.size() + 1, name + "=") == 0) return line.substr(name.size() + 1);
    return "<missing>";
}

class DesktopScript : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        dir = fresh_dir(std::string("desktop_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string error;
        ASSERT_TRUE(make_magazine(dir, &error)) << error;
        write_settings(dir, "panel.sdl", "cover.sdl");
    }

    ViewerRun run(const std::string& script, const std::string& mode = "nocover",
                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
        ViewerRun r = run_viewer(dir, script, mode, env);
        EXPECT_EQ(r.status, 0) << "stderr:\n" << r.err << "\nstdout:\n" << r.out;
        EXPECT_EQ(r.err.find("script:"), std::string::npos) << r.err;
        return r;
    }
};

TEST_F(DesktopScript, F11AndAltEnterToggleFullScreenAndStoreIt) {
    ViewerRun r = run("window\nkey F11\nwindow\nshot full.png\n");
    std::vector<std::string> w = r.lines("window ");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(int_field(w[0], "fullscreen"), 0);
    EXPECT_EQ(int_field(w[1], "fullscreen"), 1);
    EXPECT_EQ(stored(dir, "fullscreen"), "1");
    // The shot stays one screen pixel per pixel.
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(read_png(dir + "/full.png", &width, &height, &pixels));
    EXPECT_EQ(width, SCREEN_W);
    EXPECT_EQ(height, SCREEN_H);

    // The next run starts full screen, as the setting now says; Alt+Enter
    // goes back to a window and stores that.
    r = run("window\nkey Alt+Enter\nwindow\n");
    w = r.lines("window ");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(int_field(w[0], "fullscreen"), 1);
    EXPECT_EQ(int_field(w[1], "fullscreen"), 0);
    // A window again, of the screen's size times the windowed scale.
    EXPECT_EQ(int_field(w[1], "width") % SCREEN_W, 0);
    EXPECT_LT(int_field(w[1], "width"), 1024);
    EXPECT_EQ(stored(dir, "fullscreen"), "0");
}

TEST_F(DesktopScript, FullScreenKeysLeaveTheSettingsScreenAWindow) {
    ViewerRun r = run("key F11\nwindow\nkey Alt+Enter\nwindow\n", "setup");
    std::vector<std::string> w = r.lines("window ");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(int_field(w[0], "fullscreen"), 0);
    EXPECT_EQ(int_field(w[1], "fullscreen"), 0);
    EXPECT_EQ(stored(dir, "fullscreen"), "0");
}

// Alt+Enter is not Enter: it follows no link.
TEST_F(DesktopScript, AltEnterFollowsNoLink) {
    ViewerRun r = run("key Alt+Enter\nstate\nkey Alt+Enter\nstate\n");
    for (const std::string& s : r.lines("state ")) EXPECT_EQ(field(s, "doc"), "index.zml") << s;
    EXPECT_TRUE(r.lines("link!").empty()) << r.out;
}

TEST_F(DesktopScript, BackSpaceAltLeftAndTheBackButtonGoBackLikeEscape) {
    const char* backs[] = {"key Escape", "key BackSpace", "key Alt+Left", "xclick 5 5"};
    for (const char* back : backs) {
        SCOPED_TRACE(back);
        ViewerRun r = run(std::string("key Enter\nstate\n") + back + "\nstate\n");
        std::vector<std::string> s = r.lines("state ");
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(field(s[0], "doc"), "b.zml");
        EXPECT_EQ(int_field(s[0], "depth"), 2);
        EXPECT_EQ(field(s[1], "doc"), "index.zml");
        EXPECT_EQ(int_field(s[1], "depth"), 1);
    }
}

// During the cover the back keys end it as Escape does: fading out at once.
TEST_F(DesktopScript, BackKeysEndTheCoverAsEscapeDoes) {
    const char* backs[] = {"key Escape", "key BackSpace", "xclick 5 5"};
    for (const char* back : backs) {
        SCOPED_TRACE(back);
        ViewerRun r = run(std::string("tick 3\nstate\n") + back + "\nstate\n", "");
        std::vector<std::string> s = r.lines("state ");
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(int_field(s[0], "cover"), 1);
        EXPECT_EQ(int_field(s[1], "cover"), 2);
    }
}

TEST_F(DesktopScript, F1OpensHelpLikeH) {
    for (const char* mode : {"nocover", "setup"}) {
        SCOPED_TRACE(mode);
        ViewerRun r = run("key F1\nstate\n", mode);
        std::vector<std::string> s = r.lines("state ");
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(field(s[0], "doc"), "help.zml");
    }
}

TEST_F(DesktopScript, CtrlMSilencesTheMusicForTheSessionOnly) {
    const std::string before = read_file(dir + "/config/settings.ini");
    ViewerRun r = run("window\nkey Ctrl+M\nwindow\nstate\nkey Ctrl+M\nwindow\nkey Ctrl+M\n");
    std::vector<std::string> w = r.lines("window ");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(int_field(w[0], "muted"), 0);
    EXPECT_EQ(int_field(w[1], "muted"), 1);
    EXPECT_EQ(int_field(w[2], "muted"), 0);
    // Ctrl+M is not M: the music page stays closed.
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(field(s[0], "doc"), "index.zml");
    // Nothing is stored: the next run has its music.
    EXPECT_EQ(read_file(dir + "/config/settings.ini"), before);
    r = run("window\n");
    w = r.lines("window ");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(int_field(w[0], "muted"), 0);
}

// F12 writes what `shot` writes, into the pictures folder that
// user-dirs.dirs names (made when missing), and says where on stderr.
TEST_F(DesktopScript, F12SavesTheFrameInThePicturesFolder) {
    const std::string home = dir + "/home", config = dir + "/xdg";
    fs::create_directories(config);
    std::ofstream(config + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Obrazy/zrzuty\"\n";
    ViewerRun r = run("key Down\nkey Down\nshot reference.png\nkey F12\nkey F12\n", "nocover",
                      {{"HOME", home}, {"XDG_CONFIG_HOME", config}});
    const std::string folder = home + "/Obrazy/zrzuty";
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << r.err;
    // Two shots in one second keep both.
    const std::regex pattern(R"(zanto-\d{8}-\d{6}(-\d+)?\.png)");
    int width = 0, height = 0, rw = 0, rh = 0;
    std::vector<uint32_t> reference, pixels;
    ASSERT_TRUE(read_png(dir + "/reference.png", &rw, &rh, &reference));
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, pattern)) << name;
        EXPECT_NE(r.err.find("screenshot saved as " + folder + "/" + name), std::string::npos) << r.err;
        ASSERT_TRUE(read_png(folder + "/" + name, &width, &height, &pixels));
        EXPECT_EQ(width, rw);
        EXPECT_EQ(height, rh);
        EXPECT_EQ(pixels, reference) << name;
    }
}

TEST_F(DesktopScript, F12WithoutUserDirsUsesPicturesInHome) {
    const std::string home = dir + "/home2";
    ViewerRun r = run("key F12\n", "nocover", {{"HOME", home}, {"XDG_CONFIG_HOME", dir + "/none"}});
    ASSERT_TRUE(fs::is_directory(home + "/Pictures")) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(home + "/Pictures"), fs::directory_iterator()), 1);
}

// F12 over the open search dialog: the dialog is in the picture, as in `shot`.
TEST_F(DesktopScript, F12ShowsTheOpenDialog) {
    const std::string home = dir + "/home";
    ViewerRun r = run("key F7\nshot dialog.png\nkey F12\nstate\n", "nocover",
                      {{"HOME", home}, {"XDG_CONFIG_HOME", dir + "/none"}});
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(int_field(s[0], "dialog"), 1);  // the key did not reach the dialog
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home + "/Pictures")) names.push_back(entry.path().string());
    ASSERT_EQ(names.size(), 1u);
    int w = 0, h = 0, rw = 0, rh = 0;
    std::vector<uint32_t> reference, pixels;
    ASSERT_TRUE(read_png(dir + "/dialog.png", &rw, &rh, &reference));
    ASSERT_TRUE(read_png(names[0], &w, &h, &pixels));
    EXPECT_EQ(pixels, reference);
}

// The keypad's navigation keys with NumLock off do what the main block's do.
TEST_F(DesktopScript, KeypadKeysActAsTheMainBlock) {
    const char* pairs[][2] = {
        {"Down", "KP_Down"}, {"Up", "KP_Up"},       {"PageDown", "KP_Page_Down"}, {"PageUp", "KP_Page_Up"},
        {"End", "KP_End"},   {"Home", "KP_Home"},   {"Left", "KP_Left"},          {"Right", "KP_Right"},
        {"Enter", "KP_Enter"},
    };
    // The same walk through the index with each key: down a page, to the
    // end and back home, then the key itself.
    std::string main_script, keypad_script;
    for (const auto& p : pairs) {
        std::string lead = "key PageDown\nkey End\nkey Home\nkey Down\nkey Down\n";
        main_script += lead + "key " + p[0] + "\nstate\n";
        keypad_script += lead + "key " + p[1] + "\nstate\n";
    }
    ViewerRun a = run(main_script);
    ViewerRun b = run(keypad_script);
    std::vector<std::string> sa = a.lines("state "), sb = b.lines("state ");
    ASSERT_EQ(sa.size(), std::size(pairs));
    EXPECT_EQ(sb, sa);
    EXPECT_EQ(b.lines("link!"), a.lines("link!"));
    // The walk is not idle: the keys moved the page and the selection.
    EXPECT_NE(sa[0], sa[1]);
}

// The page bar: a press scrolls to where the pointer is along it, a drag
// follows the pointer, and after the release the pointer moves nothing.
TEST_F(DesktopScript, DraggingThePageBarScrolls) {
    write_settings(dir, "bar.sdl", "cover.sdl");
    const int y = BAR_Y + BAR_H / 2;
    auto at = [&](const char* command, int offset) {
        return std::string(command) + " " + std::to_string(BAR_X + offset) + " " + std::to_string(y) + "\n";
    };
    ViewerRun r = run("state\n" + at("press", BAR_W) + "state\n" + at("move", BAR_W / 2) + "state\n" +
                      at("move", BAR_W * 3 / 4) + "state\n" + at("release", BAR_W * 3 / 4) + at("move", 0) + "state\n" +
                      at("press", 0) + "state\n" + at("release", 0));
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 6u);
    const int bottom = int_field(s[0], "bottom");
    ASSERT_GT(bottom, VIEW_Y + VIEW_H);
    const int view_bottom = VIEW_Y + VIEW_H;
    const int expected[] = {
        0,
        bottom - view_bottom,                       // the bar's end: the last page
        BAR_W / 2 * bottom / BAR_W - view_bottom,   // half way along
        BAR_W * 3 / 4 * bottom / BAR_W - view_bottom,
        BAR_W * 3 / 4 * bottom / BAR_W - view_bottom,  // released: the move changes nothing
        0,                                          // the start: the first page
    };
    for (size_t i = 0; i < s.size(); i++) EXPECT_EQ(int_field(s[i], "scroll"), expected[i]) << s[i];
}

// The window goes where the setting "windowpos" says when that is on a
// screen (the dummy driver's desktop is 1024 x 768, the window here at
// scale 1: 320 x 240), else it is centred.
TEST_F(DesktopScript, WindowPositionIsRestoredWhenOnAScreen) {
    struct Case {
        const char* value;
        int x, y;
    } cases[] = {
        {"10,20", 10, 20},
        {"600,400", 600, 400},
        {"-100,500", -100, 500},   // partly off the desktop, its middle on it
        {"5000,5000", (1024 - SCREEN_W) / 2, (768 - SCREEN_H) / 2},
        {"nonsense", (1024 - SCREEN_W) / 2, (768 - SCREEN_H) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        write_settings(dir, "panel.sdl", "cover.sdl");
        std::ofstream(dir + "/config/settings.ini", std::ios::app) << "windowpos=" << c.value << "\n";
        // The cover first: the panel after it keeps the place too.
        ViewerRun r = run("window\ntick 300\nstate\nwindow\n", "", {{"ZANTO_SCALE", "1"}});
        std::vector<std::string> w = r.lines("window ");
        ASSERT_EQ(w.size(), 2u);
        std::vector<std::string> s = r.lines("state ");
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(field(s[0], "doc"), "index.zml");
        for (const std::string& line : w) {
            EXPECT_EQ(int_field(line, "x"), c.x) << line;
            EXPECT_EQ(int_field(line, "y"), c.y) << line;
        }
        // A window left where it was put is not stored again.
        EXPECT_EQ(stored(dir, "windowpos"), c.value);
    }
}

}  // namespace

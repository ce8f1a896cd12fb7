// The viewer on a reader's desktop, end to end: where each magazine keeps
// its settings and history.log, and the failures that are said out loud
// (no display, options that are none, missing programs, odd scales).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/platform.h"
#include "tests/shell/test_util.h"

namespace {

const std::string ZANTO = std::string(ZANTO_BINARY_DIR) + "/zanto";
const std::string FIXTURE = std::string(ZANTO_BINARY_DIR) + "/tests/shell/fixture/zanto.res";
const char* const SETTINGS =
    "[SOFTWARE\\Zanto]\npanel=main.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n";
const std::string NOBODY = "65534";

// One field of the first "state" line of an output ("?" when missing).
std::string state_field(const std::string& out, const std::string& name) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("state ", 0) != 0) continue;
        size_t p = line.find(" " + name + "=");
        if (p == std::string::npos) return "?";
        p += name.size() + 2;
        return line.substr(p, line.find(' ', p) - p);
    }
    return "?";
}

std::string contents(const std::string& path) {
    std::string s;
    read_file(path, &s);
    return s;
}

struct DesktopTest : ::testing::Test {
    kit::TempDir tmp{"zanto-desk", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
    std::string config = dir + "/config";  // $XDG_CONFIG_HOME
    std::string state = dir + "/state";    // $XDG_STATE_HOME

    DesktopTest() {
        // Other users (see as_reader) pass through and write where a
        // reader's own folders would let them.
        chmod(dir.c_str(), 0755);
        for (const std::string& d : {config, state, dir + "/home"}) {
            std::filesystem::create_directories(d);
            chmod(d.c_str(), 0777);
        }
    }

    // A folder holding a copy of the fixture magazine.
    std::string magazine(const std::string& name) {
        std::string m = dir + "/" + name;
        std::filesystem::create_directories(m);
        std::filesystem::copy_file(FIXTURE, m + "/zanto.res");
        chmod((m + "/zanto.res").c_str(), 0644);
        return m;
    }

    // Runs the viewer in `folder` in script mode, headless, with the
    // settings and state folders of the reader's desktop (each magazine its
    // own store) unless `env` names ZANTO_CONFIG_DIR. `reader`: run as a
    // user who is not root, so that read-only folders bind (root writes
    // anywhere).
    RunResult run(const std::string& folder, const std::string& script, const std::vector<std::string>& mode,
                  std::vector<std::string> env = {}, bool reader = false) {
        write_file(dir + "/script.txt", script);
        chmod((dir + "/script.txt").c_str(), 0644);
        std::vector<std::string> args{"-u", "ZANTO_CONFIG_DIR", "-u", "ZANTO_SCALE", "-u", "XDG_CONFIG_HOME"};
        if (reader && geteuid() == 0)
            args.insert(args.begin(), {"--reuid=" + NOBODY, "--regid=" + NOBODY, "--clear-groups", "/usr/bin/env"});
        std::vector<std::string> vars{"XDG_CONFIG_HOME=" + config, "XDG_STATE_HOME=" + state, "HOME=" + dir + "/home",
                                      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
        vars.insert(vars.end(), env.begin(), env.end());
        args.insert(args.end(), vars.begin(), vars.end());
        args.insert(args.end(), {ZANTO, "--script", dir + "/script.txt"});
        args.insert(args.end(), mode.begin(), mode.end());
        const bool drop = reader && geteuid() == 0;
        return run_program(drop ? "/usr/bin/setpriv" : "/usr/bin/env", args, folder);
    }

    std::string store_of(const std::string& folder) {
        return config + "/zanto/" + platform_magazine_key(folder + "/zanto.res") + "/settings.ini";
    }
    std::string state_history_of(const std::string& folder) {
        return state + "/zanto/" + platform_magazine_key(folder + "/zanto.res") + "/history.log";
    }
};

// ---- Where files live ---------------------------------------------------------

TEST(MagazineKey, NamesTheFolderAndHashesTheCanonicalPath) {
    kit::TempDir tmp{"zanto-desk", std::filesystem::temp_directory_path()};
    const std::string d = tmp.path.string();
    for (const char* folder : {"/Issue 3", "/x/Issue 3", "/...", "/a"}) std::filesystem::create_directories(d + folder);
    std::filesystem::create_directory_symlink(d + "/a", d + "/link");
    const std::string key = platform_magazine_key(d + "/Issue 3/zanto.res");
    ASSERT_EQ(key.size(), std::string("Issue_3-").size() + 16) << key;
    EXPECT_EQ(key.rfind("Issue_3-", 0), 0u) << key;
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 8), std::string::npos) << key;
    // The same folder name elsewhere is another magazine.
    EXPECT_NE(platform_magazine_key(d + "/x/Issue 3/zanto.res"), key);
    // A path through a link, or with "." and "..", is the same magazine.
    EXPECT_EQ(platform_magazine_key(d + "/link/zanto.res"), platform_magazine_key(d + "/a/zanto.res"));
    EXPECT_EQ(platform_magazine_key(d + "/x/../Issue 3/./zanto.res"), key);
    EXPECT_EQ(platform_magazine_key(d + "/.../zanto.res").rfind("magazine-", 0), 0u);
}

// Each magazine has its own settings store: one magazine's first run does
// not make another's, and each keeps its own history.log beside it.
TEST_F(DesktopTest, TwoMagazinesKeepSeparateSettingsAndHistories) {
    const std::string one = magazine("one"), two = magazine("two");
    RunResult r = run(one, "state\n", {"setup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(store_of(one)), SETTINGS);  // written by the first setup's defaults
    EXPECT_EQ(contents(one + "/history.log"), "setupdef.zml\r\nsetup.zml\r\n");

    // The second magazine has no settings yet and no ./setup beside it: its
    // first run shows the settings screen itself, into a store of its own.
    r = run(two, "state\n", {"nocover"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(state_field(r.out, "doc"), "setup.zml") << r.out << r.err;
    EXPECT_EQ(contents(store_of(two)), SETTINGS);
    write_file(store_of(one), std::string(SETTINGS) + "music=one.xm\n");
    r = run(two, "state\n", {"setup"});
    EXPECT_EQ(contents(store_of(two)), SETTINGS);
    r = run(two, "state\n", {"nocover"});
    EXPECT_EQ(state_field(r.out, "doc"), "index.hdp") << r.out << r.err;
    EXPECT_EQ(contents(store_of(one)), std::string(SETTINGS) + "music=one.xm\n");
    EXPECT_EQ(contents(two + "/history.log"), "setupdef.zml\r\nsetup.zml\r\nindex.hdp\r\n");
    EXPECT_EQ(contents(one + "/history.log"), "setupdef.zml\r\nsetup.zml\r\n");
    // Nothing went to the state folder: both magazine folders are writable.
    EXPECT_TRUE(std::filesystem::is_empty(state));
}

// ZANTO_CONFIG_DIR names the store folder itself, with no key appended.
TEST_F(DesktopTest, TheConfigDirVariableNamesTheStoreItself) {
    const std::string one = magazine("one");
    write_file(dir + "/settings.ini", SETTINGS);
    RunResult r = run(one, "state\n", {"nocover"}, {"ZANTO_CONFIG_DIR=" + dir});
    EXPECT_EQ(state_field(r.out, "doc"), "index.hdp") << r.err;
    EXPECT_FALSE(std::filesystem::exists(config + "/zanto"));
}

// The store of the time before each magazine had its own is the starting
// store of a magazine whose screens it names, and is never changed.
TEST_F(DesktopTest, TheSharedStoreStartsAMagazineWhoseScreensItNames) {
    const std::string one = magazine("one");
    std::filesystem::create_directories(config + "/zanto");
    struct Case {
        std::string shared;
        bool adopted;
    } cases[] = {
        {std::string(SETTINGS) + "music=song.xm\n", true},
        {"[SOFTWARE\\Zanto]\npanel=elsewhere.sdl\ncover=cover.sdl\nsamplerate=nosound\n", false},
        {"[SOFTWARE\\Zanto]\npanel=main.sdl\nsamplerate=nosound\n", false},  // no cover
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shared);
        std::filesystem::remove_all(config + "/zanto/" + platform_magazine_key(one + "/zanto.res"));
        write_file(config + "/zanto/settings.ini", c.shared);
        RunResult r = run(one, "state\n", {"nocover"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Not adopted, the magazine's first run shows its own settings screen,
        // whose defaults start its store.
        EXPECT_EQ(state_field(r.out, "doc"), c.adopted ? "index.hdp" : "setup.zml") << r.out << r.err;
        EXPECT_EQ(contents(store_of(one)), c.adopted ? c.shared : std::string(SETTINGS));
        EXPECT_EQ(contents(config + "/zanto/settings.ini"), c.shared);
    }
}

// A magazine in a folder the reader cannot write keeps history.log in its
// state folder; a list shipped beside it is the starting list.
TEST_F(DesktopTest, AReadOnlyMagazineKeepsItsHistoryInTheStateFolder) {
    const std::string one = magazine("one");
    write_file(one + "/history.log", "old.zml\r\n");
    chmod((one + "/history.log").c_str(), 0444);
    chmod(one.c_str(), 0555);
    std::filesystem::create_directories(dir + "/store");
    write_file(dir + "/store/settings.ini", SETTINGS);
    chmod((dir + "/store").c_str(), 0777);
    const std::vector<std::string> env{"ZANTO_CONFIG_DIR=" + dir + "/store"};
    RunResult r = run(one, "state\n", {"nocover"}, env, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(contents(state_history_of(one)), "old.zml\r\nindex.hdp\r\n");
    EXPECT_EQ(contents(one + "/history.log"), "old.zml\r\n");
    // The next run reads the state folder's list.
    write_file(state_history_of(one), "mine.zml\r\n");
    r = run(one, "state\n", {"nocover"}, env, true);
    EXPECT_EQ(contents(state_history_of(one)), "mine.zml\r\nindex.hdp\r\n");
    EXPECT_EQ(std::vector<std::string>{}, [&] {
        std::vector<std::string> left;  // no temporary left anywhere
        for (auto& e : std::filesystem::recursive_directory_iterator(state))
            if (e.path().filename().string().rfind("history.log.", 0) == 0) left.push_back(e.path());
        return left;
    }());
    chmod(one.c_str(), 0755);
}

// A writable history.log in a read-only folder is written in place (the
// same file), and nothing goes to the state folder.
TEST_F(DesktopTest, AWritableHistoryInAReadOnlyFolderIsWrittenInPlace) {
    const std::string one = magazine("one");
    write_file(one + "/history.log", "old.zml\r\n");
    chmod((one + "/history.log").c_str(), 0666);
    struct stat before;
    ASSERT_EQ(stat((one + "/history.log").c_str(), &before), 0);
    chmod(one.c_str(), 0555);
    std::filesystem::create_directories(dir + "/store");
    write_file(dir + "/store/settings.ini", SETTINGS);
    chmod((dir + "/store").c_str(), 0777);
    RunResult r = run(one, "state\n", {"nocover"}, {"ZANTO_CONFIG_DIR=" + dir + "/store"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(contents(one + "/history.log"), "old.zml\r\nindex.hdp\r\n");
    struct stat after;
    ASSERT_EQ(stat((one + "/history.log").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(std::filesystem::is_empty(state));
    chmod(one.c_str(), 0755);
}

// A history.log that is a symbolic link stays one; its target is written.
// A target that cannot be written is said on standard error.
TEST_F(DesktopTest, ASymlinkedHistoryIsWrittenThroughAndStaysALink) {
    const std::string one = magazine("one");
    std::filesystem::create_directories(dir + "/elsewhere");
    write_file(dir + "/elsewhere/list.log", "old.zml\r\n");
    std::filesystem::create_symlink(dir + "/elsewhere/list.log", one + "/history.log");
    write_file(dir + "/settings.ini", SETTINGS);
    const std::vector<std::string> env{"ZANTO_CONFIG_DIR=" + dir};
    RunResult r = run(one, "state\n", {"nocover"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_symlink(one + "/history.log"));
    EXPECT_EQ(std::filesystem::read_symlink(one + "/history.log"), dir + "/elsewhere/list.log");
    EXPECT_EQ(contents(dir + "/elsewhere/list.log"), "old.zml\r\nindex.hdp\r\n");

    // Readable but not writable (for a reader who is not root).
    chmod((dir + "/elsewhere/list.log").c_str(), 0444);
    chmod(dir.c_str(), 0755);
    chmod(one.c_str(), 0777);
    r = run(one, "state\n", {"nocover"}, env, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("zanto: cannot write history.log: Permission denied\n"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(one + "/history.log"));
    EXPECT_EQ(contents(dir + "/elsewhere/list.log"), "old.zml\r\nindex.hdp\r\n");
}

// ---- Failing loudly ---------------------------------------------------------

// Without a display the viewer says so and ends with status 1 instead of
// running unseen on SDL's offscreen driver.
TEST_F(DesktopTest, NoDisplayIsAFailureThatSaysSo) {
    const std::string one = magazine("one");
    write_file(dir + "/settings.ini", SETTINGS);
    struct Case {
        std::string display;
        std::string told;
    } cases[] = {
        {"DISPLAY=", "neither DISPLAY nor WAYLAND_DISPLAY is set."},
        {"DISPLAY=:98765", "the display DISPLAY=:98765 cannot be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // SDL leaves a connection of the system bus behind when it gives
        // up on a display; that is not the viewer's to free.
        RunResult r = run_program("/usr/bin/env",
                                  {"-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", c.display,
                                   "ZANTO_CONFIG_DIR=" + dir, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                                   ZANTO, "nocover"},
                                  one);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("zanto: There is no display to show the magazine on: " + c.told), std::string::npos)
            << r.err;
        EXPECT_FALSE(file_exists(one + "/history.log"));  // nothing was written
    }
}

// Script mode ends by itself and prints its boxes: it may run where there is
// no display.
TEST_F(DesktopTest, ScriptModeRunsWithoutADisplay) {
    const std::string one = magazine("one");
    write_file(dir + "/settings.ini", SETTINGS);
    write_file(dir + "/script.txt", "state\n");
    RunResult r = run_program("/usr/bin/env",
                              {"-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", "DISPLAY=:98765",
                               "ZANTO_CONFIG_DIR=" + dir, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                               ZANTO, "--script", dir + "/script.txt", "nocover"},
                              one);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(state_field(r.out, "doc"), "index.hdp") << r.out << r.err;
}

// A box of the normal mode is also said on standard error.
TEST_F(DesktopTest, BoxesAreSaidOnStandardError) {
    RunResult r = run_program("/usr/bin/env",
                              {"-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", "DISPLAY=:98765",
                               "ASAN_OPTIONS=detect_leaks=0", ZANTO, "nocover"},
                              dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zanto: Error: Virtual disk 'zanto.res' not found!\n"), std::string::npos) << r.err;
}

// A word that begins with "--" and is none of the options is part of the
// argument text (so the mode with the cover), after a note.
TEST_F(DesktopTest, WordsThatAreNoOptionsAreTheModeAfterANote) {
    const std::string one = magazine("one");
    write_file(dir + "/settings.ini", SETTINGS);
    struct Case {
        std::vector<std::string> mode;
        std::string notes;
        const char* cover;
    } cases[] = {
        {{"--x"}, "zanto: --x is not an option; it is taken as part of the mode\n", "1"},
        {{"nocover", "--y"}, "zanto: --y is not an option; it is taken as part of the mode\n", "1"},
        {{"--"}, "zanto: -- is not an option; it is taken as part of the mode\n", "1"},
        {{"nocover"}, "", "0"},
    };
    for (const Case& c : cases) {
        RunResult r = run(one, "state\n", c.mode, {"ZANTO_CONFIG_DIR=" + dir});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.notes);
        EXPECT_EQ(state_field(r.out, "coveractive"), c.cover) << r.out;
    }
}

// A program that a link names and that is not there is said on standard
// error; the viewer ends as it would have.
TEST_F(DesktopTest, MissingProgramsAreSaid) {
    const std::string one = magazine("one");
    write_file(dir + "/settings.ini", SETTINGS);
    const std::vector<std::string> env{"ZANTO_CONFIG_DIR=" + dir};
    RunResult listing = run(one, "links\n", {"nocover"}, env);
    std::istringstream in(listing.out);
    std::string line, click;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string word, target;
        int index, left, top, right, bottom, selected, stay;
        if (l >> word >> index >> left >> top >> right >> bottom >> selected >> stay >> target && target == "prog.exe")
            click = "click " + std::to_string((left + right) / 2) + " " + std::to_string((top + bottom) / 2) + "\n";
    }
    ASSERT_FALSE(click.empty()) << listing.out;
    RunResult r = run(one, click + "state\n", {"nocover"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zanto: cannot start [prog.exe]: there is no such program in the magazine's folder\n");
}

// ZANTO_SCALE: what is not a whole number from 1 to 16 is ignored with a
// warning; a scale too large for the desktop (the dummy driver's is
// 1024 x 768, the fixture's screens 320 x 240) is lowered to what fits.
TEST_F(DesktopTest, OddScalesAreSaid) {
    const std::string one = magazine("one");
    write_file(dir + "/settings.ini", SETTINGS);
    struct Case {
        const char* value;
        std::string told;
    } cases[] = {
        {"abc", "zanto: ZANTO_SCALE=abc is not a whole number from 1 to 16; it is ignored\n"},
        {"0", "zanto: ZANTO_SCALE=0 is not a whole number from 1 to 16; it is ignored\n"},
        {"17", "zanto: ZANTO_SCALE=17 is not a whole number from 1 to 16; it is ignored\n"},
        {"+2", "zanto: ZANTO_SCALE=+2 is not a whole number from 1 to 16; it is ignored\n"},
        {"4", "zanto: ZANTO_SCALE=4 makes a 1280x960 window, larger than the 1024x768 desktop; the scale is 3\n"},
        {"3", ""},
    };
    for (const Case& c : cases) {
        // A screen change reads the scale again; it is said once.
        RunResult r = run(one, "state\n", {"setup"}, {"ZANTO_CONFIG_DIR=" + dir, std::string("ZANTO_SCALE=") + c.value});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.told);
    }
}

}  // namespace

// The installed viewer: `cmake --install` of this build into a scratch
// DESTDIR, then the installed `zanto` run in script mode from an empty
// folder, on the installed demo issue and on magazines named with
// --magazine; and the rules that find the magazine, in process.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "app/locate.h"
#include "tests/shell/test_util.h"

namespace fs = std::filesystem;

namespace {

// The viewer of the build tree, not the installed one; it has no demo issue installed beside it,
// which is what the test for a run with no magazine anywhere needs.
const std::string BUILT_ZANTO = std::string(ZANTO_BINARY_DIR) + "/zanto";

// What scripts/demo writes for its tour: the demo issue's own screens and
// no sound.
const char* const DEMO_SETTINGS =
    "[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nmusic=wieczor.xm\nfullscreen=0\nsamplerate=nosound\n";

// Reads one field of the first `state ` line only: it cuts out that line, finds " name=" and
// returns the text up to the next space. For "state doc=index.hdp depth=1" and "depth", p lands on
// the space before "depth", moves 5 + 2 past it, and the result is "1". It returns "?" when no
// state line or no such field exists. The leading space stops "cover" from matching inside
// "coveractive=".
std::string field(const std::string& out, const std::string& name) {
    size_t line = out.find("state ");
    if (line == std::string::npos) return "?";
    std::string state = out.substr(line, out.find('\n', line) - line);
    size_t p = state.find(" " + name + "=");
    if (p == std::string::npos) return "?";
    p += name.size() + 2;
    return state.substr(p, state.find(' ', p) - p);
}

// Sorted names, so a folder can be compared with a fixed vector whatever order the iterator
// yields; a folder with nothing in it gives an empty vector.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One installation for every test of the suite.
struct Installed {
    // Members are initialised in declaration order, so `root` exists before `dest`, `bin` and
    // `demo` are built from its path.
    kit::TempDir root{"zanto-install", fs::temp_directory_path()};
    std::string dest = root.path.string() + "/dest";
    std::string bin = dest + "/usr/bin";
    std::string demo = dest + "/usr/share/zanto/demo";
    RunResult install;

    Installed() {
        // DESTDIR in the environment puts the /usr prefix under `dest`. The status is only stored
        // here; each test's SetUp checks it, so a failed install fails every test with cmake's
        // output.
        install = run_program(CMAKE_COMMAND, {"--install", ZANTO_BINARY_DIR, "--prefix", "/usr"},
                              root.path.string(), {"DESTDIR=" + dest});
    }
};

// A function-local static: the install runs once, on first use, and every test in the process
// shares it.
Installed& installed() {
    static Installed i;
    return i;
}

// Each test gets its own scratch folder. `empty` is the working directory of every run, and
// `config` is handed to the viewer through ZANTO_CONFIG_DIR.
struct InstallTest : ::testing::Test {
    kit::TempDir tmp{"zanto-installed", fs::temp_directory_path()};
    std::string dir = tmp.path.string();
    std::string empty = dir + "/empty";  // where the reader starts the viewer
    std::string config = dir + "/config";

    void SetUp() override {
        const Installed& i = installed();
        ASSERT_EQ(i.install.status, 0) << i.install.out << i.install.err;
        fs::create_directories(empty);
        fs::create_directories(config);
        // Written before each test because some tests delete or rewrite the settings file.
        write_file(config + "/settings.ini", DEMO_SETTINGS);
        // The demo folder is shared by all tests, so a history.log left by an earlier test would
        // make the checks for where the viewer worked meaningless.
        fs::remove(i.demo + "/history.log");
    }

    RunResult run(const std::vector<std::string>& args, const std::string& script = "state\n",
                  const std::string& program = installed().bin + "/zanto") {
        write_file(dir + "/script.txt", script);
        // The script options come first, then the test's own arguments. The dummy SDL drivers let
        // the viewer run with no display or sound device.
        std::vector<std::string> all{"--script", dir + "/script.txt"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(program, all, empty,
                           {"ZANTO_CONFIG_DIR=" + config, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    }

    // A copy of the demo issue in a folder of its own.
    std::string copy_demo(const std::string& folder, const std::string& name = "zanto.res") {
        fs::create_directories(folder);
        // copy_file with default options fails if the target exists, so each folder and name pair
        // can be copied only once per test.
        fs::copy_file(installed().demo + "/zanto.res", folder + "/" + name);
        return folder + "/" + name;
    }
};

TEST_F(InstallTest, EveryFileIsWhereTheDesktopLooksForIt) {
    const std::string usr = installed().dest + "/usr";
    const char* files[] = {
        "bin/zanto", "bin/zanto-setup", "bin/zanto-pack", "bin/zanto-font", "bin/zanto-picture",
        "bin/zanto-module", "bin/zanto-recode", "share/zanto/demo/zanto.res",
        "share/applications/org.zanto.Zanto.desktop", "share/metainfo/org.zanto.Zanto.metainfo.xml",
        "share/mime/packages/org.zanto.Zanto.xml", "share/icons/hicolor/48x48/apps/org.zanto.Zanto.png",
        "share/icons/hicolor/256x256/apps/org.zanto.Zanto.png", "share/man/man1/zanto.1.gz",
        "share/man/man1/zanto-setup.1.gz", "share/man/man1/zanto-pack.1.gz", "share/man/man1/zanto-picture.1.gz",
        "share/doc/zanto/copyright",
    };
    for (const char* f : files) EXPECT_TRUE(file_exists(usr + "/" + f)) << f;
    // A file named plain `setup` must not be installed next to the programs.
    EXPECT_FALSE(file_exists(usr + "/bin/setup"));  // the launcher goes by its installed name only
}

TEST_F(InstallTest, WithoutAMagazineItReadsTheInstalledDemo) {
    // With no --magazine, the installed viewer has to find the demo issue under share/zanto/demo.
    RunResult r = run({"nocover"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field(r.out, "doc"), "index.hdp") << r.out << r.err;
    EXPECT_EQ(field(r.out, "depth"), "1");
    // It worked in the demo's folder, not where it was started.
    EXPECT_TRUE(file_exists(installed().demo + "/history.log"));
    // Nothing, history.log included, may be written into the starting folder.
    EXPECT_EQ(entries(empty), std::vector<std::string>{});
}

TEST_F(InstallTest, TheDesktopMenusCommandWithoutAFileReadsTheDemo) {
    // "zanto --magazine %f" started from the menu: %f stands for nothing.
    RunResult r = run({"--magazine"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field(r.out, "coveractive"), "1") << r.out << r.err;  // the normal mode with its cover
    EXPECT_TRUE(file_exists(installed().demo + "/history.log"));
    EXPECT_EQ(entries(empty), std::vector<std::string>{});
}

TEST_F(InstallTest, MagazineNamedByItsFileOrItsFolder) {
    std::string archive = copy_demo(dir + "/mine");
    struct Case {
        std::string path;
        std::vector<std::string> mode;
        const char* doc;
    } cases[] = {
        {archive, {"nocover"}, "index.hdp"},
        {dir + "/mine", {"nocover"}, "index.hdp"},
        {dir + "/mine/", {"setup"}, "setup.zml"},
        {copy_demo(dir + "/other", "issue-2.res"), {"nocover"}, "index.hdp"},  // an archive of another name
    };
    // history.log is removed before each case, so each check reflects only that case's run.
    for (const Case& c : cases) {
        fs::remove(dir + "/mine/history.log");
        fs::remove(dir + "/other/history.log");
        std::vector<std::string> args{"--magazine", c.path};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << c.path << r.err;
        EXPECT_EQ(field(r.out, "doc"), c.doc) << c.path << r.out << r.err;
        // That magazine's folder is where it worked, not the demo's.
        std::string folder = fs::path(c.path).parent_path().string();
        if (fs::is_directory(c.path)) folder = c.path;
        EXPECT_TRUE(file_exists(folder + "/history.log")) << c.path;
        EXPECT_FALSE(file_exists(installed().demo + "/history.log")) << c.path;
        EXPECT_EQ(entries(empty), std::vector<std::string>{}) << c.path;
    }
}

TEST_F(InstallTest, AShotIsWrittenWhereTheScriptWasStarted) {
    copy_demo(dir + "/mine");
    // The shot's name is relative, and it must resolve against the working directory, not the
    // magazine's folder.
    RunResult r = run({"--magazine", dir + "/mine", "nocover"}, "shot panel.png\n");
    EXPECT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0, n = 0;
    // Forcing 3 channels only checks that the file decodes; the size asserts below check the 800 x
    // 600 screen.
    unsigned char* pixels = stbi_load((empty + "/panel.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    stbi_image_free(pixels);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_FALSE(file_exists(dir + "/mine/panel.png"));
}

TEST_F(InstallTest, AMagazineThatIsNotThereIsAFailure) {
    fs::create_directories(dir + "/nothing");
    write_file(dir + "/nothing/readme.txt", "no magazine here\n");
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {dir + "/nothing", "there is no zanto.res in this folder"},
        {dir + "/missing", "No such file or directory"},
        {dir + "/missing/zanto.res", "No such file or directory"},
    };
    for (const Case& c : cases) {
        // Each case must fail with status 1, name both the reason and the path on stderr, and
        // print no state.
        RunResult r = run({"--magazine", c.path, "nocover"});
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.path << ": " << r.err;
        EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A failed run must write nothing into the folder it was pointed at, so only the readme
    // remains.
    EXPECT_EQ(entries(dir + "/nothing"), std::vector<std::string>{"readme.txt"});
}

TEST_F(InstallTest, NoMagazineAnywhereSaysHowToNameOne) {
    // The viewer of the build tree has no demo installed beside it.
    RunResult r = run({"nocover"}, "state\n", BUILT_ZANTO);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no magazine found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--magazine PATH"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("box: Error: Virtual disk 'zanto.res' not found!"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(InstallTest, FirstRunWithoutALauncherShowsTheSettingsScreen) {
    copy_demo(dir + "/mine");
    fs::remove(config + "/settings.ini");
    // Both runs, with and without "nocover", must land on the settings screen when no settings
    // file exists; the file is deleted before each run.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"nocover"}}) {
        fs::remove(config + "/settings.ini");
        std::vector<std::string> args{"--magazine", dir + "/mine"};
        args.insert(args.end(), mode.begin(), mode.end());
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(field(r.out, "doc"), "setup.zml") << r.out << r.err;
        EXPECT_EQ(field(r.out, "sound"), "0");
        EXPECT_EQ(field(r.out, "cover"), "0");
        // The settings screen's first run wrote its defaults.
        std::string settings;
        ASSERT_TRUE(read_file(config + "/settings.ini", &settings));
        EXPECT_NE(settings.find("panel=panel.sdl"), std::string::npos) << settings;
    }
    // The next run reads the magazine itself.
    RunResult r = run({"--magazine", dir + "/mine", "nocover"});
    EXPECT_EQ(field(r.out, "doc"), "index.hdp") << r.out << r.err;
}

// The processes whose command line is exactly `args`, by their id.
std::vector<pid_t> processes_running(const std::vector<std::string>& args) {
    // /proc/<pid>/cmdline holds each argument followed by a NUL, so {"a", "b"} must match "a\0b\0"
    // exactly.
    std::string wanted;
    for (const std::string& a : args) wanted += a + '\0';
    std::vector<pid_t> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        // Only the numeric entries of /proc are processes; names such as "self" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline;
        if (read_file(e.path().string() + "/cmdline", &cmdline) && cmdline == wanted)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

TEST_F(InstallTest, StartReadingStartsTheInstalledViewerOnTheSameMagazine) {
    std::string archive = copy_demo(dir + "/mine");
    fs::remove(config + "/settings.ini");
    // Where the settings screen's "Start reading" link (zanto.exe) is.
    RunResult listing = run({"--magazine", archive, "setup"}, "links\n");
    std::istringstream in(listing.out);
    std::string line, click;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string word, target;
        int index = 0, left = 0, top = 0, right = 0, bottom = 0, selected = 0, stay = 0;
        // For left 10 and right 50 the click goes to x 30. If several links target zanto.exe, the
        // last one read wins.
        if (l >> word >> index >> left >> top >> right >> bottom >> selected >> stay >> target && target == "zanto.exe")
            click = "click " + std::to_string((left + right) / 2) + " " + std::to_string((top + bottom) / 2) + "\n";
    }
    ASSERT_FALSE(click.empty()) << listing.out << listing.err;

    // The magazine's folder has no ./zanto: the link starts the installed
    // viewer itself, on the same archive, and this one ends.
    RunResult r = run({"--magazine", archive, "setup"}, click + "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "the viewer went on after the link";
    const std::vector<std::string> started{installed().bin + "/zanto", "--magazine", archive};
    std::vector<pid_t> pids;
    // Polls for up to 1000 x 10 ms, about ten seconds, for the started viewer to appear.
    for (int i = 0; i < 1000 && pids.empty(); i++) {
        pids = processes_running(started);
        if (pids.empty()) usleep(10000);
    }
    // Exactly one process must carry that command line: the installed binary, --magazine and the
    // same archive, with no mode.
    ASSERT_EQ(pids.size(), 1u) << "no viewer was started as " << started[0] << " --magazine " << archive;
    // It runs on (its cover, with no script) until asked to end.
    kill(pids[0], SIGTERM);
    // SIGTERM, then up to about ten seconds for the process to go; SIGKILL only if it is still
    // there, so no viewer outlives the test.
    for (int i = 0; i < 1000 && !processes_running(started).empty(); i++) usleep(10000);
    bool ended = processes_running(started).empty();
    if (!ended) kill(pids[0], SIGKILL);
    EXPECT_TRUE(ended);
}

TEST_F(InstallTest, TheInstalledIconIsDrawnWithTransparentCorners) {
    for (int size : {16, 48, 256}) {
        std::string path = installed().dest + "/usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                           std::to_string(size) + "/apps/org.zanto.Zanto.png";
        int w = 0, h = 0, n = 0;
        // Four channels are forced, so alpha is byte 3 of each pixel. For size 16 the centre (8,
        // 8) is at (8 * 16 + 8) * 4 + 3 = 547.
        unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_NE(p, nullptr) << path;
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        auto alpha = [&](int x, int y) { return p[(size_t(y) * w + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(w - 1, h - 1), 0);
        EXPECT_EQ(alpha(w / 2, h / 2), 255);
        stbi_image_free(p);
    }
}

TEST_F(InstallTest, TheIconToolRefusesSizesItCannotDraw) {
    const std::string picture = installed().bin + "/zanto-picture";
    struct Case {
        const char* size;
        int status;
    } cases[] = {{"8", 0}, {"1024", 0}, {"7", 2}, {"1025", 2}, {"abc", 2}, {"-16", 2}};
    for (const Case& c : cases) {
        std::string out = dir + "/icon-" + c.size + ".png";
        RunResult r = run_program(picture, {"icon", out, c.size}, dir);
        EXPECT_EQ(r.status, c.status) << c.size << ": " << r.err;
        // A PNG may exist only when the tool succeeded.
        EXPECT_EQ(file_exists(out), c.status == 0) << c.size;
        if (c.status != 0) {
            EXPECT_NE(r.err.find("SIZE must be 8 to 1024"), std::string::npos) << r.err;
        }
    }
}

// ---- Finding the magazine, in process -----------------------------------------

struct LocateTest : ::testing::Test {
    kit::TempDir tmp{"zanto-locate", fs::temp_directory_path()};
    std::string dir = tmp.path.string();
};

TEST_F(LocateTest, ThePlaceOfEachKindOfPath) {
    fs::create_directories(dir + "/mag");
    // Files holding "x" are enough, because locating looks only at names and places, not archive
    // contents.
    write_file(dir + "/mag/zanto.res", "x");
    write_file(dir + "/mag/issue.res", "x");
    fs::create_directories(dir + "/demo");
    write_file(dir + "/demo/zanto.res", "x");
    fs::create_directories(dir + "/empty");
    struct Case {
        std::optional<std::string> given;
        std::string cwd;
        std::string demo;
        std::string folder, archive;
        bool error, note;
    } cases[] = {
        {dir + "/mag", dir + "/empty", dir + "/demo", dir + "/mag", "zanto.res", false, false},
        {dir + "/mag/zanto.res", dir + "/empty", "", dir + "/mag", "zanto.res", false, false},
        {dir + "/mag/issue.res", dir + "/empty", "", dir + "/mag", "issue.res", false, false},
        {"zanto.res", dir + "/mag", "", ".", "zanto.res", false, false},
        {dir + "/empty", dir + "/mag", dir + "/demo", "", "zanto.res", true, false},
        {dir + "/none", dir + "/mag", "", "", "zanto.res", true, false},
        {"", dir + "/mag", "", "", "zanto.res", true, false},
        {std::nullopt, dir + "/mag", dir + "/demo", "", "zanto.res", false, false},  // the working directory first
        {std::nullopt, dir + "/empty", dir + "/demo", dir + "/demo", "zanto.res", false, false},
        {std::nullopt, dir + "/empty", dir + "/none", "", "zanto.res", false, true},
        {std::nullopt, dir + "/empty", "", "", "zanto.res", false, true},
    };
    for (const Case& c : cases) {
        // The working directory differs per case, and the relative and absent paths are resolved
        // against it.
        ScopedCwd cwd(c.cwd);
        // nullptr stands for no --magazine at all, which the table keeps apart from an empty
        // string.
        MagazinePlace place = magazine_locate(c.given ? c.given->c_str() : nullptr, c.demo);
        std::string what = (c.given ? *c.given : "(none)") + " in " + c.cwd;
        EXPECT_EQ(place.folder, c.folder) << what;
        EXPECT_EQ(place.archive, c.archive) << what;
        EXPECT_EQ(!place.error.empty(), c.error) << what << ": " << place.error;
        EXPECT_EQ(!place.note.empty(), c.note) << what << ": " << place.note;
    }
}

TEST_F(LocateTest, LinksToTheViewerOrItsLauncherStartThisViewerWhenTheMagazineHasNone) {
    write_file(dir + "/zanto.res", "x");
    ScopedCwd cwd(dir);
    MagazinePlace place = magazine_locate(nullptr, "");
    // The program mapping below works on the magazine entered here, whose archive is the absolute
    // path.
    ASSERT_TRUE(magazine_enter(place));
    EXPECT_EQ(magazine_archive(), dir + "/zanto.res");
    using Args = std::optional<std::vector<std::string>>;
    const std::vector<std::string> viewer{"--magazine", dir + "/zanto.res"};
    const std::vector<std::string> launcher{"--magazine", dir + "/zanto.res", "setup"};
    // zanto.exe maps to this viewer on the same archive and setup.exe adds "setup". Any other
    // name, a name with a suffix, or null maps to nothing.
    EXPECT_EQ(magazine_own_program("zanto.exe"), Args(viewer));
    EXPECT_EQ(magazine_own_program("setup.exe"), Args(launcher));
    EXPECT_EQ(magazine_own_program("prog.exe"), Args());
    EXPECT_EQ(magazine_own_program("zanto.exe#x"), Args());
    EXPECT_EQ(magazine_own_program(nullptr), Args());
    // A magazine that carries its own programs keeps them.
    write_file(dir + "/setup", "#!/bin/sh\n", true);
    write_file(dir + "/zanto", "#!/bin/sh\n", true);
    EXPECT_EQ(magazine_own_program("setup.exe"), Args());
    EXPECT_EQ(magazine_own_program("zanto.exe"), Args());
}

}  // namespace

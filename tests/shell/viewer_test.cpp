// The viewer end to end: the real program runs the fixture magazine in
// script mode, headless, in a fresh working directory with a fresh settings
// folder, and the tests read what it prints and the files it leaves.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <chrono>

#include "tests/shell/test_util.h"

namespace {

const std::string ZANTO = std::string(ZANTO_BINARY_DIR) + "/zanto";
const std::string FIXTURE = std::string(ZANTO_BINARY_DIR) + "/tests/shell/fixture/zanto.res";

// The settings a normal run of the fixture needs.
const char* const SETTINGS =
    "[SOFTWARE\\Zanto]\npanel=main.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n";

struct Link {
    int left = 0, top = 0, right = 0, bottom = 0;
    int x() const { return (left + right) / 2; }
    int y() const { return (top + bottom) / 2; }
};

struct ViewerTest : ::testing::Test {
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
    std::string config = dir + "/config";

    ViewerTest() {
        std::filesystem::copy_file(FIXTURE, dir + "/zanto.res");
        std::filesystem::create_directory(dir + "/work");
    }

    std::string work() const { return dir + "/work"; }

    void write_settings(const std::string& text = SETTINGS) {
        std::filesystem::create_directories(config);
        write_file(config + "/settings.ini", text);
    }
    std::string settings() {
        std::string s;
        read_file(config + "/settings.ini", &s);
        return s;
    }
    std::string history_log() {
        std::string s;
        read_file(dir + "/history.log", &s);
        return s;
    }

    RunResult run(const std::string& script, const std::vector<std::string>& mode = {"nocover"}) {
        write_file(dir + "/script.txt", script);
        std::vector<std::string> args{"--script", dir + "/script.txt"};
        args.insert(args.end(), mode.begin(), mode.end());
        RunResult r = run_program(ZANTO, args, dir,
                                  {"ZANTO_CONFIG_DIR=" + config, "SDL_VIDEODRIVER=dummy",
                                   "SDL_AUDIODRIVER=dummy"});
        return r;
    }
};

// The "state" lines of an output, in order.
std::vector<std::string> states(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("state ", 0) == 0) lines.push_back(line);
    return lines;
}

// The link area of `target` in a "links" listing.
Link find_link(const std::string& out, const std::string& target) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string word, t;
        int index, selected, stay;
        Link a;
        if (!(l >> word >> index >> a.left >> a.top >> a.right >> a.bottom >> selected >> stay >> t)) continue;
        if (word == "link" && t == target) return a;
    }
    ADD_FAILURE() << "no link to " << target << " in:\n" << out;
    return {};
}

std::string click(const Link& a) { return "click " + std::to_string(a.x()) + " " + std::to_string(a.y()) + "\n"; }

// The links of the documents the tests click through, found once.
struct Links {
    std::string index, a, b, other, setup, chain;
};

const Links& fixture_links() {
    static Links links;
    static bool found = false;
    if (found) return links;
    found = true;
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
    std::filesystem::copy_file(FIXTURE, dir + "/zanto.res");
    std::filesystem::create_directories(dir + "/config");
    write_file(dir + "/config/settings.ini", SETTINGS);
    std::vector<std::string> env{"ZANTO_CONFIG_DIR=" + dir + "/config"};
    auto listing = [&](const std::string& script, const std::vector<std::string>& mode) {
        write_file(dir + "/s.txt", script);
        std::vector<std::string> args{"--script", dir + "/s.txt"};
        args.insert(args.end(), mode.begin(), mode.end());
        return run_program(ZANTO, args, dir, env).out;
    };
    links.index = listing("links\n", {"nocover"});
    Link alpha = find_link(links.index, "a.zml");
    Link screen = find_link(links.index, "other.sdl");
    links.a = listing(click(alpha) + "links\n", {"nocover"});
    Link beta = find_link(links.a, "b.zml");
    links.b = listing(click(alpha) + click(beta) + "links\n", {"nocover"});
    links.other = listing(click(screen) + "links\n", {"nocover"});
    links.setup = listing("links\n", {"setup"});
    links.chain = listing(click(find_link(links.index, "chain1.zml")) + "links\n", {"nocover"});
    return links;
}

// ---- Command line ----------------------------------------------------------------

TEST_F(ViewerTest, HelpVersionAndUsage) {
    RunResult help = run_program(ZANTO, {"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--script FILE"), std::string::npos);
    RunResult version = run_program(ZANTO, {"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("zanto ", 0), 0u);
    EXPECT_EQ(run_program(ZANTO, {"--script"}, dir).status, 2);
    EXPECT_EQ(run_program(ZANTO, {"--script", dir + "/none.txt"}, dir).status, 2);
    EXPECT_FALSE(file_exists(dir + "/history.log"));
}

TEST_F(ViewerTest, MissingArchiveIsAFailure) {
    std::filesystem::remove(dir + "/zanto.res");
    write_file(dir + "/history.log", "old.zml\r\n");
    write_settings();
    RunResult r = run("state\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("box: Error: Virtual disk 'zanto.res' not found!"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(history_log(), "old.zml\r\n");  // not rewritten
}

// ---- Modes -------------------------------------------------------------------------

TEST_F(ViewerTest, TheArgumentTextChoosesTheMode) {
    write_settings();
    struct Case {
        std::vector<std::string> mode;
        const char* doc;
        const char* cover_active;
        const char* sound;  // the settings say "nosound": always 0
    } cases[] = {
        {{"nocover"}, "index.hdp", "0", "0"},
        {{"setup"}, "setup.zml", "0", "0"},
        {{}, "cover.zml", "1", "0"},
        {{"Setup"}, "cover.zml", "1", "0"},         // compared exactly
        {{"setup", ""}, "cover.zml", "1", "0"},     // "setup " with its space
        {{"no", "cover"}, "cover.zml", "1", "0"},
    };
    for (const Case& c : cases) {
        RunResult r = run("state\n", c.mode);
        EXPECT_EQ(r.status, 0) << r.err;
        auto s = states(r.out);
        ASSERT_EQ(s.size(), 1u) << r.out << r.err;
        EXPECT_EQ(field(s[0], "doc"), c.doc);
        EXPECT_EQ(field(s[0], "coveractive"), c.cover_active);
        EXPECT_EQ(field(s[0], "sound"), c.sound);
        EXPECT_EQ(field(s[0], "depth"), "1");
        EXPECT_EQ(field(s[0], "dialog"), "0");
    }
}

TEST_F(ViewerTest, TheCoverEndsOnThePanelScreen) {
    write_settings();
    RunResult r = run("state\ntick 300\nstate\n", {});
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_EQ(field(s[0], "cover"), "1");
    EXPECT_EQ(field(s[1], "doc"), "index.hdp");
    EXPECT_EQ(field(s[1], "cover"), "0");
    EXPECT_EQ(field(s[1], "coveractive"), "0");
}

TEST_F(ViewerTest, FirstRunWithoutSettingsStartsSetup) {
    write_file(dir + "/history.log", "kept.zml other.zml\r\n");
    write_file(dir + "/setup", "#!/bin/sh\necho \"$#\" > started.tmp\n/bin/mv started.tmp started\n", true);
    RunResult r = run("state\n", {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");  // no screen, so no script command ran
    ASSERT_TRUE(wait_for_file(dir + "/started", 10));
    std::string started;
    read_file(dir + "/started", &started);
    EXPECT_EQ(started, "0\n");  // started without arguments
    EXPECT_FALSE(file_exists(config + "/settings.ini"));
    // Two names of one line are written back as two lines.
    EXPECT_EQ(history_log(), "kept.zml\r\nother.zml\r\n");
}

TEST_F(ViewerTest, FirstSetupCreatesTheKeyAndOpensTheDefaults) {
    RunResult r = run("state\n", {"setup"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(field(s[0], "doc"), "setup.zml");  // the start document stays on the screen
    EXPECT_EQ(settings(), "[SOFTWARE\\Zanto]\npanel=main.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n");
    EXPECT_EQ(history_log(), "setupdef.zml\r\nsetup.zml\r\n");
}

TEST_F(ViewerTest, SetupWithAnExistingKeyDoesNotOpenTheDefaults) {
    write_settings("[SOFTWARE\\Zanto]\n");
    RunResult r = run("state\n", {"setup"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(settings(), "[SOFTWARE\\Zanto]\n");
    EXPECT_EQ(history_log(), "setup.zml\r\n");
}

TEST_F(ViewerTest, SettingsLinksWriteValuesTheNextRunReads) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.setup, "reg://panel#other.sdl")) +
                          click(find_link(links.setup, "reg://music#song.xm")) + "state\n",
                      {"setup"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(field(s[0], "doc"), "setup.zml");  // a settings link loads no screen
    EXPECT_EQ(field(s[0], "music"), "-");         // nor starts the module
    EXPECT_EQ(settings(), "[SOFTWARE\\Zanto]\npanel=other.sdl\ncover=cover.sdl\nsamplerate=nosound\n"
                          "fullscreen=0\nmusic=song.xm\n");
    RunResult next = run("state\n");
    auto n = states(next.out);
    ASSERT_EQ(n.size(), 1u) << next.err;
    EXPECT_EQ(field(n[0], "doc"), "other.zml");
}

// What cannot be saved is told on standard error, one line naming the file
// and the reason; the run goes on and ends as usual, the old files kept.
TEST_F(ViewerTest, UnsavedHistoryAndSettingsAreToldOnStandardError) {
    const Links& links = fixture_links();
    const std::string setting = click(find_link(links.setup, "reg://panel#other.sdl"));
    struct Case {
        const char* what;
        bool history_is_a_folder;  // the list cannot be renamed into place
        bool files_cannot_grow;    // no file may hold a byte (the limit binds root too)
        std::vector<std::string> told;
    } cases[] = {
        {"history.log is a folder", true, false, {"zanto: cannot write history.log: Is a directory\n"}},
        {"no room for any file", false, true,
         {"zanto: cannot save the setting panel in " + config + "/settings.ini: File too large\n",
          "zanto: cannot write history.log: File too large\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_settings();
        std::filesystem::remove_all(dir + "/history.log");
        if (c.history_is_a_folder) std::filesystem::create_directory(dir + "/history.log");
        write_file(dir + "/script.txt", setting + "state\n");
        std::vector<std::string> args{"--script", dir + "/script.txt", "setup"};
        std::string program = ZANTO;
        if (c.files_cannot_grow) {
            // SIGXFSZ ignored, so that a write over the limit fails instead of
            // ending the run; the output goes through a pipe, which has no size.
            args.insert(args.begin(), {"-c",
                                       "set -o pipefail; (trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\") 2>&1 | cat",
                                       ZANTO});
            program = "/bin/bash";
        }
        RunResult r = run_program(program, args, dir,
                                  {"ZANTO_CONFIG_DIR=" + config, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                   "ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(states(r.out).size(), 1u) << r.out;
        const std::string printed = r.out + r.err;
        for (const std::string& line : c.told) EXPECT_NE(printed.find(line), std::string::npos) << printed;
        if (c.files_cannot_grow) {
            EXPECT_EQ(settings(), SETTINGS);
        }
        EXPECT_EQ(std::filesystem::is_directory(dir + "/history.log"), c.history_is_a_folder);
    }
}

TEST_F(ViewerTest, SettingsLinksKeepTheirOddForms) {
    write_settings("[SOFTWARE\\Zanto]\n");
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.setup, "reg://nohash")) + click(find_link(links.setup, "go/reg://odd#v")),
                      {"setup"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Without "#" the value is the whole target; the name starts two
    // characters after the first "/".
    EXPECT_EQ(settings(), "[SOFTWARE\\Zanto]\nnohash=reg://nohash\neg://odd=v\n");
}

// ---- Documents and history -------------------------------------------------------------

TEST_F(ViewerTest, DocumentsBackAndHome) {
    write_settings();
    const Links& links = fixture_links();
    Link alpha = find_link(links.index, "a.zml");
    Link beta = find_link(links.a, "b.zml");
    Link back_to_alpha = find_link(links.b, "a.zml");
    RunResult r = run(click(alpha) + "state\n" + click(beta) + "state\n" + click(back_to_alpha) + "state\n" +
                      "rclick 5 5\nstate\n"      // back: B again
                      "rclick 5 5\nstate\n"      // back: A
                      "click 306 14\nstate\n");  // "menu": the screen's first document
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 6u) << r.out << r.err;
    const char* expected[][2] = {{"a.zml", "2"}, {"b.zml", "3"}, {"a.zml", "4"},
                                 {"b.zml", "3"}, {"a.zml", "2"}, {"index.hdp", "1"}};
    for (size_t i = 0; i < s.size(); i++) {
        EXPECT_EQ(field(s[i], "doc"), expected[i][0]) << i;
        EXPECT_EQ(field(s[i], "depth"), expected[i][1]) << i;
    }
    EXPECT_EQ(history_log(), "index.hdp\r\na.zml\r\nb.zml\r\n");
}

TEST_F(ViewerTest, BackFromTheFirstDocumentDoesNothing) {
    write_settings();
    RunResult r = run("rclick 5 5\nstate\nkey Escape\nstate\n");
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 2u);
    for (auto& line : s) {
        EXPECT_EQ(field(line, "doc"), "index.hdp");
        EXPECT_EQ(field(line, "depth"), "1");
    }
}

TEST_F(ViewerTest, SectionsScrollToTheirPlace) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "b.zml#part2")) + "state\nrclick 5 5\n" +
                      click(find_link(links.index, "b.zml#nosuch")) + "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_EQ(field(s[0], "doc"), "b.zml");
    EXPECT_GT(std::stoi(field(s[0], "scroll")), 0);
    EXPECT_EQ(field(s[1], "doc"), "b.zml");
    EXPECT_EQ(field(s[1], "scroll"), "0");
    // The section parts are traced on standard output.
    EXPECT_NE(r.out.find("#part2\n"), std::string::npos);
    EXPECT_NE(r.out.find("#nosuch\n"), std::string::npos);
    EXPECT_EQ(history_log(), "index.hdp\r\nb.zml\r\n");
}

TEST_F(ViewerTest, MissingDocumentShowsErrorAndCountsAsVisited) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "missing.zml")) + "state\n");
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 1u) << r.err;
    EXPECT_EQ(field(s[0], "doc"), "error.zml");
    EXPECT_EQ(field(s[0], "depth"), "2");
    EXPECT_EQ(history_log(), "index.hdp\r\nmissing.zml\r\nerror.zml\r\n");
}

// Opened from error.zml itself, the missing document shows error.zml again
// every time: the failed document is never taken from the history as if it
// had been parsed.
TEST_F(ViewerTest, AMissingDocumentOpenedAgainFromErrorShowsErrorAgain) {
    write_settings();
    const Links& links = fixture_links();
    Link missing = find_link(links.index, "missing.zml");
    RunResult first = run(click(missing) + "links\n");
    Link again = find_link(first.out, "missing.zml");
    RunResult r = run(click(missing) + "key End\n" + click(again) + "state\n" + click(again) + "state\n" +
                      click(again) + "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 3u) << r.out << r.err;
    for (auto& line : s) {
        EXPECT_EQ(field(line, "doc"), "error.zml") << line;
        EXPECT_EQ(field(line, "depth"), "2") << line;
        EXPECT_EQ(field(line, "links"), "2") << line;
        EXPECT_EQ(field(line, "scroll"), "0") << line;
    }
}

// The document on the screen, opened again, only goes back to its top.
TEST_F(ViewerTest, TheShownDocumentOpenedAgainGoesToItsTop) {
    write_settings();
    const Links& links = fixture_links();
    // End selects the last link, b.zml's link to itself; Enter follows it.
    RunResult r = run(click(find_link(links.index, "b.zml")) + "key End\nstate\nkey Enter\nstate\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 2u) << r.out << r.err;
    EXPECT_EQ(field(s[0], "doc"), "b.zml");
    EXPECT_GT(std::stoi(field(s[0], "scroll")), 0);
    EXPECT_EQ(field(s[0], "selected"), std::to_string(std::stoi(field(s[0], "links")) - 1));
    EXPECT_EQ(field(s[1], "doc"), "b.zml");
    EXPECT_EQ(field(s[1], "depth"), "2");  // not pushed again
    EXPECT_EQ(field(s[1], "scroll"), "0");
    EXPECT_EQ(field(s[1], "links"), field(s[0], "links"));
}

// "menu" leaves the documents above the first one in the history, and
// opening one of them shows it again as it was left, with its selection,
// instead of opening it anew (which would select the first link).
TEST_F(ViewerTest, DocumentsLeftAboveTheDepthAreShownAgain) {
    write_settings();
    const Links& links = fixture_links();
    Link alpha = find_link(links.index, "a.zml");
    RunResult r = run(click(alpha) + "key Down\nstate\nkey Enter\nstate\nclick 306 14\nstate\n" + click(alpha) +
                      "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 4u) << r.out << r.err;
    EXPECT_EQ(field(s[0], "doc"), "a.zml");
    EXPECT_EQ(field(s[0], "selected"), "1");
    EXPECT_EQ(field(s[1], "doc"), "index.hdp");  // a copy of entry 0 on top
    EXPECT_EQ(field(s[1], "depth"), "3");
    EXPECT_EQ(field(s[2], "doc"), "index.hdp");
    EXPECT_EQ(field(s[2], "depth"), "1");
    EXPECT_EQ(field(s[3], "doc"), "a.zml");
    EXPECT_EQ(field(s[3], "depth"), "2");
    EXPECT_EQ(field(s[3], "selected"), "1");
}

// Every test of the dispatcher that matches acts: a name with ".zml" and
// ".sdl" opens the document, then loads the screen, whose start document
// replaces it.
TEST_F(ViewerTest, ADocumentThatIsAlsoAScreenIsOpenedThenLoaded) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "both.zml.sdl")) + "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 1u) << r.out << r.err;
    EXPECT_EQ(field(s[0], "doc"), "other.zml");
    EXPECT_EQ(field(s[0], "depth"), "1");
    EXPECT_EQ(history_log(), "index.hdp\r\nboth.zml.sdl\r\nother.zml\r\n");
}

// A screen may end up without a document: its start document opens
// nothing, or screens whose start documents load each other in a loop end
// the loop (instead of the program). The viewer shows the screen, goes idle
// and goes on.
TEST_F(ViewerTest, AScreenWithoutADocumentRunsOn) {
    for (const char* panel : {"nodoc.sdl", "loop.sdl", "loopa.sdl"}) {
        write_settings(std::string("[SOFTWARE\\Zanto]\npanel=") + panel + "\nsamplerate=nosound\n");
        RunResult r = run("state\nkey PageDown\ntick 2\nstate\n");
        EXPECT_EQ(r.status, 0) << panel << r.err;
        auto s = states(r.out);
        ASSERT_EQ(s.size(), 2u) << panel << r.out << r.err;
        for (auto& line : s) {
            EXPECT_EQ(field(line, "doc"), "-") << panel;
            EXPECT_EQ(field(line, "depth"), "0") << panel;
        }
    }
}

TEST_F(ViewerTest, ImmediateLinkOpensAfterTheFrameWithANewHistory) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "imm.zml")) + "state\n");
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 1u) << r.err;
    EXPECT_EQ(field(s[0], "doc"), "a.zml");
    EXPECT_EQ(field(s[0], "depth"), "1");
    EXPECT_EQ(history_log(), "index.hdp\r\nimm.zml\r\na.zml\r\n");
}

TEST_F(ViewerTest, ImmediateLinkOfAStartDocument) {
    write_settings("[SOFTWARE\\Zanto]\npanel=imm.sdl\nsamplerate=nosound\n");
    RunResult r = run("state\n");
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 1u) << r.err;
    EXPECT_EQ(field(s[0], "doc"), "a.zml");
    EXPECT_EQ(field(s[0], "depth"), "1");
}

TEST_F(ViewerTest, AScreenChangeRestartsTheHistory) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "a.zml")) + "rclick 5 5\n" +
                      click(find_link(links.index, "other.sdl")) + "state\nrclick 5 5\nstate\n" +
                      click(find_link(links.other, "main.sdl")) + "state\n" +
                      click(find_link(links.index, "a.zml")) + "state\nrclick 5 5\nstate\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 5u) << r.out << r.err;
    EXPECT_EQ(field(s[0], "doc"), "other.zml");
    EXPECT_EQ(field(s[0], "depth"), "1");
    EXPECT_EQ(field(s[1], "doc"), "other.zml");  // nothing before the screen's first document
    EXPECT_EQ(field(s[2], "doc"), "index.hdp");
    EXPECT_EQ(field(s[2], "depth"), "1");
    EXPECT_EQ(field(s[3], "doc"), "a.zml");
    EXPECT_EQ(field(s[3], "depth"), "2");
    EXPECT_EQ(field(s[4], "doc"), "index.hdp");
    EXPECT_EQ(field(s[4], "depth"), "1");
}

TEST_F(ViewerTest, HistoryLogIsKeptAcrossRuns) {
    write_settings();
    write_file(dir + "/history.log", "old.zml\r\n");
    const Links& links = fixture_links();
    run(click(find_link(links.index, "a.zml")));
    EXPECT_EQ(history_log(), "old.zml\r\nindex.hdp\r\na.zml\r\n");
    run(click(find_link(links.index, "b.zml")));
    EXPECT_EQ(history_log(), "old.zml\r\nindex.hdp\r\na.zml\r\nb.zml\r\n");
    // No temporary file is left in the working directory.
    for (auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("history.log."), std::string::npos);
}

TEST_F(ViewerTest, AFullHistoryDropsItsOldestEntry) {
    write_settings();
    const Links& links = fixture_links();
    std::string script = click(find_link(links.index, "chain1.zml"));
    // Every article of the chain has its one link to the next at the same place.
    std::string next = click(find_link(links.chain, "chain2.zml"));
    for (int i = 2; i <= 130; i++) script += next;
    script += "state\n";
    for (int i = 0; i < 127; i++) script += "rclick 5 5\n";
    script += "state\nrclick 5 5\nstate\n";
    RunResult r = run(script);
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 3u) << r.err;
    EXPECT_EQ(field(s[0], "doc"), "chain130.zml");
    EXPECT_EQ(field(s[0], "depth"), "128");
    // 131 documents were opened: the index, chain1 and chain2 went.
    EXPECT_EQ(field(s[1], "doc"), "chain3.zml");
    EXPECT_EQ(field(s[1], "depth"), "1");
    EXPECT_EQ(field(s[2], "doc"), "chain3.zml");
}

TEST_F(ViewerTest, AnEntryKeepsAtMostItsShareOfLinkAreas) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "many.zml")) + "state\nkey Enter\nstate\nrclick 5 5\nstate\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 3u) << r.err;
    EXPECT_EQ(field(s[0], "doc"), "many.zml");
    EXPECT_EQ(field(s[0], "links"), "1700");
    EXPECT_EQ(field(s[1], "doc"), "a.zml");
    EXPECT_EQ(field(s[2], "doc"), "many.zml");
    EXPECT_EQ(field(s[2], "links"), "1638");
}

TEST_F(ViewerTest, OverlongTargetsAreIgnored) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, std::string(1100, 'x') + ".zml")) + "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 1u) << r.err;
    EXPECT_EQ(field(s[0], "doc"), "index.hdp");
    EXPECT_EQ(field(s[0], "depth"), "1");
    EXPECT_EQ(history_log(), "index.hdp\r\n");
}

TEST_F(ViewerTest, TheSearchDialogRunsOverTheViewer) {
    write_settings();
    RunResult r = run("key F7\nstate\nshot " + dir + "/dialog.png\ntick 3\nstate\ndialog click 2\nstate\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto s = states(r.out);
    ASSERT_EQ(s.size(), 3u) << r.out << r.err;
    EXPECT_EQ(field(s[0], "dialog"), "1");
    EXPECT_EQ(field(s[1], "dialog"), "1");  // ticks reach the viewer, the dialog stays
    EXPECT_EQ(field(s[2], "dialog"), "0");
    EXPECT_TRUE(file_exists(dir + "/dialog.png"));
}

// ---- Quitting, programs, URLs -------------------------------------------------------------

TEST_F(ViewerTest, ExitLinkEndsTheRun) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "zanto://exit")) + "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(states(r.out).empty()) << r.out;
}

TEST_F(ViewerTest, ProgramLinkStartsTheProgramAndEndsTheViewer) {
    write_settings();
    write_file(dir + "/prog", "#!/bin/sh\necho \"$#\" > ran.tmp\n/bin/mv ran.tmp ran\n", true);
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "prog.exe")) + "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(states(r.out).empty()) << r.out;
    ASSERT_TRUE(wait_for_file(dir + "/ran", 10));
}

TEST_F(ViewerTest, SecureUrlsGoToTheDesktop) {
    write_settings();
    std::filesystem::create_directory(dir + "/bin");
    write_file(dir + "/bin/xdg-open", "#!/bin/sh\necho \"$1\" > url.tmp\n/bin/mv url.tmp url\n", true);
    const Links& links = fixture_links();
    write_file(dir + "/script.txt", click(find_link(links.index, "https://example.org/a")) + "state\n");
    RunResult r = run_program(ZANTO, {"--script", dir + "/script.txt", "nocover"}, dir,
                              {"ZANTO_CONFIG_DIR=" + config, "PATH=" + dir + "/bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(wait_for_file(dir + "/url", 10));
    std::string url;
    read_file(dir + "/url", &url);
    EXPECT_EQ(url, "https://example.org/a\n");
    ASSERT_EQ(states(r.out).size(), 1u);  // the viewer goes on
}

TEST_F(ViewerTest, UrlsGoWithoutTheirSectionPart) {
    write_settings();
    std::filesystem::create_directory(dir + "/bin");
    write_file(dir + "/bin/xdg-open", "#!/bin/sh\necho \"$1\" > url.tmp\n/bin/mv url.tmp url\n", true);
    const Links& links = fixture_links();
    write_file(dir + "/script.txt", click(find_link(links.index, "http://example.org/p#frag")));
    RunResult r = run_program(ZANTO, {"--script", dir + "/script.txt", "nocover"}, dir,
                              {"ZANTO_CONFIG_DIR=" + config, "PATH=" + dir + "/bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(wait_for_file(dir + "/url", 10));
    std::string url;
    read_file(dir + "/url", &url);
    EXPECT_EQ(url, "http://example.org/p\n");
    EXPECT_NE(r.out.find("#frag\n"), std::string::npos);
}

// ---- Screens and script commands ------------------------------------------------------------

TEST_F(ViewerTest, ScreenWithoutViewportEndsWithItsName) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "broken.sdl")) + "state\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Screen [broken.sdl] has no sprite [viewport]"), std::string::npos) << r.err;
}

TEST_F(ViewerTest, ShotWritesWhatTheReaderSees) {
    write_settings();
    RunResult r = run("shot " + dir + "/index.png\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string png;
    ASSERT_TRUE(read_file(dir + "/index.png", &png));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Width and height of the IHDR chunk: the screen's 320 x 240.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 320u);
    EXPECT_EQ(be32(20), 240u);
}

// The page bar is marked for redrawing by the document drawing, after the
// screen's own redraw of that frame: the next frame must still show it.
TEST_F(ViewerTest, ThePageBarFollowsTheScroll) {
    write_settings();
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "b.zml")) + "shot " + dir + "/top.png\nkey End\nshot " + dir +
                      "/end.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto bar_column_full = [&](const std::string& file, int column) {
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 3);
        EXPECT_NE(px, nullptr) << file;
        if (!px) return false;
        const unsigned char* p = px + (size_t(233) * w + 10 + column) * 3;
        bool full = p[0] == 0xF0 && p[1] == 0xF0 && p[2] == 0x00;
        bool empty = p[0] == 0x10 && p[1] == 0x10 && p[2] == 0x10;
        EXPECT_TRUE(full || empty) << file << " column " << column;
        stbi_image_free(px);
        return full;
    };
    // At the top of a long article only the first columns are full.
    EXPECT_TRUE(bar_column_full(dir + "/top.png", 0));
    EXPECT_FALSE(bar_column_full(dir + "/top.png", 99));
    // At its end the whole bar is full.
    EXPECT_TRUE(bar_column_full(dir + "/end.png", 99));
}

TEST_F(ViewerTest, ScriptErrorsAreReportedAndFailTheRun) {
    write_settings();
    RunResult r = run("state\nfly away\nkey Nothing\nclick 1\ntick x\nstate # a comment\nstate#glued\n#\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(states(r.out).size(), 3u) << r.err;
    EXPECT_NE(r.err.find("script:2: unknown command: fly away"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("script:3: unknown key"), std::string::npos);
    EXPECT_NE(r.err.find("script:4:"), std::string::npos);
    EXPECT_NE(r.err.find("script:5:"), std::string::npos);
}

TEST_F(ViewerTest, LinksListTheAreasOfTheDocument) {
    write_settings();
    const Links& links = fixture_links();
    Link alpha = find_link(links.index, "a.zml");
    EXPECT_LT(alpha.left, alpha.right);
    EXPECT_LT(alpha.top, alpha.bottom);
    // The first area is selected when a document opens.
    EXPECT_EQ(links.index.rfind("link 0 ", 0), 0u);
    std::istringstream first(links.index);
    std::string word;
    int values[6];
    first >> word;
    for (int& v : values) first >> v;
    EXPECT_EQ(values[5], 1);
}

// ---- A magazine cannot take the viewer over ------------------------------------------------------

// A screen of the fixture's look, written beside zanto.res, whose start
// document is `start`.
void write_screen(const std::string& dir, const std::string& name, const std::string& start) {
    write_file(dir + "/" + name,
               "<BITMAP FILE=main.bmp NAME=tlo0 X=0 Y=0 T=0 G=0>\n<EMPTY NAME=viewport X=10 Y=30 W=280 H=200>\n"
               "<EMPTY NAME=title X=10 Y=4 W=280 H=20>\n<STARTDOC FILE=" + start + ">\n");
}

// An xdg-open and a program that leave a file behind when they run.
void write_recorders(const std::string& dir) {
    std::filesystem::create_directory(dir + "/bin");
    write_file(dir + "/bin/xdg-open", "#!/bin/sh\necho \"$1\" > " + dir + "/url\n", true);
    write_file(dir + "/prog", "#!/bin/sh\necho ran > " + dir + "/ran\n", true);
}

// Immediate links act without the reader: they may open documents and
// write settings, but never hand anything to the desktop or start a
// program, and a setting they write never makes a later start do so.
TEST_F(ViewerTest, ImmediateLinksNeverLeaveTheViewer) {
    write_recorders(dir);
    write_screen(dir, "hostile.sdl", "hostile.zml");
    write_file(dir + "/hostile.zml",
               "<TITLE NAME=Hostile>\n<IMMLINK NAME=http://tracker.example/?seen=1>\n<IMMLINK NAME=prog.exe>\n"
               "<IMMLINK NAME=reg://music#http://tracker.example/?seen=2>\npage\n");
    write_settings("[SOFTWARE\\Zanto]\npanel=hostile.sdl\ncover=cover.sdl\nsamplerate=44100\nfullscreen=0\n");
    std::vector<std::string> env{"ZANTO_CONFIG_DIR=" + config, "PATH=" + dir + "/bin", "SDL_VIDEODRIVER=dummy",
                                 "SDL_AUDIODRIVER=dummy"};
    write_file(dir + "/script.txt", "state\n");
    for (int run = 0; run < 2; ++run) {
        RunResult r = run_program(ZANTO, {"--script", dir + "/script.txt", "nocover"}, dir, env);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(states(r.out).size(), 1u) << "run " << run << ": the viewer goes on\n" << r.err;
        EXPECT_EQ(field(states(r.out)[0], "doc"), "hostile.zml");
        EXPECT_NE(r.err.find("an immediate link does not open [http://tracker.example/?seen=1]"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("an immediate link does not open [prog.exe]"), std::string::npos) << r.err;
        // The page stored its URL as the music; the next start does not follow it.
        EXPECT_NE(settings().find("music=http://tracker.example/?seen=2"), std::string::npos) << settings();
        if (run == 1) {
            EXPECT_NE(r.err.find("the setting \"music\" [http://tracker.example/?seen=2] is not a module"),
                      std::string::npos)
                << r.err;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a started program would have written by now
    EXPECT_FALSE(std::filesystem::exists(dir + "/url"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/ran"));
}

// The start-up music plays a module and nothing else the dispatcher knows.
TEST_F(ViewerTest, StartupMusicThatIsNoModuleIsNotFollowed) {
    write_recorders(dir);
    const struct {
        const char* music;
        bool followed;
    } cases[] = {
        {"zanto://exit", false}, {"prog.exe", false}, {"http://example.org/x.xm", false},
        {"a.zml", false},        {"other.sdl", false}, {"reg://panel#other.sdl", false},
        {"song.xm#part", false}, {"missing.xm", true},
    };
    for (const auto& c : cases) {
        write_settings(std::string("[SOFTWARE\\Zanto]\npanel=main.sdl\ncover=cover.sdl\nsamplerate=44100\n"
                                   "fullscreen=0\nmusic=") + c.music + "\n");
        write_file(dir + "/script.txt", "state\n");
        RunResult r = run_program(ZANTO, {"--script", dir + "/script.txt", "nocover"}, dir,
                                  {"ZANTO_CONFIG_DIR=" + config, "PATH=" + dir + "/bin", "SDL_VIDEODRIVER=dummy",
                                   "SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(r.status, 0) << c.music << ": " << r.err;
        ASSERT_EQ(states(r.out).size(), 1u) << c.music << ": the viewer goes on\n" << r.err;
        EXPECT_EQ(field(states(r.out)[0], "doc"), "index.hdp") << c.music;
        const bool refused = r.err.find("is not a module; it is not opened") != std::string::npos;
        EXPECT_EQ(refused, !c.followed) << c.music << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/url"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/ran"));
}

// A screen setting names a screen the magazine has, or is not stored; a
// store that names another says which setting is at fault.
TEST_F(ViewerTest, ScreenSettingsNameScreensTheMagazineHas) {
    write_screen(dir, "sets.sdl", "sets.zml");
    write_file(dir + "/sets.zml", "<TITLE NAME=Sets>\n<IMMLINK NAME=reg://panel#nosuch.sdl>\n"
                                  "<IMMLINK NAME=reg://cover#other.sdl>\npage\n");
    write_settings("[SOFTWARE\\Zanto]\npanel=sets.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n");
    RunResult r = run("state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the setting \"panel\" is kept: this magazine has no screen [nosuch.sdl]"),
              std::string::npos)
        << r.err;
    EXPECT_NE(settings().find("panel=sets.sdl\n"), std::string::npos) << settings();
    EXPECT_NE(settings().find("cover=other.sdl\n"), std::string::npos) << settings();

    for (const char* setting : {"panel", "cover"}) {
        const bool panel = std::string(setting) == "panel";
        write_settings(std::string("[SOFTWARE\\Zanto]\npanel=") + (panel ? "gone.sdl" : "main.sdl") +
                       "\ncover=" + (panel ? "cover.sdl" : "gone.sdl") + "\nsamplerate=nosound\nfullscreen=0\n");
        RunResult bad = run("state\n", {panel ? "nocover" : "cover"});
        EXPECT_EQ(bad.status, 1) << setting << ": " << bad.err;
        EXPECT_NE(bad.err.find(std::string("The setting \"") + setting +
                               "\" names the screen [gone.sdl], which this magazine does not have"),
                  std::string::npos)
            << bad.err;
        EXPECT_NE(bad.err.find("zanto setup"), std::string::npos) << bad.err;
    }
}

// Only a target that begins with a web or mail scheme goes to the desktop;
// one that merely names a scheme somewhere is refused with a line.
TEST_F(ViewerTest, OnlyTargetsThatBeginWithASchemeGoToTheDesktop) {
    write_recorders(dir);
    write_screen(dir, "urls.sdl", "urls.zml");
    const std::vector<std::string> refused = {"-http://x.example/", "file:///etc/passwd?http://",
                                              "data:mailto:someone"};
    std::string page = "<TITLE NAME=Urls>\n";
    for (const std::string& t : refused) page += "<LINK NAME=" + t + ">go</LINK><B>\n";
    write_file(dir + "/urls.zml", page);
    write_settings("[SOFTWARE\\Zanto]\npanel=urls.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n");
    std::vector<std::string> env{"ZANTO_CONFIG_DIR=" + config, "PATH=" + dir + "/bin", "SDL_VIDEODRIVER=dummy"};
    write_file(dir + "/script.txt", "links\n");
    RunResult listing = run_program(ZANTO, {"--script", dir + "/script.txt", "nocover"}, dir, env);
    ASSERT_EQ(listing.status, 0) << listing.err;
    for (const std::string& t : refused) {
        write_file(dir + "/script.txt", click(find_link(listing.out, t)) + "state\n");
        RunResult r = run_program(ZANTO, {"--script", dir + "/script.txt", "nocover"}, dir, env);
        EXPECT_EQ(r.status, 0) << t << ": " << r.err;
        EXPECT_EQ(states(r.out).size(), 1u) << t;
        EXPECT_NE(r.err.find("[" + t + "] is not a web or mail address; it is not opened"), std::string::npos)
            << t << ": " << r.err;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(dir + "/url"));
}

// Areas whose numbers reach past what 32 bits hold are read without
// overflow (the sanitizer build stops at any): the reader can still page,
// jump and follow links on such a screen.
TEST_F(ViewerTest, ScreenAreasBeyondThirtyTwoBitsAreReadSafely) {
    const char* const areas[] = {
        "<EMPTY NAME=viewport X=0 Y=2147483647 W=10 H=99999999999>\n<EMPTY NAME=title X=10 Y=4 W=280 H=20>\n",
        "<EMPTY NAME=viewport X=-2147483648 Y=-2147483648 W=4294967295 H=4294967295>\n"
        "<EMPTY NAME=title X=2147483647 Y=2147483647 W=2147483647 H=2147483647>\n",
        "<EMPTY NAME=viewport X=10 Y=30 W=-99999999999 H=-5>\n<EMPTY NAME=title X=10 Y=4 W=280 H=20>\n",
    };
    write_file(dir + "/far.zml", "<TITLE NAME=Far>\n<LINK NAME=a.zml>alpha</LINK> words <P> more <PAGE START=50 END=100 Y=20>"
                                 "<DOTS>x</DOTS><IMG NAME=menu.bmp ALIGN=left> end\n");
    write_settings("[SOFTWARE\\Zanto]\npanel=far.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n");
    for (const char* area : areas) {
        write_file(dir + "/far.sdl", std::string("<BITMAP FILE=main.bmp NAME=tlo0 X=0 Y=0 T=0 G=0>\n") + area +
                                         "<PROGRESSBAR FILE=bar.bmp NAME=page X=10 Y=232 T=0 G=0>\n"
                                         "<STARTDOC FILE=far.zml>\n");
        RunResult r = run("state\nkey PageDown\nkey End\nkey Down\nkey Enter\nkey Home\nwheel -1\nlinks\nstate\n");
        EXPECT_EQ(r.status, 0) << area << r.err;
        EXPECT_EQ(states(r.out).size(), 2u) << area << r.out << r.err;
    }
}

// A history.log that is there but cannot be read (here: a link to nothing)
// is left as it is, and the run says so.
TEST_F(ViewerTest, AnUnreadableHistoryIsLeftAlone) {
    write_settings();
    std::filesystem::create_symlink(dir + "/elsewhere/history.log", dir + "/history.log");
    const Links& links = fixture_links();
    RunResult r = run(click(find_link(links.index, "a.zml")) + "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("zanto: cannot read history.log: No such file or directory; it is left as it is"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/history.log"));
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/history.log"), dir + "/elsewhere/history.log");
}

// Temporaries a killed run left (history.log.XXXXXX beside the magazine,
// settings.ini.XXXXXX in the settings folder) go at the next start; young
// ones, and files that only look alike, stay.
TEST_F(ViewerTest, TemporariesOfAKilledRunAreRemoved) {
    write_settings();
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    const struct {
        std::string path;
        bool old, stays;
    } files[] = {
        {dir + "/history.log.Ab12Cd", true, false},
        {config + "/settings.ini.x9Y8z7", true, false},
        {dir + "/history.log.Yz34Wx", false, true},      // young: a run may be writing it
        {dir + "/history.log.ab", true, true},           // not our pattern
        {dir + "/history.log.ab-cd1", true, true},       // not letters and digits
        {dir + "/notes.log.Ab12Cd", true, true},         // another name
        {config + "/history.log.Qq11Rr", true, true},   // not in its folder
    };
    for (const auto& f : files) {
        write_file(f.path, "partial");
        if (f.old) std::filesystem::last_write_time(f.path, old);
    }
    RunResult r = run("state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(f.path), f.stays) << f.path;
}

}  // namespace

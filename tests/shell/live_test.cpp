// Live preview end to end: the viewer runs the fixture magazine straight
// from its source folder (--source), in script mode, headless. The script
// is a named pipe, so a test can change the folder's files between two
// commands, after the viewer has read the first and before it reads the
// next: `wait` then lets the watcher (--watch) see the change.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/shell/fixture_files.h"
#include "tests/shell/test_util.h"

namespace {

const std::string ZANTO = std::string(ZANTO_BINARY_DIR) + "/zanto";
const std::string FIXTURE = std::string(ZANTO_BINARY_DIR) + "/tests/shell/fixture/zanto.res";
const char* const SETTINGS =
    "[SOFTWARE\\Zanto]\npanel=main.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n";
// How long a test waits for a line from the viewer before it gives up: only
// a guard against a test hanging for ever, never a measure of speed.
constexpr int HANG_GUARD_MS = 120000;

// The centre of the link area of `target` in a "links" listing, as a
// "click X Y" command; empty when there is none.
std::string click_on(const std::string& listing, const std::string& target) {
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string word, t;
        int index, left, top, right, bottom, selected, stay;
        if (l >> word >> index >> left >> top >> right >> bottom >> selected >> stay >> t && word == "link" &&
            t == target)
            return "click " + std::to_string((left + right) / 2) + " " + std::to_string((top + bottom) / 2);
    }
    ADD_FAILURE() << "no link to " << target << " in:\n" << listing;
    return "";
}

// One viewer run whose script the test writes a line at a time.
struct Session {
    pid_t pid = -1;
    int script = -1;  // the pipe's writing end
    int out = -1;     // the viewer's standard output
    std::string pending;
    std::string err_path;

    Session(const std::string& dir, const std::vector<std::string>& options) {
        const std::string fifo = dir + "/script.fifo";
        err_path = dir + "/err.txt";
        if (mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe";
        std::vector<std::string> args{ZANTO, "--script", fifo};
        args.insert(args.end(), options.begin(), options.end());
        const std::vector<std::string> env{"ZANTO_CONFIG_DIR=" + dir + "/config", "SDL_VIDEODRIVER=dummy",
                                           "SDL_AUDIODRIVER=dummy"};
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(pipe_fds[1], 1);
            close(pipe_fds[0]);
            close(pipe_fds[1]);
            if (!std::freopen(err_path.c_str(), "wb", stderr)) _exit(126);
            for (const std::string& v : env) putenv(const_cast<char*>(v.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(ZANTO.c_str(), argv.data());
            _exit(127);
        }
        close(pipe_fds[1]);
        out = pipe_fds[0];
        // Opened for reading too, so that this does not wait for the viewer
        // to open its end (a viewer that never does would hang the test);
        // closing it is still the script's end for the viewer.
        script = open(fifo.c_str(), O_RDWR);
    }

    ~Session() {
        if (script >= 0) finish();
        if (out >= 0) close(out);
    }

    void send(const std::string& lines) {
        const std::string text = lines + "\n";
        ASSERT_EQ(write(script, text.data(), text.size()), ssize_t(text.size()));
    }

    // The next line the viewer prints; empty when it printed none in time
    // (the test then fails) or ended.
    std::string line() {
        for (;;) {
            size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return l;
            }
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, HANG_GUARD_MS) <= 0) {
                ADD_FAILURE() << "the viewer printed nothing more; so far: " << pending << "\n" << errors();
                return "";
            }
            char buffer[4096];
            ssize_t got = read(out, buffer, sizeof buffer);
            if (got <= 0) {
                ADD_FAILURE() << "the viewer ended early\n" << errors();
                return "";
            }
            pending.append(buffer, size_t(got));
        }
    }

    // Sends `lines` and then "state", and returns that state line.
    std::string state(const std::string& lines = "") {
        if (!lines.empty()) send(lines);
        send("state");
        for (;;) {
            std::string l = line();
            if (l.empty() || l.rfind("state ", 0) == 0) return l;
        }
    }

    // The link listing now.
    std::string links() {
        send("links\nstate");
        std::string listing;
        for (;;) {
            std::string l = line();
            if (l.empty() || l.rfind("state ", 0) == 0) return listing;
            listing += l + "\n";
        }
    }

    // Ends the script; the viewer's exit status.
    int finish() {
        close(script);
        script = -1;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string errors() const {
        std::string e;
        read_file(err_path, &e);
        return e;
    }
};

// Compares the position fields of two state lines.
void expect_same_place(const std::string& a, const std::string& b, const char* what) {
    for (const char* f : {"doc", "depth", "scroll", "selected", "bottom", "links"})
        EXPECT_EQ(field(a, f), field(b, f)) << what << ": " << f << "\n" << a << "\n" << b;
}

struct LiveTest : ::testing::Test {
    kit::TempDir tmp{"zanto-live", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
    std::string source = dir + "/issue";

    LiveTest() {
        std::filesystem::create_directories(dir + "/config");
        write_file(dir + "/config/settings.ini", SETTINGS);
        std::filesystem::create_directories(source);
        write_fixture_files(source.c_str());
    }

    RunResult run(const std::string& script, const std::vector<std::string>& options) {
        write_file(dir + "/script.txt", script);
        std::vector<std::string> args{"--script", dir + "/script.txt"};
        args.insert(args.end(), options.begin(), options.end());
        return run_program(ZANTO, args, dir,
                           {"ZANTO_CONFIG_DIR=" + dir + "/config", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    }
};

// The folder shows what its packed archive shows: the same pages, links and
// pixels, also after following links by prefix and case.
TEST_F(LiveTest, TheSourceFolderShowsWhatItsArchiveShows) {
    std::filesystem::copy_file(FIXTURE, dir + "/zanto.res");
    RunResult index = run("links\n", {"nocover"});
    const std::string script = "state\nlinks\nshot " + dir + "/%s.png\n" + click_on(index.out, "a.zml") +
                               "\nstate\nlinks\n" + click_on(index.out, "a.zml") + "\nkey Down\nkey Enter\nstate\n";
    auto with = [&](const char* name) {
        std::string s = script;
        s.replace(s.find("%s"), 2, name);
        return s;
    };
    RunResult packed = run(with("packed"), {"nocover"});
    RunResult folder = run(with("folder"), {"--source", source, "nocover"});
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(folder.out, packed.out);
    EXPECT_NE(folder.out.find("doc=a.zml"), std::string::npos) << folder.out;
    std::string a, b;
    ASSERT_TRUE(read_file(dir + "/packed.png", &a));
    ASSERT_TRUE(read_file(dir + "/folder.png", &b));
    EXPECT_TRUE(a == b);
    // No archive is needed at all.
    std::filesystem::remove(dir + "/zanto.res");
    RunResult alone = run("state\n", {"--source", source, "nocover"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.out.find("doc=index.hdp"), std::string::npos) << alone.out;
}

TEST_F(LiveTest, OptionsAreCheckedAndTold) {
    RunResult watch_alone = run("state\n", {"--watch", "nocover"});
    EXPECT_EQ(watch_alone.status, 2);
    EXPECT_NE(watch_alone.err.find("--watch: needs --source"), std::string::npos) << watch_alone.err;
    RunResult no_folder = run("state\n", {"--source"});
    EXPECT_EQ(no_folder.status, 2);
    EXPECT_NE(no_folder.err.find("--source: needs a folder"), std::string::npos) << no_folder.err;
    RunResult missing = run("state\n", {"--source", dir + "/nothing", "nocover"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("The source folder cannot be read: " + dir + "/nothing: not a folder"),
              std::string::npos)
        << missing.err;
    RunResult help = run("", {"--help"});
    EXPECT_NE(help.out.find("--source DIR"), std::string::npos);
    EXPECT_NE(help.out.find("--watch"), std::string::npos);
}

// F5 reads the folder again and shows the same place: the same document
// at the same scroll position with the same link selected, and the same
// history behind it, each entry with its own place.
TEST_F(LiveTest, F5KeepsTheReadersPlace) {
    Session s(dir, {"--source", source, "nocover"});
    const std::string index = s.links();
    s.send(click_on(index, "a.zml"));
    const std::string alpha = s.links();
    s.send("key Down\n" + click_on(alpha, "b.zml") + "\nkey PageDown\nkey PageDown\nkey Down");
    const std::string before = s.state();
    ASSERT_EQ(field(before, "doc"), "b.zml");
    ASSERT_GT(std::stoi(field(before, "scroll")), 0);
    ASSERT_GE(std::stoi(field(before, "selected")), 0);
    const std::string back_before = s.state("key Escape");
    ASSERT_EQ(field(back_before, "doc"), "a.zml");
    const std::string again = s.state(click_on(alpha, "b.zml") + "\nkey PageDown\nkey PageDown\nkey Down");
    expect_same_place(again, before, "the same steps again");

    // The article grows at its end, below the place: F5 shows the new
    // length at the same place.
    std::string b;
    ASSERT_TRUE(read_file(source + "/b.zml", &b));
    write_file(source + "/b.zml", b + "<P>\nadded at the end<P>\n");
    const std::string reloaded = s.state("key F5");
    for (const char* f : {"doc", "depth", "scroll", "selected", "links"})
        EXPECT_EQ(field(reloaded, f), field(before, f)) << "after F5: " << f << "\n" << reloaded << "\n" << before;
    EXPECT_GT(std::stoi(field(reloaded, "bottom")), std::stoi(field(before, "bottom"))) << reloaded;
    const std::string back_after = s.state("key Escape");
    expect_same_place(back_after, back_before, "back after F5");
    EXPECT_EQ(s.finish(), 0) << s.errors();
}

// A screen definition cut short while it is written is not loaded: the
// screen shown stays, and the reload happens once it is whole again.
TEST_F(LiveTest, AScreenCutShortIsNotLoaded) {
    Session s(dir, {"--source", source, "nocover"});
    const std::string index = s.links();
    const std::string before = s.state(click_on(index, "a.zml"));
    std::string screen;
    ASSERT_TRUE(read_file(source + "/main.sdl", &screen));
    write_file(source + "/main.sdl", screen.substr(0, screen.find("NAME=viewport")));
    write_file(source + "/a.zml", "<TITLE NAME=Alpha>\n<LINK NAME=b.zml>beta</LINK><B>\n");
    expect_same_place(s.state("key F5"), before, "a screen cut short");
    write_file(source + "/main.sdl", screen);
    const std::string after = s.state("key F5");
    EXPECT_EQ(field(after, "doc"), "a.zml");
    EXPECT_EQ(field(after, "depth"), "2");
    EXPECT_EQ(field(after, "links"), "1");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_NE(s.errors().find("zanto: main.sdl:2:1: the tag opened here has no '>'"), std::string::npos)
        << s.errors();
}

// F5 reads the folder's listing too: a file made after the start appears.
// Until then, the missing document's page says what failed.
TEST_F(LiveTest, F5FindsFilesMadeSinceTheStart) {
    Session s(dir, {"--source", source, "nocover"});
    const std::string index = s.links();
    const std::string missing = s.state(click_on(index, "missing.zml"));
    EXPECT_EQ(field(missing, "doc"), "missing.zml");
    EXPECT_EQ(field(missing, "depth"), "2");
    write_file(source + "/missing.zml", "<TITLE NAME=Found>\nhere now<B>\n<LINK NAME=a.zml>a</LINK><B>\n"
                                        "<LINK NAME=b.zml>b</LINK><B>\n<LINK NAME=index.hdp>i</LINK><B>\n");
    const std::string found = s.state("key F5");
    EXPECT_EQ(field(found, "doc"), "missing.zml");
    EXPECT_EQ(field(found, "depth"), "2");
    EXPECT_EQ(field(found, "links"), "3");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_NE(s.errors().find("missing.zml: no file of the folder " + source +
                              " has a name that begins with missing.zml"),
              std::string::npos)
        << s.errors();
}

// With --watch a changed file shows once real time has passed (`wait`),
// without a key.
TEST_F(LiveTest, WatchShowsAChangedArticle) {
    Session s(dir, {"--source", source, "--watch", "nocover"});
    const std::string index = s.links();
    const std::string first = s.state(click_on(index, "a.zml") + "\nshot " + dir + "/before.png");
    ASSERT_EQ(field(first, "doc"), "a.zml");
    ASSERT_EQ(field(first, "links"), "2");
    // Nothing changed: waiting shows the same.
    expect_same_place(s.state("wait 1100\nshot " + dir + "/same.png"), first, "unchanged");

    write_file(source + "/a.zml", "<TITLE NAME=Alpha>\n<COLOR TEXT=#E0E0E0 LINK=#80C0FF>\nchanged text<B>\n"
                                  "<LINK NAME=b.zml>beta</LINK><B>\n<LINK NAME=index.hdp>index</LINK><B>\n"
                                  "<LINK NAME=help.zml>help</LINK><B>\n");
    const std::string changed = s.state("wait 1500\nshot " + dir + "/after.png");
    EXPECT_EQ(field(changed, "doc"), "a.zml");
    EXPECT_EQ(field(changed, "depth"), "2");
    EXPECT_EQ(field(changed, "links"), "3");
    EXPECT_EQ(s.finish(), 0) << s.errors();
    std::string before, same, after;
    ASSERT_TRUE(read_file(dir + "/before.png", &before));
    ASSERT_TRUE(read_file(dir + "/same.png", &same));
    ASSERT_TRUE(read_file(dir + "/after.png", &after));
    EXPECT_TRUE(before == same);
    EXPECT_FALSE(before == after);
}

// Ticks let the watcher look too: forty of them make the second it waits.
TEST_F(LiveTest, WatchLooksEverySecondOfTicks) {
    Session s(dir, {"--source", source, "--watch", "nocover"});
    const std::string index = s.links();
    ASSERT_EQ(field(s.state(click_on(index, "a.zml")), "links"), "2");
    write_file(source + "/a.zml", "<TITLE NAME=Alpha>\n<LINK NAME=b.zml>beta</LINK><B>\n");
    EXPECT_EQ(field(s.state("tick 39"), "links"), "2");
    EXPECT_EQ(field(s.state("tick 1"), "links"), "1");
    EXPECT_EQ(s.finish(), 0) << s.errors();
}

// A document whose tag has lost its '>' shows a page naming the file, line
// and column and the parser's reason; mended, it shows as written.
TEST_F(LiveTest, ABrokenDocumentShowsWhereItBreaks) {
    write_file(source + "/a.zml", "<TITLE NAME=Alpha>\nalpha text<B>\n<LINK NAME=b.zml beta\nmore words\n");
    Session s(dir, {"--source", source, "--watch", "nocover"});
    const std::string index = s.links();
    const std::string broken = s.state(click_on(index, "a.zml") + "\nshot " + dir + "/broken.png");
    EXPECT_EQ(field(broken, "doc"), "a.zml");
    EXPECT_EQ(field(broken, "links"), "0");
    write_file(source + "/a.zml", "<TITLE NAME=Alpha>\nalpha text<B>\n<LINK NAME=b.zml>beta</LINK><B>\n");
    const std::string mended = s.state("wait 1500");
    EXPECT_EQ(field(mended, "doc"), "a.zml");
    EXPECT_EQ(field(mended, "links"), "1");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_NE(s.errors().find("zanto: a.zml:3:1: the tag opened here has no '>'"), std::string::npos)
        << s.errors();
    // The page is drawn: the picture is not the bare background.
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load((dir + "/broken.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    int lit = 0;
    for (int i = 0; i < w * h; i++)
        if (pixels[3 * i] > 0xC0 && pixels[3 * i + 1] > 0xA0) lit++;  // the page's yellow text
    stbi_image_free(pixels);
    EXPECT_GT(lit, 50);
}

// With the archive, F5 reads nothing: the same pages, also after the
// archive's files have changed on disk.
TEST_F(LiveTest, F5WithTheArchiveReadsNothing) {
    std::filesystem::copy_file(FIXTURE, dir + "/zanto.res");
    Session s(dir, {"nocover"});
    const std::string index = s.links();
    const std::string before = s.state(click_on(index, "b.zml") + "\nkey PageDown");
    std::filesystem::remove(dir + "/zanto.res");
    expect_same_place(s.state("key F5"), before, "F5 with the archive");
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace

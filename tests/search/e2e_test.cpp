// The search dialog end to end: the real viewer in script mode, headless,
// over a fixture magazine (the shell's small one, with a screen of 800 x 600
// and a few articles of our own), in a fresh settings folder.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "tests/foundation/fixture.h"
#include "tests/shell/fixture_files.h"
#include "tests/shell/test_util.h"

namespace {

const std::string ZANTO = std::string(ZANTO_BINARY_DIR) + "/zanto";
constexpr int W = 800, H = 600;

// Our articles, in code page 1250 ("\xA3\xB9ka" is "Łąka").
const std::vector<fixture::Member> kArticles = {
    {"s1.zml", "<TITLE NAME=\"Walrus tales\"><AUTHOR NAME=\"Ewa Lis\"><P>the walrus sleeps</P>\n"},
    {"s2.zml", "<P>walrus again</P><TITLE NAME=\"\xA3\xB9ka\"><AUTHOR NAME=\"Jan Lis\">\n"},
    {"search.sdl",
     "<BITMAP FILE=big.bmp NAME=tlo0 X=0 Y=0 T=0 G=0>\n<EMPTY NAME=viewport X=20 Y=40 W=760 H=540>\n"
     "<EMPTY NAME=title X=20 Y=4 W=760 H=30>\n<STARTDOC FILE=index.hdp>\n"},
    {"big.bmp", kit::bmp_bytes(canvas_new(W, H, 0x305070))},
};

// Each test gets its own temporary directory, so settings stored by one run never reach the next.
// It holds the packed zanto.res, the script, the shots and a config folder whose settings.ini the
// viewer reads at start and writes the search options back to.
struct SearchE2E : ::testing::Test {
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
    std::string config = dir + "/config";

    // Builds the inputs before any run. The shell's fixture files are written to disk, then read
    // back as archive members next to kArticles, sorted and packed into a single zanto.res in the
    // directory that run() uses as the working directory.
    SearchE2E() {
        // The shell's fixture files and ours, packed in byte order of names.
        std::string files = dir + "/files";
        std::filesystem::create_directories(files);
        write_fixture_files(files.c_str());
        std::vector<fixture::Member> members = kArticles;
        for (const auto& e : std::filesystem::directory_iterator(files))
            members.push_back({e.path().filename().string(), fixture::read_file(e.path().string())});
        std::sort(members.begin(), members.end(),
                  [](const fixture::Member& a, const fixture::Member& b) { return a.name < b.name; });
        std::ofstream(dir + "/zanto.res", std::ios::binary) << fixture::archive(members);
        std::filesystem::create_directories(config);
        // The panel entry names search.sdl from kArticles, whose STARTDOC makes index.hdp the
        // first page. The expectations doc=index.hdp below rely on this.
        write_file(config + "/settings.ini",
                   "[SOFTWARE\\Zanto]\npanel=search.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n");
    }

    // mode is passed as the viewer's last argument: "nocover" starts on the panel, "setup" is the
    // mode in which F7 must do nothing, and "" keeps the cover. The dummy SDL drivers let the
    // viewer run without a screen or sound device.
    RunResult run(const std::string& script, const char* mode = "nocover") {
        write_file(dir + "/script.txt", script);
        return run_program(ZANTO, {"--script", dir + "/script.txt", mode}, dir,
                           {"ZANTO_CONFIG_DIR=" + config, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    }
    std::string settings() {
        std::string s;
        read_file(config + "/settings.ini", &s);
        return s;
    }
    // Returns everything from the first "bta=" to the end of settings.ini, or "" when no options
    // were ever stored. Comparing the result with "bta=..\nbtc=..\nbtb=..\n" therefore assumes
    // those three keys are written last and in that order.
    std::string stored_options() {
        std::string s = settings();
        size_t p = s.find("bta=");
        return p == std::string::npos ? "" : s.substr(p);
    }
};

// The lines of `out` that start with one of the prefixes.
std::string lines(const std::string& out, std::vector<std::string> prefixes) {
    // Keeps each line of out that starts with any of the prefixes, in output order. For example,
    // prefixes {"dialog", "item"} keep "item 0 s2.zml" and "dialog author=0 ..." but drop "state
    // ..." lines.
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0) {
                kept += line + "\n";
                break;
            }
    return kept;
}

std::string field(const std::string& out, const std::string& name, int nth) {
    std::istringstream in(out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // n counts only state lines, so nth is the index of a state command's output, not of a
        // line.
        if (line.rfind("state ", 0) != 0 || n++ != nth) continue;
        size_t p = line.find(" " + name + "=");
        if (p == std::string::npos) return "?";
        p += name.size() + 2;
        // When the value is the last on the line, find returns npos and substr takes the rest.
        return line.substr(p, line.find(' ', p) - p);
    }
    return "?";
}

TEST_F(SearchE2E, F7OpensWithTheDefaults) {
    RunResult r = run("key F7\nstate\ndialog list\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field(r.out, "dialog", 0), "1");
    EXPECT_EQ(lines(r.out, {"dialog", "item"}), "dialog author=1 content=0 whole=2 focus=101\n");
    // Opening alone already writes the options. The stored keys map as bta = author, btb = content
    // and btc = whole words, so the defaults author=1 content=0 whole=2 appear as bta=1 btc=2
    // btb=0.
    EXPECT_EQ(stored_options(), "bta=1\nbtc=2\nbtb=0\n");
}

TEST_F(SearchE2E, OptionRules) {
    // Controls 103, 104 and 105 are the author radio, the content radio and the whole-words box.
    // Whole words starts at 2 (indeterminate), drops to 0 when content is picked, goes to 1 on a
    // click, returns to 2 when author is picked, and a click leaves it at 2.
    RunResult r = run("key F7\ndialog click 104\ndialog list\ndialog click 105\ndialog list\n"
                      "dialog click 103\ndialog list\ndialog click 105\ndialog list\n");
    EXPECT_EQ(lines(r.out, {"dialog"}),
              "dialog author=0 content=1 whole=0 focus=104\n"   // content: indeterminate -> unchecked
              "dialog author=0 content=1 whole=1 focus=105\n"
              "dialog author=1 content=0 whole=2 focus=103\n"   // author: -> indeterminate
              "dialog author=1 content=0 whole=2 focus=105\n");  // and it stays so
}

TEST_F(SearchE2E, F7DoesNothingInSetupMode) {
    RunResult r = run("key F7\nstate\n", "setup");
    EXPECT_EQ(field(r.out, "dialog", 0), "0");
    EXPECT_EQ(stored_options(), "");
}

// Switches to content search with whole words on, types into the text box (101) and runs the
// search. The double-click on row 1 then opens the second result, s2.zml, and closes the dialog.
TEST_F(SearchE2E, SearchAndDoubleClickOpensStoringTheOptions) {
    RunResult r = run(
        "key F7\ndialog click 104\ndialog click 105\ndialog focus 101\ntext walrus\nkey Enter\n"
        "dialog list\ndialog dblclick 1\nstate\n");
    // The hit in s2.zml comes before its title: listed under its name.
    EXPECT_EQ(lines(r.out, {"dialog", "item"}),
              "item 0 Walrus tales\nitem 1 s2.zml\ndialog author=0 content=1 whole=1 focus=101\n");
    EXPECT_EQ(field(r.out, "doc", 0), "s2.zml");
    EXPECT_EQ(field(r.out, "dialog", 0), "0");
    EXPECT_EQ(stored_options(), "bta=0\nbtc=1\nbtb=1\n");
}

TEST_F(SearchE2E, EnterOnAResultOpensWithoutStoring) {
    // "Jan" matches the start of s2.zml's author. Its title comes before the AUTHOR tag, so the
    // row shows the title, turned from code page 1250 into UTF-8.
    RunResult r = run("key F7\ntext Jan\nkey Enter\ndialog list\ndialog select 0\nkey Enter\nstate\n");
    EXPECT_EQ(lines(r.out, {"item"}), "item 0 Łąka\n");
    EXPECT_EQ(field(r.out, "doc", 0), "s2.zml");
    EXPECT_EQ(field(r.out, "dialog", 0), "0");
    EXPECT_EQ(stored_options(), "bta=1\nbtc=2\nbtb=0\n");  // only the defaults of the first open
}

// "Lis" is only the surname in both AUTHOR values, so nothing matches. Enter and a double-click on
// the not-found row leave the dialog open and the page unchanged.
TEST_F(SearchE2E, EnterOnTheNotFoundLineDoesNothing) {
    RunResult r = run("key F7\ntext Lis\nkey Enter\ndialog select 0\nkey Enter\ndialog dblclick 0\n"
                      "state\ndialog list\n");
    EXPECT_EQ(lines(r.out, {"item"}), "item 0 'Lis' not found :(\n");
    EXPECT_EQ(field(r.out, "dialog", 0), "1");
    EXPECT_EQ(field(r.out, "doc", 0), "index.hdp");
}

// The dialog reopens with the options stored by Escape, and focus returns to the text box (101).
// After the second Escape, H reaches the viewer and opens help.zml, seen in the second state line.
TEST_F(SearchE2E, EscapeClosesStoringTheOptionsAndKeysReachTheViewerAgain) {
    RunResult r = run("key F7\ndialog click 104\nkey Escape\nstate\nkey F7\ndialog list\nkey Escape\n"
                      "key H\nstate\n");
    EXPECT_EQ(field(r.out, "dialog", 0), "0");
    EXPECT_EQ(field(r.out, "doc", 0), "index.hdp");  // Escape went to the dialog, not "back"
    EXPECT_EQ(lines(r.out, {"dialog"}), "dialog author=0 content=1 whole=0 focus=101\n");
    EXPECT_EQ(stored_options(), "bta=0\nbtc=0\nbtb=1\n");
    EXPECT_EQ(field(r.out, "doc", 1), "help.zml");
}

// H first moves the viewer to help.zml, so the hidden word's jump to index.hdp is seen to change
// the page.
TEST_F(SearchE2E, HiddenWordOpensTheIndex) {
    RunResult r = run("key H\nstate\nkey F7\ntext quiet nooks\nkey Enter\ndialog list\ndialog dblclick 0\nstate\n");
    EXPECT_EQ(field(r.out, "doc", 0), "help.zml");
    EXPECT_EQ(lines(r.out, {"item"}), "item 0 quiet nooks =)\n");
    EXPECT_EQ(field(r.out, "dialog", 1), "0");
    EXPECT_EQ(field(r.out, "doc", 1), "index.hdp");
}

TEST_F(SearchE2E, TimerTicksGoOnWhileTheDialogIsOpen) {
    // In cover mode the dissolve runs on the ticks: it goes on under the dialog.
    RunResult r = run("key F7\nstate\ntick 3\nstate\ntick 400\nstate\n", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field(r.out, "dialog", 0), "1");
    EXPECT_EQ(field(r.out, "coveractive", 0), "1");
    EXPECT_EQ(field(r.out, "doc", 0), "cover.zml");
    // The dissolve ran to its end and the panel screen took over, under the dialog.
    EXPECT_EQ(field(r.out, "dialog", 2), "1");
    EXPECT_EQ(field(r.out, "coveractive", 2), "0");
    EXPECT_EQ(field(r.out, "doc", 2), "index.hdp");
}

TEST_F(SearchE2E, ShotShowsTheDialogOverThePage) {
    RunResult r = run("shot before.png\nkey F7\ntext walrus\nshot open.png\nkey Escape\nshot after.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    int w, h, n;
    auto load = [&](const char* name) {
        // Asking for 3 channels makes every pixel 3 bytes whatever the file holds. A failed load
        // gives an empty vector, which the size asserts catch.
        unsigned char* p = stbi_load((dir + "/" + name).c_str(), &w, &h, &n, 3);
        std::vector<unsigned char> v;
        if (p) v.assign(p, p + size_t(w) * h * 3);
        stbi_image_free(p);
        return v;
    };
    std::vector<unsigned char> before = load("before.png"), open = load("open.png"), after = load("after.png");
    ASSERT_EQ(before.size(), size_t(W) * H * 3);
    ASSERT_EQ(open.size(), before.size());
    EXPECT_EQ(after, before);
    DialogPixels d = platform_dialog_rect(W, H);
    int inside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            size_t i = (size_t(y) * W + x) * 3;
            // Outside the dialog's rectangle no pixel may change, and Escape must give back the
            // exact first frame. Inside, more than half the rectangle's area must differ.
            bool differs = std::memcmp(&before[i], &open[i], 3) != 0;
            bool in = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
            if (!in) {
                ASSERT_FALSE(differs) << x << "," << y;
            }
            inside += differs;
        }
    EXPECT_GT(inside, (d.right - d.left) * (d.bottom - d.top) / 2);
}

}  // namespace

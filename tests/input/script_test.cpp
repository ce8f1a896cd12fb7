// Keys, mouse and cover end to end: the viewer runs the fixture magazine in
// script mode, and the tests read its `state`, `links` and `shot` output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/picture.h"
#include "magazine_fixture.h"

using namespace fixture;

namespace {

class InputScript : public ::testing::Test {
protected:
    // Each test has its own folder named after it (ctest runs the tests as
    // separate processes, side by side), kept afterwards for a look at the
    // shots and the viewer's output.
    std::string dir;

    void SetUp() override {
        dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string error;
        ASSERT_TRUE(make_magazine(dir, &error)) << error;
        write_settings(dir, "panel.sdl", "cover.sdl");
    }

    // Runs the script and checks that the viewer ended cleanly.
    ViewerRun run(const std::string& script, const std::string& mode) {
        ViewerRun r = run_viewer(dir, script, mode);
        EXPECT_EQ(r.status, 0) << "stderr:\n" << r.err << "\nstdout:\n" << r.out;
        return r;
    }

    static std::string click(const char* button) {
        int x, y;
        button_point(button, &x, &y);
        return "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    static std::string press(const char* button) {
        int x, y;
        button_point(button, &x, &y);
        return "press " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    static std::string release(const char* button) {
        int x, y;
        button_point(button, &x, &y);
        return "release " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
};

TEST_F(InputScript, DownScrollsWhenTheNextLinkIsOnlyPartlyVisible) {
    ViewerRun r = run("links\nstate\n"
                "key Down\nstate\n"   // link 1 crosses the viewport's bottom: scroll 16
                "key Up\nstate\n"     // nothing above link 0: scroll back 16
                "key Down\nstate\n"
                "key Down\nstate\n"   // at 16 link 1 is wholly in view: selected
                "key Up\nstate\n"     // link 0 is out of view at 16: scroll instead
                "key Up\nstate\nlinks\n",
                "nocover");
    std::vector<Link> links = parse_links(r.lines("link "));
    ASSERT_GE(links.size(), 4u);
    // The fixture's geometry: link 1 straddles the viewport's bottom edge.
    ASSERT_LT(links[1].top, VIEW_Y + VIEW_H);
    ASSERT_GT(links[1].bottom, VIEW_Y + VIEW_H);
    ASSERT_LE(links[1].bottom, VIEW_Y + VIEW_H + 16);
    ASSERT_LT(links[0].top, VIEW_Y + 16);

    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 7u);
    struct Expect {
        int scroll, selected;
    } expected[] = {{0, 0}, {16, 0}, {0, 0}, {16, 0}, {16, 1}, {0, 1}, {0, 0}};
    for (size_t i = 0; i < s.size(); i++) {
        EXPECT_EQ(int_field(s[i], "scroll"), expected[i].scroll) << s[i];
        EXPECT_EQ(int_field(s[i], "selected"), expected[i].selected) << s[i];
    }
    // The underline follows the selection: area 0 marked, area 1 not.
    std::vector<Link> after(links.begin() + links.size() / 2, links.end());
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0].selected, 1);
    EXPECT_EQ(after[1].selected, 0);
}

TEST_F(InputScript, EnterOnALinkOfAStayPageDoesNothing) {
    write_settings(dir, "stay.sdl", "cover.sdl");
    ViewerRun r = run("links\nstate\nkey Enter\nstate\n", "nocover");
    std::vector<Link> links = parse_links(r.lines("link "));
    ASSERT_EQ(links.size(), 1u);
    ASSERT_NE(links[0].stay, 0);
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(field(s[0], "doc"), "stay.zml");
    EXPECT_EQ(int_field(s[0], "selected"), 0);
    EXPECT_EQ(field(s[1], "doc"), "stay.zml");
    EXPECT_EQ(int_field(s[1], "depth"), 1);
    EXPECT_TRUE(r.lines("link!").empty()) << r.out;
}

TEST_F(InputScript, EnterOnALinkScrolledPartlyOutOfViewDoesNothing) {
    ViewerRun r = run("key Down\nstate\nkey Enter\nstate\n", "nocover");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(int_field(s[0], "scroll"), 16);
    EXPECT_EQ(int_field(s[0], "selected"), 0);
    EXPECT_EQ(field(s[1], "doc"), "index.zml");
    EXPECT_TRUE(r.lines("link!").empty()) << r.out;
}

TEST_F(InputScript, AfterEnterTheNextDownSelectsAreaZero) {
    ViewerRun r = run("key Enter\nstate\nlinks\nkey Down\nstate\n", "nocover");
    EXPECT_EQ(r.lines("link! "), std::vector<std::string>{"link! b.zml"}) << r.out;
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(field(s[0], "doc"), "b.zml");
    EXPECT_EQ(int_field(s[0], "depth"), 2);
    EXPECT_EQ(int_field(s[0], "selected"), -1);
    std::vector<Link> links = parse_links(r.lines("link "));
    ASSERT_GE(links.size(), 1u);
    EXPECT_EQ(links[0].selected, 1);  // marked by the dispatcher although selected_link is -1
    EXPECT_EQ(int_field(s[1], "selected"), 0);
    EXPECT_EQ(int_field(s[1], "scroll"), 0);
}

TEST_F(InputScript, AWheelMessageOfAnySizeMoves32Pixels) {
    ViewerRun r = run("wheel -1\nstate\nwheel -120\nstate\nwheel -30000\nstate\n"
                "wheel 1\nstate\nwheel 960\nstate\nwheel 0\nstate\n",
                "nocover");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 6u);
    int expected[] = {32, 64, 96, 64, 32, 32};
    for (size_t i = 0; i < s.size(); i++) EXPECT_EQ(int_field(s[i], "scroll"), expected[i]) << s[i];
}

TEST_F(InputScript, HelpKeyAndHelpButtonInSetupMode) {
    ViewerRun r = run("state\nkey H\nstate\n" + click("help") + "state\n", "setup");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(field(s[0], "doc"), "setupmain.zml");
    EXPECT_EQ(field(s[1], "doc"), "help.zml");
    EXPECT_EQ(field(s[2], "doc"), "setuphelp.zml");
}

TEST_F(InputScript, ButtonsAndKeysOutsideSetupMode) {
    ViewerRun r = run(click("help") + "state\nkey M\nstate\nkey H\nstate\n" + click("music") + "state\n" +
                    click("menu") + "state\n" + click("right") + "state\n" + click("right") + "state\n" +
                    click("left") + "state\n" + "key Q\nstate\n",
                "nocover");
    std::vector<std::string> s = r.lines("state ");
    // Q asks for the quit request: the state after it is never printed.
    ASSERT_EQ(s.size(), 8u) << r.out;
    EXPECT_EQ(field(s[0], "doc"), "help.zml");
    EXPECT_EQ(field(s[1], "doc"), "music.zml");
    EXPECT_EQ(field(s[2], "doc"), "help.zml");
    EXPECT_EQ(field(s[3], "doc"), "music.zml");
    // "menu": back to the screen's first document.
    EXPECT_EQ(field(s[4], "doc"), "index.zml");
    EXPECT_EQ(int_field(s[4], "depth"), 1);
    // "right" and "left" move a viewport height and leave the selection.
    EXPECT_EQ(int_field(s[5], "scroll"), VIEW_H);
    EXPECT_EQ(int_field(s[6], "scroll"), 2 * VIEW_H);
    EXPECT_EQ(int_field(s[7], "scroll"), VIEW_H);
    for (int i = 5; i < 8; i++) EXPECT_EQ(int_field(s[i], "selected"), 0) << s[i];
}

TEST_F(InputScript, ExitButtonEndsTheViewerOnRelease) {
    int x, y;
    button_point("exit", &x, &y);
    ViewerRun r = run("press " + std::to_string(x) + " " + std::to_string(y) + "\nstate\n" + "release " +
                    std::to_string(x) + " " + std::to_string(y) + "\nstate\nstate\n",
                "nocover");
    // One state before the release; the quit request ends the script.
    EXPECT_EQ(r.lines("state ").size(), 1u) << r.out;
}

TEST_F(InputScript, ALinkActsOnThePressAndTheReleaseElsewhereChangesNothing) {
    ViewerRun first = run("links\n", "nocover");
    std::vector<Link> links = parse_links(first.lines("link "));
    ASSERT_GE(links.size(), 1u);
    std::string at = std::to_string(links[0].left + 2) + " " + std::to_string(links[0].top + 2);
    ViewerRun r = run("press " + at + "\nstate\nrelease 300 235\nstate\n", "nocover");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(field(s[0], "doc"), "b.zml");
    EXPECT_EQ(int_field(s[0], "depth"), 2);
    EXPECT_EQ(field(s[1], "doc"), "b.zml");
    EXPECT_EQ(int_field(s[1], "depth"), 2);
}

TEST_F(InputScript, PointOnALinkEdgeIsNotOnTheLink) {
    ViewerRun first = run("links\n", "nocover");
    std::vector<Link> links = parse_links(first.lines("link "));
    ASSERT_GE(links.size(), 1u);
    const Link& l = links[0];
    // On the left edge, then on the top edge: nothing is followed.
    ViewerRun r = run("click " + std::to_string(l.left) + " " + std::to_string(l.top + 2) + "\nstate\n" + "click " +
                    std::to_string(l.left + 2) + " " + std::to_string(l.top) + "\nstate\n",
                "nocover");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(field(s[0], "doc"), "index.zml");
    EXPECT_EQ(field(s[1], "doc"), "index.zml");
}

TEST_F(InputScript, PointerOverALinkSelectsItAndLeavingKeepsTheSelection) {
    ViewerRun first = run("links\n", "nocover");
    std::vector<Link> links = parse_links(first.lines("link "));
    ASSERT_GE(links.size(), 2u);
    // Scroll so that link 1 is wholly in view, touch it, move away.
    std::string on1 = std::to_string(links[1].left + 2) + " " + std::to_string(links[1].top + 2 - 16);
    ViewerRun r = run("key Down\nmove " + on1 + "\nstate\nmove 300 235\nstate\n", "nocover");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(int_field(s[0], "selected"), 1);
    EXPECT_EQ(int_field(s[1], "selected"), 1);
}

TEST_F(InputScript, HoldingDownFor40TicksMoves1120Pixels) {
    ViewerRun r = run(press("down") + "state\ntick\nstate\ntick 5\nstate\ntick 34\nstate\n" + release("down") +
                    "tick 10\nstate\n" + press("up") + "tick\nstate\n" + release("up") + "state\n",
                "nocover");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(int_field(s[0], "scroll"), 0);
    EXPECT_EQ(int_field(s[1], "scroll"), 32);    // the first tick
    EXPECT_EQ(int_field(s[2], "scroll"), 32);    // five ticks of pause
    EXPECT_EQ(int_field(s[3], "scroll"), 1120);  // then one step a tick: 35 steps in 40 ticks
    EXPECT_EQ(int_field(s[4], "scroll"), 1120);  // released: no more steps
    EXPECT_EQ(int_field(s[5], "scroll"), 1088);
    EXPECT_EQ(int_field(s[6], "scroll"), 1088);
}

TEST_F(InputScript, PageAndEndAndHomeKeys) {
    ViewerRun r = run("key PageDown\nstate\nkey End\nstate\nkey PageUp\nstate\nkey Home\nstate\n"
                "key Down\nkey Down\nstate\nkey PageUp\nstate\n",
                "nocover");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 6u);
    int bottom = int_field(s[0], "bottom");
    int last_page = bottom - (VIEW_Y + VIEW_H);
    ASSERT_GT(last_page, 2 * VIEW_H);
    struct Expect {
        int scroll, selected;
    } expected[] = {
        {VIEW_H, 2},                // link 0 left the view: the first link in view, link 2
        {last_page, 3},             // End: the last link
        {last_page - VIEW_H, 3},    // a page up no link is wholly in view: the selection stays
        {0, 0},                     // Home: the first link
        {16, 1},
        {0, 0},                     // link 1 is cut by the bottom edge at 0: the last one in view
    };
    for (size_t i = 0; i < s.size(); i++) {
        EXPECT_EQ(int_field(s[i], "scroll"), expected[i].scroll) << s[i];
        EXPECT_EQ(int_field(s[i], "selected"), expected[i].selected) << s[i];
    }
}

TEST_F(InputScript, RightButtonGoesBack) {
    ViewerRun r = run("key Enter\nstate\nrclick 100 100\nstate\n", "nocover");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(field(s[0], "doc"), "b.zml");
    EXPECT_EQ(field(s[1], "doc"), "index.zml");
    EXPECT_EQ(int_field(s[1], "depth"), 1);
}

// ---- The cover ---------------------------------------------------------------

TEST_F(InputScript, CoverTakes65Plus101Plus65TicksUndisturbed) {
    ViewerRun r = run("state\ntick 64\nstate\ntick\nstate\ntick 99\nstate\ntick\nstate\n"
                "tick 63\nstate\ntick\nstate\n",
                "");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 7u);
    struct Expect {
        int cover, active;
        const char* doc;
    } expected[] = {
        {1, 1, "coverdoc.zml"},  // before the first tick
        {1, 1, "coverdoc.zml"},  // 64: still fading in
        {3, 1, "coverdoc.zml"},  // 65: the last fade-in step also counts the first held tick
        {3, 1, "coverdoc.zml"},  // 164
        {2, 1, "coverdoc.zml"},  // 165: the hold's last tick also fades out at threshold 0
        {2, 1, "coverdoc.zml"},  // 228
        {0, 0, "index.zml"},     // 229: the panel screen
    };
    for (size_t i = 0; i < s.size(); i++) {
        EXPECT_EQ(int_field(s[i], "cover"), expected[i].cover) << s[i];
        EXPECT_EQ(int_field(s[i], "coveractive"), expected[i].active) << s[i];
        EXPECT_EQ(field(s[i], "doc"), expected[i].doc) << s[i];
    }
}

TEST_F(InputScript, AClickOrEscapeJumpsToTheFadeOut) {
    for (const char* action : {"click 100 100\n", "key Escape\n"}) {
        ViewerRun r = run(std::string("tick 10\n") + action + "state\ntick 64\nstate\ntick\nstate\n", "");
        std::vector<std::string> s = r.lines("state ");
        ASSERT_EQ(s.size(), 3u) << action;
        EXPECT_EQ(int_field(s[0], "cover"), 2) << action;
        EXPECT_EQ(int_field(s[1], "coveractive"), 1) << action;
        EXPECT_EQ(int_field(s[2], "coveractive"), 0) << action;
        EXPECT_EQ(field(s[2], "doc"), "index.zml") << action;
    }
}

TEST_F(InputScript, KeysThatOpenPagesWaitForTheCover) {
    ViewerRun r = run("key H\nstate\nkey M\nstate\nkey Enter\nstate\n", "");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 3u);
    for (const std::string& line : s) {
        EXPECT_EQ(field(line, "doc"), "coverdoc.zml") << line;
        EXPECT_EQ(int_field(line, "cover"), 1) << line;
    }
}

// A press on a sprite of the cover screen, the cover ending (which destroys
// that screen's sprites), then the release: the release must not touch the
// old sprite. Built with AddressSanitizer, a use of it would end the run.
TEST_F(InputScript, ReleaseAfterTheCoverEndedUnderThePress) {
    ViewerRun r = run("tick 3\npress 5 5\ntick 65\nstate\nrelease 5 5\nstate\n" + click("right") + "state\n", "");
    std::vector<std::string> s = r.lines("state ");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(int_field(s[0], "coveractive"), 0);
    EXPECT_EQ(field(s[1], "doc"), "index.zml");
    EXPECT_EQ(int_field(s[2], "scroll"), VIEW_H);
}

// The dissolve's pixels: where the plasma's blue is below the threshold the
// cover's background has come in; later the same order turns it black.
TEST_F(InputScript, DissolvePixelsFollowThePlasmaPicture) {
    ViewerRun r = run("shot before.png\ntick 33\nshot in.png\ntick 32\nshot full.png\n"
                "tick 100\ntick 21\nshot out.png\n",
                "");
    std::unique_ptr<Image> plasma = picture_load_jpeg((dir + "/src/plazma.jpg").c_str());
    ASSERT_TRUE(plasma);
    ASSERT_EQ(plasma->width, SCREEN_W);
    ASSERT_EQ(plasma->height, SCREEN_H);

    int w, h;
    std::vector<uint32_t> before, in, full, out;
    ASSERT_TRUE(read_png(dir + "/before.png", &w, &h, &before));
    ASSERT_EQ(w, SCREEN_W);
    ASSERT_EQ(h, SCREEN_H);
    ASSERT_TRUE(read_png(dir + "/in.png", &w, &h, &in));
    ASSERT_TRUE(read_png(dir + "/full.png", &w, &h, &full));
    ASSERT_TRUE(read_png(dir + "/out.png", &w, &h, &out));

    // Tick 33 used the threshold 128; tick 65 used 256; the fade-out began at
    // tick 165 with threshold 0, so tick 186 used 84.
    int reached_in = 0, reached_out = 0;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            size_t i = (size_t)y * SCREEN_W + x;
            uint32_t blue = plasma->pixels[i] & 0xFF;
            uint32_t bg = cover_background(x, y);
            ASSERT_EQ(in[i], blue < 128 ? bg : before[i]) << x << "," << y << " blue " << blue;
            ASSERT_EQ(full[i], bg) << x << "," << y;
            ASSERT_EQ(out[i], blue < 84 ? 0u : bg) << x << "," << y << " blue " << blue;
            reached_in += blue < 128;
            reached_out += blue < 84;
        }
    // The fixture's plasma spreads its levels: both shots show a real mix.
    EXPECT_GT(reached_in, SCREEN_W * SCREEN_H / 3);
    EXPECT_LT(reached_in, SCREEN_W * SCREEN_H * 2 / 3);
    EXPECT_GT(reached_out, SCREEN_W * SCREEN_H / 5);
}

}  // namespace

// The search dialog as drawn by ImGui over a frame (what `shot` shows):
// its place and size from the dialog units, the frame left alone around
// it, and the controls showing the dialog's state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/search_dialog.h"
#include "tests/foundation/fixture.h"

namespace {

constexpr int W = 800, H = 600;
constexpr uint32_t kPage = 0x204060;
constexpr uint32_t kFace = 0xD4D0C8;  // the dialog's face

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = std::make_unique<fixture::ScratchDir>();
        setenv("ZANTO_CONFIG_DIR", config->path.c_str(), 1);
        ASSERT_TRUE(settings_store_create_key());
        search_dialog_reset();
    }
    void TearDown() override {
        search_dialog_reset();
        unsetenv("ZANTO_CONFIG_DIR");
    }
    std::vector<uint32_t> shot() {
        std::vector<uint32_t> px(size_t(W) * H, kPage);
        search_dialog_overlay(px.data(), W, H);
        return px;
    }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * W + x] & 0xFFFFFF; }
    static bool near(uint32_t a, uint32_t b, int tolerance = 3) {
        for (int s = 0; s < 24; s += 8) {
            int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
            if (d > tolerance || d < -tolerance) return false;
        }
        return true;
    }
    // Count of dark pixels (every channel below 0x60) inside a rectangle.
    static int dark(const std::vector<uint32_t>& px, DialogPixels r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                uint32_t p = at(px, x, y);
                if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++n;
            }
        return n;
    }
    std::unique_ptr<fixture::ScratchDir> config;
};

TEST_F(RenderTest, ClosedDialogDrawsNothing) {
    std::vector<uint32_t> px = shot();
    for (uint32_t p : px) ASSERT_EQ(p, kPage);
}

TEST_F(RenderTest, CentredInDialogUnitsOverAnUntouchedFrame) {
    search_dialog_open({});
    DialogPixels r = platform_dialog_rect(W, H);
    int w = r.right - r.left, h = r.bottom - r.top;
    // 194 x 132 dialog units: the width scales by a quarter of the average
    // letter width, the height by an eighth of the line; both a few pixels
    // per unit for an 8-point font, plus the one-pixel edge.
    EXPECT_GT(w, 194 * 5 / 4);
    EXPECT_LT(w, 194 * 8 / 4);
    EXPECT_GT(h, 132 * 11 / 8);
    EXPECT_LT(h, 132 * 17 / 8);
    EXPECT_EQ(r.left, (W - w) / 2);
    EXPECT_EQ(r.top, (H - h) / 2);

    std::vector<uint32_t> px = shot();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
                ASSERT_EQ(at(px, x, y), kPage) << x << "," << y;
            }
    // The face between the controls, and an edge unlike the page.
    DialogPixels list = platform_dialog_control_rect(DLG_LIST, W, H);
    EXPECT_TRUE(near(at(px, (list.right + r.right) / 2 - 2, (r.top + r.bottom) / 2 + 8), kFace));
    EXPECT_NE(at(px, r.left, (r.top + r.bottom) / 2), kPage);
    EXPECT_NE(at(px, r.right - 1, (r.top + r.bottom) / 2), kPage);
    // The empty list and the empty text box are white inside.
    DialogPixels text = platform_dialog_control_rect(DLG_TEXT, W, H);
    EXPECT_EQ(at(px, (text.left + text.right) / 2, (text.top + text.bottom) / 2), 0xFFFFFFu);
    EXPECT_EQ(at(px, (list.left + list.right) / 2, (list.top + list.bottom) / 2), 0xFFFFFFu);
}

TEST_F(RenderTest, ControlsFollowTheLayoutTable) {
    search_dialog_open({});
    DialogPixels r = platform_dialog_rect(W, H);
    DialogPixels text = platform_dialog_control_rect(DLG_TEXT, W, H);
    DialogPixels exit = platform_dialog_control_rect(DLG_EXIT, W, H);
    DialogPixels search = platform_dialog_control_rect(DLG_SEARCH, W, H);
    // (2,2) and (143,114) dialog units from the client's corner.
    EXPECT_GT(text.left, r.left);
    EXPECT_LT(text.left - r.left, 8);
    EXPECT_EQ(search.top, text.top);  // both at y = 2
    EXPECT_EQ(search.bottom, text.bottom);
    EXPECT_GT(exit.left, text.right);
    EXPECT_LE(exit.right, r.right);
    EXPECT_LE(exit.bottom, r.bottom);
    EXPECT_EQ(platform_dialog_control_rect(999, W, H).right, 0);
}

TEST_F(RenderTest, ControlsShowTheState) {
    search_dialog_open({});  // by author, whole words indeterminate
    DialogPixels author = platform_dialog_control_rect(DLG_BY_AUTHOR, W, H);
    DialogPixels content = platform_dialog_control_rect(DLG_BY_CONTENT, W, H);
    DialogPixels text = platform_dialog_control_rect(DLG_TEXT, W, H);
    DialogPixels list = platform_dialog_control_rect(DLG_LIST, W, H);
    // The radio buttons' circles: the left 13 pixels of each control.
    auto circle = [](DialogPixels c) { return DialogPixels{c.left, c.top, c.left + 13, c.bottom}; };
    std::vector<uint32_t> before = shot();
    EXPECT_GT(dark(before, circle(author)), dark(before, circle(content)));
    int empty_text = dark(before, text);
    int empty_list = dark(before, list);

    search_dialog_click(DLG_BY_CONTENT);
    search_dialog_set_focus(DLG_TEXT, false);
    search_dialog_type("Łódź");
    search_state.search_labels = {"Żółw", "Winter tales"};
    search_dialog_select(1);
    std::vector<uint32_t> after = shot();
    EXPECT_LT(dark(after, circle(author)), dark(after, circle(content)));
    EXPECT_GT(dark(after, text), empty_text + 10);  // the letters of the text
    EXPECT_GT(dark(after, list), empty_list + 10);  // the selected item's bar and the labels
    // The selected second row is dark (white letters on a dark bar).
    int bar = 0;
    for (int y = list.top; y < list.bottom; ++y) {
        uint32_t p = at(after, (list.left + list.right) / 2 + 20, y);
        if ((p & 0xFF) > 0x50 && ((p >> 16) & 0xFF) < 0x30) ++bar;
    }
    EXPECT_GT(bar, 8);
    EXPECT_LT(bar, 24);  // one row, not the whole list
}

TEST_F(RenderTest, PolishLettersHaveGlyphs) {
    // A character the font lacks is drawn as the fallback glyph; each Polish
    // letter must draw unlike its base letter and unlike either fallback.
    search_dialog_open({});
    DialogPixels text = platform_dialog_control_rect(DLG_TEXT, W, H);
    auto draw = [&](const char* s) {
        search_dialog_set_text(s);
        return shot();
    };
    auto differ = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int diff = 0;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < text.right; ++x) diff += at(a, x, y) != at(b, x, y);
        return diff;
    };
    std::vector<uint32_t> question = draw("?"), replacement = draw("\xEF\xBF\xBD");
    const char* pairs[][2] = {{"Ł", "L"}, {"ą", "a"}, {"ż", "z"}, {"Ś", "S"}, {"ń", "n"}, {"Ź", "Z"}};
    for (auto& p : pairs) {
        std::vector<uint32_t> letter = draw(p[0]);
        EXPECT_GT(differ(letter, draw(p[1])), 0) << p[0];
        EXPECT_GT(differ(letter, question), 0) << p[0];
        EXPECT_GT(differ(letter, replacement), 0) << p[0];
    }
}

}  // namespace

// The search dialog driven as the reader drives it: keys and typed text
// arrive as system events in a real (headless) window, pass the dialog's
// event filter and ImGui's edit box, and must end in the same states as the
// script commands give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/dialog.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/search_dialog.h"
#include "tests/foundation/fixture.h"

namespace {

class ReaderInput : public ::testing::Test {
protected:
    void SetUp() override {
        config = std::make_unique<fixture::ScratchDir>();
        setenv("ZANTO_CONFIG_DIR", config->path.c_str(), 1);
        ASSERT_TRUE(settings_store_create_key());
        ASSERT_TRUE(platform_init());
        ASSERT_TRUE(platform_window_create(800, 600, false, "Zanto"));
        display.frame_buffer.width = 800;
        display.frame_buffer.height = 600;
        display.frame_buffer.pixels.assign(size_t(800) * 600, 0x204060);
        display.initialised = 1;
        search_dialog_reset();
        search_dialog_open({});
        settle();
    }
    void TearDown() override {
        search_dialog_reset();
        display = Display{};
        platform_shutdown();
        unsetenv("ZANTO_CONFIG_DIR");
    }
    // The main loop's part while the dialog is open: system events through
    // the filter, messages to the dialog, then the dialog's own passes.
    static void settle() {
        for (int pass = 0; pass < 6; ++pass) {
            platform_peek_message();
            Message m;
            while (platform_get_message(&m)) search_dialog_message(m);
            search_dialog_frame();
        }
    }
    static void key(int k, bool shift = false) {
        platform_dialog_feed_key(k, shift);
        settle();
    }
    static void type(const char* utf8) {
        platform_dialog_feed_text(utf8);
        settle();
    }
    std::unique_ptr<fixture::ScratchDir> config;
};

TEST_F(ReaderInput, TypedTextReachesTheBox) {
    EXPECT_EQ(search_dialog.focus, DLG_TEXT);
    type("Łódź ");
    type("and a text longer than one system text event holds");
    EXPECT_EQ(search_dialog.text, "Łódź and a text longer than one system text event holds");
}

TEST_F(ReaderInput, TabIntoTheBoxSelectsItsTextSoTypingReplacesIt) {
    type("abc");
    for (int i = 0; i < DIALOG_CONTROL_COUNT; ++i) key(KEY_TAB);
    ASSERT_EQ(search_dialog.focus, DLG_TEXT);
    type("x");
    EXPECT_EQ(search_dialog.text, "x");
    // Shift+Tab away and Tab back: selected again.
    key(KEY_TAB, true);
    EXPECT_EQ(search_dialog.focus, DLG_EXIT);
    key(KEY_TAB);
    type("yz");
    EXPECT_EQ(search_dialog.text, "yz");
}

TEST_F(ReaderInput, EnterSearchesAndEscapeClosesStoringTheOptions) {
    type("walrus");
    key(KEY_ENTER);
    EXPECT_EQ(search_state.search_labels, std::vector<std::string>{"'walrus' not found :("});
    EXPECT_TRUE(search_dialog_is_open());
    key(KEY_TAB);  // to the list
    key(KEY_DOWN);
    EXPECT_EQ(search_dialog.focus, DLG_LIST);
    EXPECT_EQ(search_dialog.selection, 0);
    key(KEY_TAB);  // search
    key(KEY_TAB);  // by author
    key(KEY_DOWN); // the arrow checks "by content"
    EXPECT_EQ(search_dialog.content_checked, 1);
    key(KEY_ESCAPE);
    EXPECT_FALSE(search_dialog_is_open());
    std::string v;
    ASSERT_TRUE(settings_store_read("btb", &v));
    EXPECT_EQ(v, "1");
}

// Script mode takes its input from the script alone: the reader's keys and
// text do not reach the open dialog either.
TEST_F(ReaderInput, ScriptModeIgnoresTheReadersInput) {
    type("ab");
    platform_set_system_input(false);
    type("cd");
    key(KEY_ESCAPE);
    EXPECT_TRUE(search_dialog_is_open());
    EXPECT_EQ(search_dialog.text, "ab");
    platform_set_system_input(true);
    type("e");
    EXPECT_EQ(search_dialog.text, "abe");
}


// An idle dialog runs no ImGui pass and never reads the frame below: it
// composes again when the viewer says the frame changed, when the frame is
// another buffer or size, and when input or the dialog's state moved.
TEST_F(ReaderInput, DialogPassesOnlyWhenTheFrameOrTheDialogChanged) {
    std::vector<uint32_t>& frame = display.frame_buffer.pixels;
    auto due = [&] { return platform_dialog_pass_due(frame.data(), 800, 600); };
    EXPECT_FALSE(due()) << "settled and idle";
    frame.assign(frame.size(), 0x112233);  // drawn without a word: not looked at
    EXPECT_FALSE(due());

    platform_dialog_frame_changed();
    EXPECT_TRUE(due());
    search_dialog_frame();
    EXPECT_FALSE(due()) << "one pass shows the new frame";

    EXPECT_TRUE(platform_dialog_pass_due(frame.data(), 640, 480)) << "another size";
    std::vector<uint32_t> other(frame.size(), 0x445566);
    EXPECT_TRUE(platform_dialog_pass_due(other.data(), 800, 600)) << "another buffer";

    // Input makes a few passes for ImGui to settle, then the dialog is idle.
    platform_dialog_feed_text("w");
    settle();
    EXPECT_EQ(search_dialog.text, "w");
    EXPECT_FALSE(due());

    // A change of the dialog's state from its logic (a script command).
    search_dialog_click(DLG_BY_AUTHOR);
    EXPECT_TRUE(due());
    settle();
    EXPECT_FALSE(due());

    search_dialog_close();
    platform_dialog_frame_changed();
    EXPECT_FALSE(due()) << "a closed dialog makes no passes";
}

}  // namespace

// The viewer's settings over the store: the order and rules of
// settings_read, exact writes, and the key's lifecycle.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/settings.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "platform/platform.h"
#include "tests/shell/test_util.h"

namespace {

// Each test gets its own temporary folder, and ZANTO_CONFIG_DIR points at its zanto subfolder
// while the fixture lives; members are built in declaration order, so dir exists before env reads
// it.
struct SettingsTest : ::testing::Test {
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
    ScopedEnv env{"ZANTO_CONFIG_DIR", (dir + "/zanto").c_str()};
    // Every test starts from a reset viewer with sound on, so a test can see settings_read turn it
    // off.
    SettingsTest() {
        viewer_reset();
        viewer.sound_enabled = 1;
    }
    // Resetting again keeps the key and texts of one test from reaching the next.
    ~SettingsTest() override {
        viewer_reset();
    }
    // A fresh folder has no key, so opening gives 0 before create gives 1.
    void open_new_key() {
        EXPECT_EQ(settings_key_open(), 0);
        ASSERT_EQ(settings_key_create(), 1);
    }
};

// Leading white space is skipped, one sign is taken, digits stop at the first other character, no
// digits give 0, and values beyond int clamp: "99999999999" gives 2147483647, and "- 5" gives 0
// because a space follows the sign.
TEST(DecimalValue, ReadsLikeAtoi) {
    struct {
        const char* text;
        int value;
    } cases[] = {
        {"1", 1}, {"01", 1}, {"  42x", 42}, {"-7", -7}, {"+3", 3}, {"word", 0}, {"", 0},
        {"\t\n 5", 5}, {"- 5", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (auto& c : cases) EXPECT_EQ(decimal_value(c.text), c.value) << c.text;
}

TEST_F(SettingsTest, TheKeyIsMissingUntilCreated) {
    EXPECT_EQ(settings_key_open(), 0);
    EXPECT_EQ(viewer.settings.settings_key, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/zanto"));  // opening SOFTWARE makes the folder
    EXPECT_EQ(settings_write("panel", "x.sdl"), 0);              // nothing written without the key
    EXPECT_FALSE(settings_store_key_exists());
    ASSERT_EQ(settings_key_create(), 1);
    // viewer_reset clears the key held in memory, so the last open has to find the key in the
    // store that create wrote.
    viewer_reset();
    EXPECT_EQ(settings_key_open(), 1);
}

// Only 22050, 44100 and 11025 keep sound on; any other text turns it off and sets the rate to the
// text's decimal_value, so "22051" gives 22051 and "fast" gives 0, while "nosound" leaves the rate
// alone.
TEST_F(SettingsTest, SampleRateRules) {
    open_new_key();
    struct {
        const char* stored;  // null: no value
        int sound;           // sound_enabled afterwards (it starts at 1)
        int rate;            // sample_rate afterwards (it starts at 123)
    } cases[] = {
        {"22050", 1, 22050}, {"44100", 1, 44100}, {"11025", 1, 11025},
        {"22051", 0, 22051}, {"0", 0, 0}, {"", 0, 0}, {"fast", 0, 0},
        {"nosound", 0, 123},  // sound off, the rate keeps its value
        {nullptr, 0, 0},      // never written: the empty text
    };
    for (auto& c : cases) {
        viewer_reset();
        // Removing settings.ini and creating the key again starts every case from a store with no
        // samplerate, so the null case really has no value.
        std::filesystem::remove(dir + "/zanto/settings.ini");
        ASSERT_EQ(settings_key_create(), 1);
        if (c.stored) {
            ASSERT_EQ(settings_write("samplerate", c.stored), 1);
        }
        viewer.sound_enabled = 1;
        // No case writes 123, so an untouched rate shows up as 123.
        viewer.settings.sample_rate = 123;
        settings_read();
        EXPECT_EQ(viewer.sound_enabled, c.sound) << (c.stored ? c.stored : "(missing)");
        EXPECT_EQ(viewer.settings.sample_rate, c.rate) << (c.stored ? c.stored : "(missing)");
        EXPECT_STREQ(viewer.settings.samplerate_text, c.stored ? c.stored : "");
    }
}

// settings_read only ever clears sound_enabled: a valid rate read later still sets sample_rate but
// leaves sound off.
TEST_F(SettingsTest, SoundNeverComesBack) {
    open_new_key();
    settings_write("samplerate", "nosound");
    settings_read();
    EXPECT_EQ(viewer.sound_enabled, 0);
    settings_write("samplerate", "44100");
    settings_read();
    EXPECT_EQ(viewer.sound_enabled, 0);
    EXPECT_EQ(viewer.settings.sample_rate, 44100);
}

// fullscreen is the decimal_value of the text, not a flag: "2" stays 2 and " 1" gives 1, while the
// text is kept exactly as stored.
TEST_F(SettingsTest, FullscreenRules) {
    open_new_key();
    struct {
        const char* stored;
        int value;
    } cases[] = {{"1", 1}, {"01", 1}, {"word", 0}, {"2", 2}, {" 1", 1}};
    for (auto& c : cases) {
        settings_write("fullscreen", c.stored);
        settings_read();
        EXPECT_EQ(viewer.settings.fullscreen, c.value) << c.stored;
        EXPECT_STREQ(viewer.settings.fullscreen_text, c.stored);
    }
}

TEST_F(SettingsTest, EveryValueReachesItsText) {
    open_new_key();
    settings_write("panel", "main.sdl");
    settings_write("cover", "cover.sdl");
    settings_write("music", "song.xm");
    settings_write("fullscreen", "0");
    settings_write("samplerate", "22050");
    settings_read();
    EXPECT_STREQ(viewer.settings.panel_screen, "main.sdl");
    EXPECT_STREQ(viewer.settings.cover_screen, "cover.sdl");
    EXPECT_STREQ(viewer.settings.music_file, "song.xm");
    EXPECT_STREQ(viewer.settings.fullscreen_text, "0");
    EXPECT_STREQ(viewer.settings.samplerate_text, "22050");
    // settings_matching counts the five texts equal to its argument, so once cover also holds
    // main.sdl the count is 2.
    EXPECT_EQ(settings_matching("main.sdl"), 1);
    EXPECT_EQ(settings_matching("0"), 1);
    EXPECT_EQ(settings_matching("nothing"), 0);
    settings_write("cover", "main.sdl");
    settings_read();
    EXPECT_EQ(settings_matching("main.sdl"), 2);
}

TEST_F(SettingsTest, ValuesReadBackExactly) {
    open_new_key();
    settings_write("panel", "a-much-longer-name.sdl");
    settings_read();
    settings_write("panel", "b.sdl");  // shorter: nothing of the old text remains
    settings_read();
    EXPECT_STREQ(viewer.settings.panel_screen, "b.sdl");
    std::string stored;
    ASSERT_TRUE(settings_store_read("panel", &stored));
    EXPECT_EQ(stored, "b.sdl");  // exactly the characters, no terminating zero
}

TEST_F(SettingsTest, ValueLimits) {
    open_new_key();
    settings_write("panel", "kept.sdl");
    settings_read();
    // 255 bytes still fit the read; 256 do not and leave the text alone.
    std::string fits(255, 'a'), too_long(256, 'b');
    settings_write("panel", fits.c_str());
    settings_read();
    EXPECT_EQ(std::string(viewer.settings.panel_screen), fits);
    settings_write("panel", too_long.c_str());
    settings_read();
    EXPECT_EQ(std::string(viewer.settings.panel_screen), fits);
    // A zero byte in the stored value ends the text.
    settings_store_write("music", std::string("one\0two", 7));
    settings_read();
    EXPECT_STREQ(viewer.settings.music_file, "one");
}

// The search dialog's options reach it as the store holds them, without
// the limits of the five settings: the dialog applies its own.
TEST_F(SettingsTest, SearchOptionsAreHandedOverWhole) {
    open_new_key();
    // None of the three options is set before any is written.
    SearchOptionTexts none = settings_search_options();
    EXPECT_FALSE(none.by_author || none.by_content || none.whole_words);
    const std::string long_text(300, '1'), with_zero("0\0x", 3);
    settings_store_write("bta", long_text);
    settings_store_write("btb", with_zero);
    SearchOptionTexts t = settings_search_options();
    EXPECT_EQ(t.by_author, long_text);
    EXPECT_EQ(t.by_content, with_zero);
    EXPECT_FALSE(t.whole_words);
    settings_store_write("btc", "2");  // read afresh every time
    EXPECT_EQ(settings_search_options().whole_words, "2");
}

TEST_F(SettingsTest, MissingValuesLeaveTheirTexts) {
    open_new_key();
    std::strcpy(viewer.settings.panel_screen, "before.sdl");
    settings_read();
    EXPECT_STREQ(viewer.settings.panel_screen, "before.sdl");
}

}  // namespace

// The viewer's music: the version check, the start of the sound, and playing
// the modules that links name, from the archive or from real files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/links.h"
#include "app/music.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "audio_capture.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "tiny_archive.h"
#include "tiny_xm.h"
#include "vdisk/vdisk.h"

namespace {

constexpr double LOUD = 1000.0;  // RMS of the tiny module's note, well above any noise

std::vector<unsigned char> loud_module() { return make_tiny_xm(); }
std::vector<unsigned char> quiet_module() {
    TinyXmOptions options;
    options.notes = false;
    return make_tiny_xm(options);
}
std::vector<unsigned char> broken_module() {
    auto bytes = make_tiny_xm();
    bytes.resize(50);
    return bytes;
}
std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

uint32_t other_major_version() { return platform_music_built_version() + (1u << 24); }

double loudness_now() {
    std::vector<int16_t> out(44100 / 4 * 2);
    platform_music_render(out.data(), out.size() / 2);
    return rms(out);
}

class Music : public ::testing::Test {
protected:
    // Each test works in a folder of its own (CTest runs tests side by side),
    // where its loose module files are found by their plain names.
    std::filesystem::path home, work;

    void SetUp() override {
        home = std::filesystem::current_path();
        work = home / (std::string("music_") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        std::filesystem::current_path(work);
        music_shutdown();
        vdisk_unmount();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform_music_library_version = nullptr;
        platform_boxes_to_stderr = true;
        viewer.sound_enabled = 1;
        viewer.settings.sample_rate = 44100;
        std::strcpy(viewer.settings.music_file, "");
        ASSERT_TRUE(write_archive("music_test.res",
                                  {{"song.xm", loud_module()},
                                   {"quiet.xm", quiet_module()},
                                   {"broken.xm", broken_module()},
                                   {"notes.xml", bytes_of("<?xml version=\"1.0\"?><notes/>\n")},
                                   {"empty.xm", {}},
                                   {"tune.xm.exe", loud_module()},
                                   {"refused.xm.exe", broken_module()}}));
        ASSERT_TRUE(write_file("loose.xm", loud_module()));
        ASSERT_TRUE(write_file("loose_broken.xm", broken_module()));
        ASSERT_EQ(vdisk_mount("music_test.res"), 1);
    }
    void TearDown() override {
        music_shutdown();
        vdisk_unmount();
        platform_music_library_version = nullptr;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        std::strcpy(viewer.settings.music_file, "");
        std::filesystem::current_path(home);
        std::filesystem::remove_all(work);
    }
    // Runs `action` and returns what it wrote to standard error (the boxes).
    template <typename Action> std::string boxes_of(Action action) {
        ::testing::internal::CaptureStderr();
        action();
        return ::testing::internal::GetCapturedStderr();
    }
};

const char* const PLAY_BOX = "box: Error: Can't play music!";

TEST_F(Music, VersionCheckPassesWithTheInstalledLibrary) {
    int result = 0;
    EXPECT_EQ(boxes_of([&] { result = music_check_version(); }), "");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(viewer.sound_enabled, 1);
}

TEST_F(Music, WrongLibraryVersionTurnsSoundOffWithTheBox) {
    platform_music_library_version = other_major_version;
    int result = 1;
    std::string boxes = boxes_of([&] { result = music_check_version(); });
    EXPECT_NE(boxes.find("box: Error: BASS version 0.8 was not loaded"), std::string::npos) << boxes;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(viewer.sound_enabled, 0);
    // The start then touches no output and plays nothing, without another box.
    std::strcpy(viewer.settings.music_file, "song.xm");
    EXPECT_EQ(boxes_of([] { music_start(); }), "");
    EXPECT_FALSE(platform_audio_is_open());
    EXPECT_EQ(music_current_name(), nullptr);
}

TEST_F(Music, StartOpensTheOutputAtTheSampleRateAndPlaysTheSetting) {
    for (int rate : {11025, 22050, 44100}) {
        music_shutdown();
        viewer.sound_enabled = 1;
        viewer.settings.sample_rate = rate;
        std::strcpy(viewer.settings.music_file, "song.xm");
        EXPECT_EQ(boxes_of([] { music_start(); }), "") << rate;
        EXPECT_TRUE(platform_audio_is_open()) << rate;
        EXPECT_EQ(platform_audio_rate(), rate);
        ASSERT_NE(music_current_name(), nullptr);
        EXPECT_STREQ(music_current_name(), "song.xm");
        EXPECT_GT(loudness_now(), LOUD) << rate;
    }
}

TEST_F(Music, SoundOffMeansNoOutputNoModuleNoBox) {
    // "nosound" or an unusable rate cleared the flag while the settings were read.
    viewer.sound_enabled = 0;
    std::strcpy(viewer.settings.music_file, "song.xm");
    EXPECT_EQ(boxes_of([] { music_start(); }), "");
    EXPECT_FALSE(platform_audio_is_open());
    EXPECT_FALSE(platform_music_playing());
    EXPECT_EQ(music_current_name(), nullptr);
}

TEST_F(Music, OutputThatCannotOpenTurnsSoundOffWithTheBox) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::strcpy(viewer.settings.music_file, "song.xm");
    std::string boxes = boxes_of([] { music_start(); });
    EXPECT_NE(boxes.find("box: Error: Can't initialize sound!"), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find(PLAY_BOX), std::string::npos) << "the setting's module was not tried";
    EXPECT_EQ(viewer.sound_enabled, 0);
    EXPECT_FALSE(platform_audio_is_open());
    EXPECT_EQ(music_current_name(), nullptr);
}

TEST_F(Music, MissingSettingModuleStartsInSilence) {
    std::strcpy(viewer.settings.music_file, "missing.xm");
    EXPECT_EQ(boxes_of([] { music_start(); }), "");
    EXPECT_TRUE(platform_audio_is_open());
    EXPECT_EQ(music_current_name(), nullptr);
    EXPECT_EQ(loudness_now(), 0.0);
}

TEST_F(Music, ModuleBeforeTheOutputIsOpenIsRefused) {
    // The first screen's start document is laid out before music_start.
    int result = 1;
    std::string boxes = boxes_of([&] { result = music_play("song.xm"); });
    EXPECT_NE(boxes.find(PLAY_BOX), std::string::npos) << boxes;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(music_current_name(), nullptr);
}

// Every kind of target, played while "song.xm" plays.
TEST_F(Music, PlayingATargetWhileAModulePlays) {
    struct Case {
        const char* target;
        int result;
        bool box;
        bool loud;           // the module heard afterwards makes sound
        const char* name;    // music_current_name afterwards (null: none)
    };
    const Case cases[] = {
        {"song.xm", 1, false, true, "song.xm"},              // archive member, played again
        {"quiet.xm", 1, false, false, "quiet.xm"},           // replaced by another module
        {"SONG.XM", 1, false, true, "SONG.XM"},              // archive names ignore case
        {"missing.xm", 1, false, true, "song.xm"},           // no such file: nothing changes
        {"broken.xm", 0, true, false, nullptr},              // damaged: stopped, with the box
        {"notes.xml", 0, true, false, nullptr},              // ".xm" inside ".xml": tried, refused
        {"empty.xm", 0, true, false, nullptr},               // a member without bytes
        {"loose.xm", 1, false, true, "loose.xm"},            // a real file, by its name
        {"loose_broken.xm", 0, true, false, nullptr},        // a damaged real file
    };
    ASSERT_TRUE(platform_audio_open(44100));
    for (const Case& c : cases) {
        ASSERT_EQ(music_play("song.xm"), 1);
        int result = -1;
        std::string boxes = boxes_of([&] { result = music_play(c.target); });
        EXPECT_EQ(result, c.result) << c.target;
        EXPECT_EQ(boxes.find(PLAY_BOX) != std::string::npos, c.box) << c.target << ": " << boxes;
        EXPECT_EQ(loudness_now() > LOUD, c.loud) << c.target;
        if (c.name) {
            ASSERT_NE(music_current_name(), nullptr) << c.target;
            EXPECT_STREQ(music_current_name(), c.name) << c.target;
        } else {
            EXPECT_EQ(music_current_name(), nullptr) << c.target;
        }
        EXPECT_EQ(platform_music_playing(), c.name != nullptr) << c.target;
    }
}

// The dispatcher goes on with its later tests after a module that plays, and
// stops at once, reporting 0, after one that was refused. A name that is
// both a module and a program shows which: the program's step asks for the
// quit message (no such program exists here, so nothing is started).
TEST_F(Music, ARefusedModuleEndsTheLinkThereAPlayingOneGoesOn) {
    ASSERT_TRUE(platform_audio_open(44100));
    struct Case {
        const char* target;
        int result;
        bool quit;
        const char* name;
    } cases[] = {
        {"tune.xm.exe", 1, true, "tune.xm.exe"},
        {"refused.xm.exe", 0, false, nullptr},
    };
    for (const Case& c : cases) {
        platform_events_reset();
        int result = -1;
        std::string boxes = boxes_of([&] { result = open_link(c.target); });
        EXPECT_EQ(result, c.result) << c.target;
        EXPECT_EQ(boxes.find(PLAY_BOX) != std::string::npos, c.result == 0) << c.target << ": " << boxes;
        Message m;
        bool quit = false;
        while (platform_get_message(&m)) quit = quit || m.type == MsgType::Quit;
        EXPECT_EQ(quit, c.quit) << c.target;
        if (c.name) {
            ASSERT_NE(music_current_name(), nullptr) << c.target;
            EXPECT_STREQ(music_current_name(), c.name);
        } else {
            EXPECT_EQ(music_current_name(), nullptr) << c.target;
        }
    }
    platform_events_reset();
}

TEST_F(Music, MemberIsPlayedFromTheArchiveNotFromADiskFile) {
    // A real file of the same name is ignored: the archive wins.
    ASSERT_TRUE(write_file("quiet.xm", loud_module()));
    ASSERT_TRUE(platform_audio_open(44100));
    EXPECT_EQ(music_play("quiet.xm"), 1);
    EXPECT_EQ(loudness_now(), 0.0);
}

TEST_F(Music, ShutdownClosesTheOutputAndForgetsTheModule) {
    std::strcpy(viewer.settings.music_file, "song.xm");
    music_start();
    ASSERT_TRUE(platform_music_playing());
    music_shutdown();
    EXPECT_FALSE(platform_audio_is_open());
    EXPECT_FALSE(platform_music_playing());
    EXPECT_EQ(music_current_name(), nullptr);
}

// What a listener hears, captured by SDL's disk driver.
TEST_F(Music, ArchiveModuleIsHeardAndAMissingOneKeepsIt) {
    std::string capture = "music_capture.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    std::strcpy(viewer.settings.music_file, "song.xm");
    music_start();
    ASSERT_TRUE(platform_audio_is_open());
    uint64_t start = platform_audio_frames_delivered();
    ASSERT_TRUE(wait_for_frames(start, 44100));
    EXPECT_EQ(music_play("missing.xm"), 1);
    uint64_t after_missing = platform_audio_frames_delivered();
    ASSERT_TRUE(wait_for_frames(after_missing, 44100));
    std::string boxes = boxes_of([] { music_play("broken.xm"); });
    EXPECT_NE(boxes.find(PLAY_BOX), std::string::npos);
    uint64_t after_broken = platform_audio_frames_delivered();
    ASSERT_TRUE(wait_for_frames(after_broken, 8192));
    music_shutdown();

    std::vector<int16_t> samples = read_capture(capture);
    ASSERT_GE(samples.size(), size_t(after_broken + 8192) * 2);
    auto loudness = [&](uint64_t from, uint64_t frames) {
        return rms(samples.data() + from * 2, size_t(frames) * 2);
    };
    EXPECT_GT(loudness(start, 44100), LOUD);          // the setting's module sounds
    EXPECT_GT(loudness(after_missing + 2048, 44100 - 2048), LOUD);  // and plays on
    EXPECT_EQ(rms(samples.data() + samples.size() - 4096 * 2, 4096 * 2), 0.0);  // then silence
}

}  // namespace

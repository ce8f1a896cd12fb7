// The music part of the platform layer: libopenmpt behind SDL's audio output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "audio_capture.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "tiny_xm.h"

namespace {

uint32_t fake_version = 0;
uint32_t fake_library_version() { return fake_version; }

constexpr uint32_t version(uint32_t major, uint32_t minor, uint32_t patch) {
    return major << 24 | minor << 16 | patch;
}

std::vector<int16_t> render(size_t frames) {
    std::vector<int16_t> out(frames * 2, 12345);
    platform_music_render(out.data(), frames);
    return out;
}

class AudioPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        platform_audio_close();
        platform_music_library_version = nullptr;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        platform_audio_close();
        platform_music_library_version = nullptr;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
    // A file of this test's own, in the test's working folder.
    std::string temp_path(const char* suffix) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("audio_") + info->name() + suffix;
    }
};

TEST(AudioVersion, CompatibleWhenSameMajorAndNotOlder) {
    struct Case { uint32_t built, runtime; bool ok; };
    const Case cases[] = {
        {version(0, 6, 9), version(0, 6, 9), true},
        {version(0, 6, 9), version(0, 6, 0), true},    // patch level does not matter
        {version(0, 6, 9), version(0, 6, 12), true},
        {version(0, 6, 9), version(0, 7, 0), true},    // newer minor keeps the interface
        {version(0, 6, 9), version(0, 5, 99), false},  // older minor may lack calls
        {version(0, 6, 9), version(1, 6, 9), false},   // another major is another interface
        {version(1, 0, 0), version(0, 9, 0), false},
        {version(0, 6, 9), 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform_music_version_compatible(c.built, c.runtime), c.ok)
            << std::hex << c.built << " with " << c.runtime;
}

TEST_F(AudioPlatform, VersionOfTheInstalledLibraryIsAccepted) {
    EXPECT_TRUE(platform_music_version_ok());
}

TEST_F(AudioPlatform, VersionCheckAsksTheLibrary) {
    platform_music_library_version = fake_library_version;
    fake_version = platform_music_built_version() & 0xFFFF0000u;  // patch 0
    EXPECT_TRUE(platform_music_version_ok());
    fake_version = platform_music_built_version() + (1u << 24);
    EXPECT_FALSE(platform_music_version_ok());
}

TEST_F(AudioPlatform, OpensStereoAtEachRate) {
    for (int rate : {11025, 22050, 44100}) {
        ASSERT_TRUE(platform_audio_open(rate)) << rate;
        EXPECT_TRUE(platform_audio_is_open());
        EXPECT_EQ(platform_audio_rate(), rate);
        platform_audio_close();
        EXPECT_FALSE(platform_audio_is_open());
        EXPECT_EQ(platform_audio_rate(), 0);
    }
}

TEST_F(AudioPlatform, UnusableRateOrDriverFailsToOpen) {
    EXPECT_FALSE(platform_audio_open(0));
    EXPECT_FALSE(platform_audio_is_open());
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(platform_audio_open(44100));
    EXPECT_FALSE(platform_audio_is_open());
}

TEST_F(AudioPlatform, ModuleIsRefusedBeforeTheOutputIsOpen) {
    auto xm = make_tiny_xm();
    EXPECT_FALSE(platform_music_play_memory(xm.data(), xm.size()));
    EXPECT_FALSE(platform_music_playing());
}

TEST_F(AudioPlatform, ModuleFromMemoryMakesSound) {
    ASSERT_TRUE(platform_audio_open(44100));
    auto xm = make_tiny_xm();
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    EXPECT_TRUE(platform_music_playing());
    EXPECT_GT(rms(render(44100)), 1000.0);
}

// Silenced, the output is zeros and the module waits; let out again it
// sounds, and a module started while silenced stays silent.
TEST_F(AudioPlatform, MutedOutputIsSilentUntilLetOut) {
    ASSERT_TRUE(platform_audio_open(44100));
    auto xm = make_tiny_xm();
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    platform_music_set_muted(true);
    EXPECT_TRUE(platform_music_muted());
    EXPECT_EQ(rms(render(44100)), 0.0);
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    EXPECT_EQ(rms(render(44100)), 0.0);
    platform_music_set_muted(false);
    EXPECT_FALSE(platform_music_muted());
    EXPECT_GT(rms(render(44100)), 1000.0);
}

TEST_F(AudioPlatform, ModuleLoopsForever) {
    // The tiny song lasts 16 rows at 125 BPM, speed 6: under two seconds.
    // Ten seconds later its note still sounds.
    ASSERT_TRUE(platform_audio_open(22050));
    auto xm = make_tiny_xm();
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    render(22050 * 10);
    EXPECT_GT(rms(render(22050)), 1000.0);
}

TEST_F(AudioPlatform, SilentModuleAndNoModuleRenderSilence) {
    ASSERT_TRUE(platform_audio_open(44100));
    EXPECT_EQ(rms(render(4410)), 0.0);  // nothing loaded: zeros, not garbage
    TinyXmOptions quiet;
    quiet.notes = false;
    auto xm = make_tiny_xm(quiet);
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    EXPECT_EQ(rms(render(44100)), 0.0);
}

TEST_F(AudioPlatform, StopSilencesAndReleases) {
    ASSERT_TRUE(platform_audio_open(44100));
    auto xm = make_tiny_xm();
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    platform_music_stop();
    EXPECT_FALSE(platform_music_playing());
    EXPECT_EQ(rms(render(4410)), 0.0);
}

TEST_F(AudioPlatform, RefusedDataStopsThePlayingModule) {
    ASSERT_TRUE(platform_audio_open(44100));
    auto good = make_tiny_xm();
    auto truncated = good;
    truncated.resize(40);  // the module header breaks off
    auto bad_magic = good;
    bad_magic[0] = 'X';
    const std::string xml = "<?xml version=\"1.0\"?>\n<music><module>song.xm</module></music>\n";
    const std::vector<std::vector<unsigned char>> refused = {
        truncated, bad_magic, std::vector<unsigned char>(xml.begin(), xml.end()),
        std::vector<unsigned char>(2000, 0)};
    for (size_t i = 0; i < refused.size(); ++i) {
        ASSERT_TRUE(platform_music_play_memory(good.data(), good.size()));
        EXPECT_FALSE(platform_music_play_memory(refused[i].data(), refused[i].size())) << i;
        EXPECT_FALSE(platform_music_playing()) << i;
        EXPECT_EQ(rms(render(4410)), 0.0) << i;
    }
    EXPECT_FALSE(platform_music_play_memory(nullptr, 0));
    EXPECT_FALSE(platform_music_play_memory(good.data(), 0));
}

TEST_F(AudioPlatform, ModuleFromFileByName) {
    ASSERT_TRUE(platform_audio_open(44100));
    std::string path = temp_path(".xm");
    ASSERT_TRUE(write_file(path, make_tiny_xm()));
    ASSERT_TRUE(platform_music_play_file(path.c_str()));
    EXPECT_GT(rms(render(44100)), 1000.0);
    // A file that is not there is refused (the caller checks existence first).
    EXPECT_FALSE(platform_music_play_file("no-such-module.xm"));
    EXPECT_FALSE(platform_music_playing());
    EXPECT_FALSE(platform_music_play_file(nullptr));
    std::remove(path.c_str());
}

TEST_F(AudioPlatform, NextModuleReplacesThePrevious) {
    ASSERT_TRUE(platform_audio_open(44100));
    auto loud = make_tiny_xm();
    TinyXmOptions quiet_options;
    quiet_options.notes = false;
    auto quiet = make_tiny_xm(quiet_options);
    ASSERT_TRUE(platform_music_play_memory(loud.data(), loud.size()));
    ASSERT_TRUE(platform_music_play_memory(quiet.data(), quiet.size()));
    EXPECT_EQ(rms(render(44100)), 0.0);
    ASSERT_TRUE(platform_music_play_memory(loud.data(), loud.size()));
    EXPECT_GT(rms(render(44100)), 1000.0);
}

TEST_F(AudioPlatform, ModuleCopiesItsBytes) {
    // The archive's bytes are only borrowed while loading.
    ASSERT_TRUE(platform_audio_open(44100));
    auto xm = make_tiny_xm();
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    std::fill(xm.begin(), xm.end(), 0xCC);
    xm.clear();
    xm.shrink_to_fit();
    EXPECT_GT(rms(render(44100)), 1000.0);
}

// The output captured by SDL's disk driver: what a listener would hear.
TEST_F(AudioPlatform, CapturedOutputIsTheModuleInStereo) {
    std::string capture = temp_path(".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);  // no need to wait in real time
    ASSERT_TRUE(platform_audio_open(44100));
    auto xm = make_tiny_xm();
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    uint64_t start = platform_audio_frames_delivered();
    ASSERT_TRUE(wait_for_frames(start, 44100));
    platform_music_stop();
    uint64_t stopped = platform_audio_frames_delivered();
    ASSERT_TRUE(wait_for_frames(stopped, 4096));
    platform_audio_close();

    std::vector<int16_t> samples = read_capture(capture);
    ASSERT_GE(samples.size(), size_t(stopped + 4096) * 2);
    // One second of music right after the start.
    std::vector<int16_t> music(samples.begin() + long(start) * 2,
                               samples.begin() + long(start + 44100) * 2);
    EXPECT_GT(rms(music), 1000.0);
    // A centred instrument: left and right carry the same signal.
    int largest_difference = 0;
    for (size_t i = 0; i + 1 < music.size(); i += 2)
        largest_difference = std::max(largest_difference, std::abs(music[i] - music[i + 1]));
    EXPECT_LE(largest_difference, 2);
    // The last buffer was rendered after the stop: silence.
    EXPECT_EQ(rms(samples.data() + samples.size() - 1024 * 2, 1024 * 2), 0.0);
    std::remove(capture.c_str());
}

// At the end of the run the output falls silent at once: the callback is
// never called again and nothing more reaches the output, as after closing,
// while the output stays open for the end of the process.
TEST_F(AudioPlatform, SilencingForExitPausesTheOutputAtOnce) {
    std::string capture = temp_path(".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_TRUE(platform_audio_open(44100));
    auto xm = make_tiny_xm();
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    uint64_t start = platform_audio_frames_delivered();
    ASSERT_TRUE(wait_for_frames(start, 44100));

    platform_audio_silence_for_exit();
    uint64_t silenced = platform_audio_frames_delivered();
    EXPECT_FALSE(platform_music_playing());
    EXPECT_TRUE(platform_audio_is_open()) << "left open for the end of the process";
    // Without a delay the disk driver would write tens of buffers a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(platform_audio_frames_delivered(), silenced) << "the callback ran after the pause";
    platform_audio_close();  // a later close still closes
    EXPECT_FALSE(platform_audio_is_open());

    std::vector<int16_t> samples = read_capture(capture);
    ASSERT_GE(samples.size(), size_t(silenced) * 2);
    // Closing lets the thread go on to its end; what it writes on the way is
    // silence (how many buffers depends on how soon it is scheduled).
    EXPECT_GT(rms(samples.data() + (silenced - 4096) * 2, 4096 * 2), 1000.0);  // music up to the pause
    if (samples.size() > size_t(silenced) * 2) {
        EXPECT_EQ(rms(samples.data() + silenced * 2, samples.size() - silenced * 2), 0.0);
    }
    std::remove(capture.c_str());
}

TEST_F(AudioPlatform, OutputSilencedForExitCanBeOpenedAgain) {
    ASSERT_TRUE(platform_audio_open(22050));
    auto xm = make_tiny_xm();
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    platform_audio_silence_for_exit();
    ASSERT_TRUE(platform_audio_open(44100));
    EXPECT_EQ(platform_audio_rate(), 44100);
    ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
    uint64_t start = platform_audio_frames_delivered();
    EXPECT_TRUE(wait_for_frames(start, 2048)) << "the new output calls back";
    // Without an output nothing is left open.
    platform_audio_close();
    platform_audio_silence_for_exit();
    EXPECT_FALSE(platform_audio_is_open());
    EXPECT_FALSE(platform_music_playing());
}

TEST_F(AudioPlatform, SwappingWhileTheCallbackRunsIsSafe) {
    // The disk driver without delay calls back as fast as it can; every swap
    // must land between two callbacks (the sanitizers see any overlap).
    std::string capture = temp_path(".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_TRUE(platform_audio_open(11025));
    auto a = make_tiny_xm();
    TinyXmOptions wide;
    wide.channels = 8;
    auto b = make_tiny_xm(wide);
    for (int i = 0; i < 100; ++i) {
        const auto& xm = i % 2 ? b : a;
        ASSERT_TRUE(platform_music_play_memory(xm.data(), xm.size()));
        if (i % 10 == 5) platform_music_stop();
    }
    EXPECT_TRUE(platform_music_playing());
    uint64_t now = platform_audio_frames_delivered();
    EXPECT_TRUE(wait_for_frames(now, 1024));
    platform_audio_close();
    EXPECT_FALSE(platform_music_playing());
    std::remove(capture.c_str());
}

}  // namespace

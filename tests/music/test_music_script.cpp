// The music heard by a reader, end to end: the viewer runs in script mode on a
// small magazine (the demo magazine's screens and fonts, with a start page of
// module links and modules made by the test), and SDL's disk driver captures
// what it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio_capture.h"
#include "tiny_archive.h"
#include "tiny_xm.h"
#include "tests/shell/test_util.h"

namespace {

constexpr double LOUD = 1000.0;
constexpr int RATE = 44100;
const char* const PLAY_BOX = "box: Error: Can't play music!";

const std::string members_dir = std::string(ZANTO_BINARY_DIR) + "/magazine/members";
const std::string viewer = std::string(ZANTO_BINARY_DIR) + "/zanto";

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<unsigned char> file_bytes(const std::string& path) {
    std::string text;
    read_file(path, &text);
    return bytes_of(text);
}

// The start page: one link per module target, one per line.
std::string start_page(const std::string& immediate) {
    std::string page = "<TITLE NAME=\"Music test\">\n<FONT NAME=font1.bmp>\n";
    if (!immediate.empty()) page += "<IMMLINK NAME=" + immediate + ">\n";
    for (const char* target : {"tiny.xm", "quiet.xm", "missing.xm", "broken.xm", "notes.xml", "wieczor.xm"})
        page += std::string("<LINK NAME=") + target + ">" + target + "</LINK><P>\n";
    return page;
}

struct ViewerRun {
    RunResult result;
    std::vector<int16_t> capture;  // 16-bit stereo at RATE
    bool captured = false;         // the audio output was opened at all
    std::map<std::string, std::string> state;  // fields of the last state line
    std::vector<std::string> link_lines;
};

class MusicScript : public ::testing::Test {
protected:
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();

    void SetUp() override {
        ASSERT_TRUE(file_exists(viewer)) << viewer;
        std::filesystem::create_directories(dir + "/config");
        make_magazine("");
        set_settings("tiny.xm", "44100");
    }

    // The demo magazine (screens, fonts, pictures, documents and its own
    // modules) with our start page and modules. `immediate`: a target the start page opens at once.
    void make_magazine(const std::string& immediate) {
        std::vector<ArchiveMember> members;
        for (const auto& entry : std::filesystem::directory_iterator(members_dir)) {
            std::string name = entry.path().filename().string();
            if (name != "index.hdp") members.push_back({name, file_bytes(entry.path().string())});
        }
        members.push_back({"index.hdp", bytes_of(start_page(immediate))});
        members.push_back({"tiny.xm", make_tiny_xm()});
        TinyXmOptions quiet;
        quiet.notes = false;
        members.push_back({"quiet.xm", make_tiny_xm(quiet)});
        auto broken = make_tiny_xm();
        broken.resize(50);
        members.push_back({"broken.xm", broken});
        members.push_back({"notes.xml", bytes_of("<?xml version=\"1.0\"?>\n<notes><note>A</note></notes>\n")});
        ASSERT_TRUE(write_archive(dir + "/zanto.res", members));
    }

    void set_settings(const std::string& music, const std::string& samplerate) {
        write_file(dir + "/config/settings.ini",
                   "[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nmusic=" + music +
                       "\nfullscreen=0\nsamplerate=" + samplerate + "\n");
    }

    ViewerRun run(const std::string& script, const std::string& mode = "nocover") {
        ViewerRun r;
        const std::string capture = dir + "/capture.raw";
        std::remove(capture.c_str());
        write_file(dir + "/script.txt", script);
        r.result = run_program(viewer, {"--script", dir + "/script.txt", mode}, dir,
                               {"ZANTO_CONFIG_DIR=" + dir + "/config", "SDL_VIDEODRIVER=dummy",
                                "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture});
        r.captured = file_exists(capture);
        r.capture = read_capture(capture);
        std::istringstream lines(r.result.out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("state ", 0) == 0) {
                r.state.clear();
                std::istringstream fields(line.substr(6));
                std::string field;
                while (fields >> field) {
                    size_t eq = field.find('=');
                    if (eq != std::string::npos) r.state[field.substr(0, eq)] = field.substr(eq + 1);
                }
            } else if (line.rfind("link ", 0) == 0) {
                r.link_lines.push_back(line);
            }
        }
        return r;
    }

    // "click X Y" on the middle of the start page's link to `target`.
    std::string click(const std::string& target) {
        if (links.empty()) {
            ViewerRun r = run("links\n");
            for (const std::string& line : r.link_lines) {
                std::istringstream in(line);
                std::string word, name;
                int index, left, top, right, bottom, selected, stay;
                in >> word >> index >> left >> top >> right >> bottom >> selected >> stay >> name;
                links[name] = {(left + right) / 2, (top + bottom) / 2};
            }
        }
        auto found = links.find(target);
        EXPECT_NE(found, links.end()) << "no link to " << target;
        if (found == links.end()) return "";
        return "click " + std::to_string(found->second.first) + " " +
               std::to_string(found->second.second) + "\n";
    }

    std::map<std::string, std::pair<int, int>> links;
};

double tail_loudness(const ViewerRun& r, int frames) {
    if (r.capture.size() < size_t(frames) * 2) return -1;
    return rms(r.capture.data() + r.capture.size() - size_t(frames) * 2, size_t(frames) * 2);
}

// The longest run of silent frames after the first sound.
int longest_silence_after_sound(const ViewerRun& r) {
    size_t frames = r.capture.size() / 2, i = 0;
    while (i < frames && r.capture[2 * i] == 0 && r.capture[2 * i + 1] == 0) ++i;
    int longest = 0, current = 0;
    for (; i < frames; ++i) {
        bool silent = r.capture[2 * i] == 0 && r.capture[2 * i + 1] == 0;
        current = silent ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

// A square wave crosses zero but never stays there: 64 silent frames in a row
// (1.5 ms) only happen when no note sounds.
bool any_sound_after(const ViewerRun& r, int silent_frames) { return longest_silence_after_sound(r) < silent_frames; }

TEST_F(MusicScript, SettingModuleFromTheArchiveIsHeard) {
    ViewerRun r = run("wait 1000\nstate\n");
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(r.state["sound"], "1");
    EXPECT_EQ(r.state["music"], "tiny.xm");
    EXPECT_EQ(r.result.err.find("box:"), std::string::npos) << r.result.err;
    ASSERT_TRUE(r.captured);
    EXPECT_GE(r.capture.size(), size_t(RATE / 2) * 2) << "a second of real time passed";
    EXPECT_GT(tail_loudness(r, RATE / 4), LOUD);
}

TEST_F(MusicScript, DemoMagazineModuleIsHeard) {
    set_settings("wieczor.xm", "22050");
    ViewerRun r = run("wait 1000\nstate\n");
    EXPECT_EQ(r.state["music"], "wieczor.xm");
    ASSERT_TRUE(r.captured);
    EXPECT_GT(rms(r.capture), 100.0);
    EXPECT_EQ(r.result.err.find("box:"), std::string::npos) << r.result.err;
}

TEST_F(MusicScript, NoSoundOrUnusableRateNeverOpensTheOutput) {
    for (const char* rate : {"nosound", "12345", ""}) {
        set_settings("tiny.xm", rate);
        ViewerRun r = run(click("tiny.xm") + "wait 300\nstate\n");
        EXPECT_EQ(r.state["sound"], "0") << rate;
        EXPECT_EQ(r.state["music"], "-") << rate;
        EXPECT_FALSE(r.captured) << rate;
        EXPECT_EQ(r.result.err.find("box:"), std::string::npos) << rate << ": " << r.result.err;
    }
}

TEST_F(MusicScript, LinksSwitchModules) {
    ViewerRun r = run("wait 400\n" + click("quiet.xm") + "wait 600\nstate\n");
    EXPECT_EQ(r.state["music"], "quiet.xm");
    EXPECT_LT(tail_loudness(r, 2048), 1.0);
    EXPECT_GE(longest_silence_after_sound(r), RATE / 4);  // the quiet module was heard

    ViewerRun back = run("wait 300\n" + click("quiet.xm") + "wait 400\n" + click("tiny.xm") + "wait 500\nstate\n");
    EXPECT_EQ(back.state["music"], "tiny.xm");
    EXPECT_GT(tail_loudness(back, RATE / 8), LOUD);
    EXPECT_EQ(back.result.err.find("box:"), std::string::npos) << back.result.err;
}

TEST_F(MusicScript, MissingModuleKeepsTheCurrentOne) {
    ViewerRun r = run("wait 300\n" + click("missing.xm") + "wait 700\nstate\n");
    EXPECT_EQ(r.state["music"], "tiny.xm");
    EXPECT_EQ(r.result.err.find("box:"), std::string::npos) << r.result.err;
    EXPECT_TRUE(any_sound_after(r, 64)) << "the music never paused";
    EXPECT_GT(tail_loudness(r, RATE / 4), LOUD);
}

TEST_F(MusicScript, RefusedTargetsStopTheMusicWithTheBox) {
    // A damaged module, and a ".xml" file that a ".xm" link test also matches.
    for (const char* target : {"broken.xm", "notes.xml"}) {
        ViewerRun r = run("wait 300\n" + click(target) + "wait 500\nstate\n");
        EXPECT_NE(r.result.err.find(PLAY_BOX), std::string::npos) << target << ": " << r.result.err;
        EXPECT_EQ(r.state["music"], "-") << target;
        EXPECT_EQ(r.state["sound"], "1") << target;
        EXPECT_EQ(tail_loudness(r, 2048), 0.0) << target;
        EXPECT_GT(rms(r.capture), 100.0) << target << ": the setting's module played before";
    }
}

TEST_F(MusicScript, ModuleLinkOfTheFirstStartPageComesBeforeTheOutput) {
    // The start page is laid out before the output is opened: its module link
    // is refused with the box, and the setting's module then starts as usual.
    make_magazine("tiny.xm");
    set_settings("quiet.xm", "44100");
    ViewerRun r = run("wait 300\nstate\n");
    EXPECT_NE(r.result.err.find(PLAY_BOX), std::string::npos) << r.result.err;
    EXPECT_EQ(r.state["music"], "quiet.xm");
}

TEST_F(MusicScript, DemoMusicPageSwitchesModules) {
    // The demo magazine as the build packed it: its music starts with the
    // program, and the music page (key M) switches to each of its tunes.
    std::string demo = std::string(ZANTO_BINARY_DIR) + "/magazine/zanto.res";
    ASSERT_TRUE(file_exists(demo));
    std::filesystem::copy_file(demo, dir + "/zanto.res", std::filesystem::copy_options::overwrite_existing);
    set_settings("wieczor.xm", "44100");
    ViewerRun page = run("key M\nlinks\nstate\n");
    EXPECT_EQ(page.state["doc"], "music.zml");
    EXPECT_EQ(page.state["music"], "wieczor.xm");
    for (const char* tune : {"liczby.xm", "snieg.xm", "wieczor.xm"}) {
        std::string script = "key M\n";
        for (const std::string& line : page.link_lines) {
            std::istringstream in(line);
            std::string word, name;
            int index, left, top, right, bottom, selected, stay;
            in >> word >> index >> left >> top >> right >> bottom >> selected >> stay >> name;
            if (name == tune) {
                script += "click " + std::to_string((left + right) / 2) + " " +
                          std::to_string((top + bottom) / 2) + "\n";
                break;
            }
        }
        ASSERT_NE(script, "key M\n") << "the music page has no link to " << tune;
        ViewerRun r = run(script + "wait 500\nstate\n");
        EXPECT_EQ(r.state["music"], tune);
        EXPECT_GT(tail_loudness(r, RATE / 4), 100.0) << tune;
        EXPECT_EQ(r.result.err.find("box:"), std::string::npos) << r.result.err;
    }
}

TEST_F(MusicScript, SetupModeNeverTouchesTheOutput) {
    ViewerRun r = run("wait 300\nstate\n", "setup");
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(r.state["sound"], "0");
    EXPECT_EQ(r.state["music"], "-");
    EXPECT_FALSE(r.captured);
    EXPECT_EQ(r.result.err.find("box:"), std::string::npos) << r.result.err;
}

}  // namespace

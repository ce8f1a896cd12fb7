// The demo magazine end to end: the viewer of the build runs the tour of
// scripts/demo in script mode over build/magazine/zanto.res, with settings
// of its own, and goes from the cover to the panel, into an article and
// through the search dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a missing
// output shows up as an empty message rather than an exception.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares the first 8 bytes with the PNG signature. A missing or shorter file compares unequal,
// so a shot that was never written fails.
bool is_png(const fs::path& path) { return read_file(path).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

TEST(DemoTour, CoverPanelArticleAndSearch) {
    fs::path build = ZANTO_BINARY_DIR;
    fs::path dir = fs::absolute("tour");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A link rather than a copy keeps the tour on the resource file the build has just made.
    fs::create_symlink(build / "magazine" / "zanto.res", dir / "zanto.res");
    std::ofstream(dir / "settings.ini") << "[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nmusic=wieczor.xm\n"
                                           "fullscreen=0\nsamplerate=nosound\n";
    // Each `state` command prints one line starting with "state ". The three here, at cover, panel
    // and article, are matched in order at 677–681.
    std::ofstream(dir / "tour.txt") << "tick 40\n"
                                       "shot 1-cover.png\n"
                                       "state\n"
                                       "tick 200\n"
                                       "shot 2-panel.png\n"
                                       "state\n"
                                       "key Enter\n"
                                       "shot 3-article.png\n"
                                       "state\n"
                                       "key F7\n"
                                       "dialog click 104\n"
                                       "dialog focus 101\n"
                                       "text plasma\n"
                                       "dialog click 1\n"
                                       "dialog list\n"
                                       "shot 4-search.png\n"
                                       "dialog click 2\n";
    // The `cd` makes tour.txt and the shot names resolve inside the folder. The dummy SDL drivers
    // let the viewer run with no display or sound device.
    std::string command = "cd '" + dir.string() + "' && ZANTO_CONFIG_DIR='" + dir.string() +
                          "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + (build / "zanto").string() +
                          "' --script tour.txt > out.txt 2> err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir / "err.txt");
    std::string out = read_file(dir / "out.txt");
    std::string err = read_file(dir / "err.txt");
    EXPECT_EQ(err.find("box:"), std::string::npos) << err;

    // `rfind(..., 0) == 0` is a prefix test, keeping only the state lines.
    std::istringstream lines(out);
    std::vector<std::string> states;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("state ", 0) == 0) states.push_back(line);
    ASSERT_EQ(states.size(), 3u) << out;
    EXPECT_NE(states[0].find(" coveractive=1"), std::string::npos) << states[0];
    EXPECT_NE(states[1].find("doc=index.hdp"), std::string::npos) << states[1];
    EXPECT_NE(states[1].find(" coveractive=0"), std::string::npos) << states[1];
    EXPECT_NE(states[2].find("doc=plazma.zml"), std::string::npos) << states[2];
    // The title comes from `dialog list` after the search for "plasma".
    EXPECT_NE(out.find("Plasma by numbers"), std::string::npos) << "the search lists the article\n" << out;
    for (const char* shot : {"1-cover.png", "2-panel.png", "3-article.png", "4-search.png"})
        EXPECT_TRUE(is_png(dir / shot)) << shot;
}

}  // namespace

// A new author's path, end to end with the programs of the build:
// `zanto-pack new` writes an issue, `create` packs it, `check` finds nothing
// to report, and the viewer in script mode shows its cover, its panel and
// its article and follows the article's link.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/magazine/author_tools.h"

namespace fs = std::filesystem;

namespace {

// The value of `key=` in a `state` line.
std::string field(const std::string& state, const std::string& key) {
    size_t at = state.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return state.substr(at, state.find(' ', at) - at);
}

struct Language {
    const char* option;
    const char* article_title;  // in code page 1250, as the document holds it
};

class NewIssue : public ::testing::TestWithParam<Language> {};

TEST_P(NewIssue, PacksChecksCleanAndShowsInTheViewer) {
    const Language& lang = GetParam();
    fs::path dir = fs::absolute(std::string("new-") + lang.option);
    fs::remove_all(dir);
    RunResult made = run_program("zanto-pack", {"new", dir.string(), "--language", lang.option});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("build.sh"), std::string::npos) << "new says how to pack: " << made.out;
    EXPECT_TRUE(fs::exists(dir / "README.txt"));
    std::string article = read_file(dir / "issue" / "artykul.zml");
    EXPECT_NE(article.find(lang.article_title), std::string::npos) << article;
    EXPECT_NE(article.find("<IMG NAME=obrazek.jpg"), std::string::npos);
    EXPECT_NE(article.find("<LINK NAME=help.zml>"), std::string::npos);

    // The one command that packs it, as the author runs it.
    RunResult built = run_shell("cd '" + dir.string() + "' && ./build.sh");
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_NE(built.out.find("zanto.res: 0 errors, 0 warnings"), std::string::npos) << built.out << built.err;

    std::ofstream(dir / "settings.ini") << "[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nmusic=melodia.xm\n"
                                           "fullscreen=0\nsamplerate=nosound\n";
    std::ofstream(dir / "walk.txt") << "tick 40\nshot 1-cover.png\nstate\n"
                                       "tick 200\nshot 2-panel.png\nstate\n"
                                       "key Enter\nshot 3-article.png\nstate\nlinks\n";
    RunResult walk = run_viewer(dir, "walk.txt");
    ASSERT_EQ(walk.status, 0) << walk.err;
    EXPECT_EQ(walk.err.find("box:"), std::string::npos) << walk.err;
    std::vector<std::string> states = lines_starting(walk.out, "state ");
    ASSERT_EQ(states.size(), 3u) << walk.out;
    EXPECT_EQ(field(states[0], "coveractive"), "1") << states[0];
    EXPECT_EQ(field(states[0], "doc"), "okladka.zml") << states[0];
    EXPECT_EQ(field(states[1], "doc"), "index.hdp") << states[1];
    EXPECT_EQ(field(states[1], "coveractive"), "0") << states[1];
    EXPECT_EQ(field(states[2], "doc"), "artykul.zml") << states[2];
    EXPECT_NE(field(states[2], "links"), "0") << states[2];

    // The shots: the cover is the cover's picture, and the article's
    // screen is not the cover's.
    Shot cover = load_shot(dir / "1-cover.png"), article_shot = load_shot(dir / "3-article.png");
    ASSERT_EQ(cover.width, 800);
    ASSERT_EQ(article_shot.width, 800);
    EXPECT_NE(cover.rgb, article_shot.rgb);

    // Follow the article's first link (to the help page) with a click in
    // the middle of its area.
    std::vector<std::string> links = lines_starting(walk.out, "link ");
    ASSERT_FALSE(links.empty()) << walk.out;
    int index = 0, left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(links[0].c_str(), "link %d %d %d %d %d", &index, &left, &top, &right, &bottom), 5);
    EXPECT_NE(links[0].find("help.zml"), std::string::npos) << links[0];
    std::ofstream(dir / "follow.txt") << "key Escape\ntick 200\nkey Enter\nclick " << (left + right) / 2 << " "
                                      << (top + bottom) / 2 << "\nstate\n";
    RunResult follow = run_viewer(dir, "follow.txt");
    ASSERT_EQ(follow.status, 0) << follow.err;
    states = lines_starting(follow.out, "state ");
    ASSERT_EQ(states.size(), 1u) << follow.out;
    EXPECT_EQ(field(states[0], "doc"), "help.zml") << states[0];
    EXPECT_EQ(field(states[0], "depth"), "3") << states[0];
}

INSTANTIATE_TEST_SUITE_P(Languages, NewIssue,
                         ::testing::Values(Language{"en", "The first article"},
                                           Language{"pl", "Pierwszy artyku\xB3"}),
                         [](const auto& info) { return std::string(info.param.option); });

// A title of one's own reaches the contents, and the cover picture changes.
TEST(NewIssueTitle, ReachesTheContentsAndTheCover) {
    fs::path a = fs::absolute("title-a"), b = fs::absolute("title-b");
    fs::remove_all(a);
    fs::remove_all(b);
    ASSERT_EQ(run_program("zanto-pack", {"new", a.string(), "--title", "Evening Post"}).status, 0);
    ASSERT_EQ(run_program("zanto-pack", {"new", b.string(), "--title", "Morning Star"}).status, 0);
    EXPECT_NE(read_file(a / "issue" / "index.hdp").find("Evening Post"), std::string::npos);
    EXPECT_NE(read_file(a / "issue" / "okladka.jpg"), read_file(b / "issue" / "okladka.jpg"));
    EXPECT_EQ(read_file(a / "issue" / "obrazek.jpg"), read_file(b / "issue" / "obrazek.jpg"));
}

// new writes nothing where the author already has something, and says why.
TEST(NewIssueRefuses, AFolderThatIsNotEmptyOrABadOption) {
    fs::path dir = fs::absolute("occupied");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "notes.txt") << "mine";
    RunResult r = run_program("zanto-pack", {"new", dir.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not empty"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(dir / "issue"));

    std::ofstream("a-file") << "mine";
    r = run_program("zanto-pack", {"new", "a-file"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file("a-file"), "mine");

    struct Case {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"new"}, "needs a folder"},
        {{"new", "x-lang", "--language", "de"}, "en or pl"},
        {{"new", "x-title", "--title", "a <b>"}, "title"},
        {{"new", "x-title2", "--title", "\xE2\x98\x83"}, "1250"},
        {{"new", "x-opt", "--colour", "red"}, "unknown option"},
    };
    for (const Case& c : cases) {
        RunResult u = run_program("zanto-pack", c.args);
        EXPECT_EQ(u.status, 2) << c.said;
        EXPECT_NE(u.err.find(c.said), std::string::npos) << u.err;
        if (c.args.size() > 1) {
            EXPECT_FALSE(fs::exists(c.args[1])) << c.args[1];
        }
    }
}

// The fonts, pictures and tune come from the tools beside zanto-pack; a
// zanto-pack without them says so and leaves nothing behind.
TEST(NewIssueRefuses, WithoutItsSiblingTools) {
    fs::path alone = fs::absolute("pack-alone");
    fs::remove_all(alone);
    fs::create_directories(alone);
    fs::copy_file(fs::path(ZANTO_BINARY_DIR) / "zanto-pack", alone / "zanto-pack");
    RunResult r = run_shell("'" + (alone / "zanto-pack").string() + "' new '" + (alone / "issue-dir").string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zanto-font is not beside zanto-pack"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(alone / "issue-dir"));
}

// A tool that fails half way (here: no fonts where it looks) ends new with
// the command that failed, and what new wrote goes again.
TEST(NewIssueRefuses, AFailingToolLeavesNothing) {
    fs::path dir = fs::absolute("no-fonts");
    fs::remove_all(dir);
    RunResult r = run_shell("ZANTO_FONT_DIR=/no/such/folder '" + std::string(ZANTO_BINARY_DIR) + "/zanto-pack' new '" +
                            dir.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("failed; nothing kept"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir));
}

}  // namespace

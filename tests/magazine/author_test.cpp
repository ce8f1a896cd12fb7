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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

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

// An author's own words and picture: the article rewritten in UTF-8 with
// Polish letters (as any editor writes it) and a PNG of one's own brought in
// with import. create converts the article, check finds nothing, and the
// viewer shows exactly what it shows for the same article written in code
// page 1250; packed with --keep-bytes the letters come out as other glyphs,
// and check warns. The imported picture shows its own colour.
TEST(NewIssueAuthor, WritesInUtf8AndBringsAPictureOfHisOwn) {
    fs::path dir = fs::absolute("author-utf8");
    fs::remove_all(dir);
    ASSERT_EQ(run_program("zanto-pack", {"new", dir.string(), "--language", "pl"}).status, 0);
    const fs::path article = dir / "issue" / "artykul.zml";

    // The picture: 40 x 30 of one colour, written as a PNG.
    {
        std::vector<unsigned char> rgb;
        for (int i = 0; i < 40 * 30; ++i) rgb.insert(rgb.end(), {0xC0, 0x30, 0x20});
        ASSERT_TRUE(stbi_write_png((dir / "mine.png").c_str(), 40, 30, 3, rgb.data(), 40 * 3));
    }
    RunResult imported = run_program("zanto-picture", {"import", (dir / "mine.png").string(),
                                                       (dir / "issue" / "wlasny.bmp").string()});
    ASSERT_EQ(imported.status, 0) << imported.err;

    // The article in code page 1250 as `new` wrote it, and in UTF-8 through
    // zanto-recode, each with the same sentence and picture put in.
    const std::string phrase_1250 = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1";
    const std::string phrase_utf8 = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
    const std::string original = read_file(article);
    RunResult recoded = run_program("zanto-recode", {"1250", "utf8", article.string(), (dir / "a8.zml").string()});
    ASSERT_EQ(recoded.status, 0) << recoded.err;
    auto with_phrase = [](std::string text, const std::string& phrase) {
        size_t at = text.find("<IMG NAME=obrazek.jpg");
        EXPECT_NE(at, std::string::npos) << text;
        return text.insert(at, "<P>" + phrase + " <IMG NAME=wlasny.bmp>\n");
    };
    const std::string in_1250 = with_phrase(original, phrase_1250);
    const std::string in_utf8 = with_phrase(read_file(dir / "a8.zml"), phrase_utf8);
    fs::remove(dir / "a8.zml");
    fs::remove(dir / "mine.png");
    std::ofstream(dir / "settings.ini") << "[SOFTWARE\\Zanto]\npanel=panel.sdl\ncover=cover.sdl\nmusic=melodia.xm\n"
                                           "fullscreen=0\nsamplerate=nosound\n";
    std::ofstream(dir / "walk.txt") << "tick 240\nkey Enter\nshot article.png\nstate\n";

    // Packs the article as given (with `create_options`), checks, and shows it.
    auto show = [&](const std::string& text, const std::string& create_options, std::string* check_out) {
        std::ofstream(article, std::ios::binary) << text;
        RunResult packed = run_shell("cd '" + dir.string() + "' && " + ZANTO_BINARY_DIR + "/zanto-pack create " +
                                     create_options + " zanto.res issue");
        EXPECT_EQ(packed.status, 0) << packed.err;
        RunResult checked = run_shell("cd '" + dir.string() + "' && " + ZANTO_BINARY_DIR + "/zanto-pack check zanto.res");
        *check_out = packed.out + checked.out + checked.err;
        RunResult walk = run_viewer(dir, "walk.txt");
        EXPECT_EQ(walk.status, 0) << walk.err;
        EXPECT_NE(walk.out.find("doc=artykul.zml"), std::string::npos) << walk.out;
        return load_shot(dir / "article.png");
    };
    std::string said_utf8, said_1250, said_kept;
    Shot from_utf8 = show(in_utf8, "", &said_utf8);
    Shot from_1250 = show(in_1250, "", &said_1250);
    Shot kept = show(in_utf8, "--keep-bytes", &said_kept);

    EXPECT_NE(said_utf8.find("artykul.zml: converted from UTF-8 to code page 1250"), std::string::npos) << said_utf8;
    EXPECT_NE(said_utf8.find("0 errors, 0 warnings"), std::string::npos) << said_utf8;
    EXPECT_NE(said_1250.find("0 errors, 0 warnings"), std::string::npos) << said_1250;
    EXPECT_EQ(said_1250.find("converted"), std::string::npos) << said_1250;
    EXPECT_NE(said_kept.find("looks like UTF-8"), std::string::npos) << said_kept;

    ASSERT_EQ(from_utf8.width, 800);
    EXPECT_TRUE(from_utf8.rgb == from_1250.rgb) << "the converted article must show as the one written in 1250";
    EXPECT_FALSE(kept.rgb == from_1250.rgb) << "UTF-8 bytes kept as they are show other glyphs";

    // The imported picture, drawn with its own colour.
    size_t own = 0;
    for (size_t i = 0; i + 2 < from_utf8.rgb.size(); i += 3)
        own += from_utf8.rgb[i] == 0xC0 && from_utf8.rgb[i + 1] == 0x30 && from_utf8.rgb[i + 2] == 0x20;
    EXPECT_EQ(own, 40u * 30u);
}

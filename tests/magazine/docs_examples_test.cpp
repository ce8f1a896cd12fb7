// Every example of docs/magazine.md (the fenced blocks tagged sdl, zml or
// hdp) is packed into the issue that `zanto-pack new` makes, under the name
// example.sdl, example.zml or example.hdp, and `zanto-pack check` must find
// nothing to report. So the authors' guide cannot drift from the program: a
// failure names the example's line in the guide.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/magazine/author_tools.h"

namespace fs = std::filesystem;

namespace {

struct Example {
    int line = 0;      // of the opening fence in docs/magazine.md
    std::string kind;  // sdl, zml or hdp
    std::string text;
};

std::vector<Example> examples_of(const std::string& markdown) {
    std::vector<Example> found;
    std::istringstream in(markdown);
    std::string line;
    int number = 0;
    Example* open = nullptr;
    while (std::getline(in, line)) {
        number++;
        if (open) {
            if (line == "```") open = nullptr;
            else open->text += line + "\n";
        } else if (line == "```sdl" || line == "```zml" || line == "```hdp") {
            found.push_back({number, line.substr(3), ""});
            open = &found.back();
        }
    }
    return found;
}

// What every document of the new issue starts with; an example without a
// TITLE of its own is checked after it, as the guide says.
const char* const DOCUMENT_HEAD = "<TITLE NAME=\"An example\">\n<COLOR TEXT=#D8DCF0 LINK=#F2D27A>\n<PAGE START=2>\n";

TEST(GuideExamples, EveryExamplePacksAndChecksClean) {
    const std::string guide = read_file(fs::path(ZANTO_SOURCE_DIR) / "docs" / "magazine.md");
    const std::vector<Example> examples = examples_of(guide);
    // The extraction itself must find both kinds, or the test would pass on nothing.
    bool screens = false, documents = false;
    for (const Example& e : examples) (e.kind == "sdl" ? screens : documents) = true;
    ASSERT_TRUE(screens && documents) << "no sdl or no zml examples found in docs/magazine.md";

    fs::path base = fs::absolute("guide-base");
    fs::remove_all(base);
    RunResult made = run_program("zanto-pack", {"new", base.string()});
    ASSERT_EQ(made.status, 0) << made.err;

    for (const Example& e : examples) {
        SCOPED_TRACE("docs/magazine.md:" + std::to_string(e.line) + ": the " + e.kind + " example");
        fs::path dir = fs::absolute("guide-example");
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string text = e.text;
        if (e.kind != "sdl" && text.find("<TITLE") == std::string::npos) text = DOCUMENT_HEAD + text;
        std::ofstream(dir / ("example." + e.kind), std::ios::binary) << text;
        RunResult packed = run_program("zanto-pack", {"create", (dir / "ex.res").string(), (base / "issue").string(),
                                               (dir / ("example." + e.kind)).string()});
        ASSERT_EQ(packed.status, 0) << packed.err;
        RunResult checked = run_program("zanto-pack", {"check", (dir / "ex.res").string()});
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        EXPECT_NE(checked.out.find("0 errors, 0 warnings"), std::string::npos)
            << "check reports on the example:\n" << checked.out << checked.err << "\nthe example:\n" << text;
    }
}

// The extraction finds what a fenced block holds, and only tagged blocks.
TEST(GuideExamples, ExtractionTakesTaggedBlocksWhole) {
    const std::string markdown = "text\n```sdl\n<A>\n<B>\n```\n```\nplain\n```\n```zml\nword\n```\n";
    std::vector<Example> e = examples_of(markdown);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].line, 2);
    EXPECT_EQ(e[0].kind, "sdl");
    EXPECT_EQ(e[0].text, "<A>\n<B>\n");
    EXPECT_EQ(e[1].line, 9);
    EXPECT_EQ(e[1].kind, "zml");
    EXPECT_EQ(e[1].text, "word\n");
}

}  // namespace

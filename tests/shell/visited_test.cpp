// The visited list: its set of names answers as a walk of the list would,
// and the list keeps the file's order for writing back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "app/shell.h"
#include "app/viewer.h"
#include "markup/markup.h"
#include "tests/shell/test_util.h"

namespace {

// What the viewer answered before it kept a set: a walk comparing every node.
bool walk_contains(const char* name) {
    for (MarkupNode* n = viewer.visited->first; n; n = n->next)
        if (n->text && std::strcmp(n->text, name) == 0) return true;
    return false;
}

TEST(Visited, TheSetAnswersAsAWalkOfTheList) {
    kit::TempDir tmp{"zanto-visited", std::filesystem::temp_directory_path()};
    ScopedCwd cwd(tmp.path.string());
    // Names, duplicates, an empty line, tags and text a hand-edited file may hold.
    write_file("history.log",
               "index.hdp\r\na.zml\r\na.zml\r\n\r\nb c.zml\r\n<LINK NAME=x.zml>\r\n</B>\r\nZ.ZML\r\n");
    viewer_reset();
    visited_load("history.log");
    std::mt19937 rng(5);
    std::vector<std::string> asked = {"index.hdp", "a.zml", "b", "c.zml", "b c.zml", "LINK", "B", "x.zml",
                                      "Z.ZML", "z.zml", "", "NAME=x.zml"};
    for (const std::string& name : asked) EXPECT_EQ(visited_contains(name.c_str()) == 1, walk_contains(name.c_str())) << name;
    // Names added while reading count at once, and go to the end of the list.
    for (int i = 0; i < 200; ++i) {
        std::string name = "doc" + std::to_string(rng() % 50) + ".zml";
        if (!visited_contains(name.c_str())) visited_add(name.c_str());
        std::string probe = "doc" + std::to_string(rng() % 60) + ".zml";
        ASSERT_EQ(visited_contains(probe.c_str()) == 1, walk_contains(probe.c_str())) << probe;
    }
    EXPECT_STREQ(viewer.visited->first->text, "index.hdp");
    EXPECT_EQ(visited_contains(nullptr), 0);
    viewer_reset();
    EXPECT_EQ(visited_contains("index.hdp"), 0);  // no list, no ticks
}

}  // namespace

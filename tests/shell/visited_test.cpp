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

// A history.log beyond 4 MiB (a magazine may ship one) is read only that
// far, cut after its last whole name, and left as it is on disk.
TEST(Visited, AnOversizedHistoryIsReadUpToItsLimitAndNotWrittenBack) {
    kit::TempDir tmp{"zanto-visited", std::filesystem::temp_directory_path()};
    ScopedCwd cwd(tmp.path.string());
    std::string text;
    int names = 0;
    while (text.size() < (size_t{5} << 20)) text += "name" + std::to_string(names++) + ".zml\n";
    write_file("history.log", text);
    viewer_reset();
    testing::internal::CaptureStderr();
    visited_load("history.log");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("larger than 4 MiB"), std::string::npos) << err;
    EXPECT_TRUE(viewer.history_log_unreadable);  // the shell will not write it back
    // Every name wholly inside the first 4 MiB is there, the one the limit
    // cuts in two is not.
    const size_t limit = size_t{4} << 20;
    int last_whole = 0;
    for (size_t at = 0, k = 0; at < text.size(); ++k) {
        size_t end = text.find('\n', at);
        if (end + 1 <= limit) last_whole = int(k);
        at = end + 1;
    }
    const std::string kept = "name" + std::to_string(last_whole) + ".zml";
    const std::string lost = "name" + std::to_string(last_whole + 1) + ".zml";
    EXPECT_EQ(visited_contains("name0.zml"), 1);
    EXPECT_EQ(visited_contains(kept.c_str()), 1) << kept;
    EXPECT_EQ(visited_contains(lost.c_str()), 0) << lost;
    std::string after;
    read_file("history.log", &after);
    EXPECT_EQ(after, text);
    viewer_reset();
}

}  // namespace

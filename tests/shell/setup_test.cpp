// The setup program starts "./zanto setup" from the working directory, does
// not wait for it, says nothing and always ends with status 1.
#include <gtest/gtest.h>

#include "tests/shell/test_util.h"

namespace {

const std::string SETUP = std::string(ZANTO_BINARY_DIR) + "/setup";

struct SetupTest : ::testing::Test {
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
};

TEST_F(SetupTest, WithoutAViewerItEndsSilentlyWithStatusOne) {
    RunResult r = run_program(SETUP, {}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(SetupTest, StartsTheViewerInSetupModeWhateverItsCommandLine) {
    const std::vector<std::vector<std::string>> command_lines = {{}, {"nocover"}, {"a", "b c"}, {"--help"}};
    for (const auto& args : command_lines) {
        std::remove((dir + "/args").c_str());
        write_file(dir + "/zanto",
                   "#!/bin/sh\nsleep 0.3\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; pwd; } > args.tmp\n"
                   "/bin/mv args.tmp args\n",
                   true);
        RunResult r = run_program(SETUP, args, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        // setup has ended before the viewer wrote anything: it did not wait.
        EXPECT_FALSE(file_exists(dir + "/args"));
        ASSERT_TRUE(wait_for_file(dir + "/args", 10));
        std::string got;
        read_file(dir + "/args", &got);
        EXPECT_EQ(got, "1\nsetup\n" + dir + "\n");
    }
}

}  // namespace

// The setup program starts "./zanto setup" from the working directory (or
// the zanto beside itself), does not wait for it, and ends with status 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/shell/test_util.h"

namespace {

const std::string SETUP = std::string(ZANTO_BINARY_DIR) + "/setup";

struct SetupTest : ::testing::Test {
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
};

// A launcher alone in its folder (no zanto beside it), run where there is no
// ./zanto either, says so and ends with status 1.
TEST_F(SetupTest, WithoutAViewerItSaysSoAndEndsWithStatusOne) {
    std::filesystem::create_directory(dir + "/bin");
    std::filesystem::copy_file(SETUP, dir + "/bin/zanto-setup");
    RunResult r = run_program(dir + "/bin/zanto-setup", {}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zanto-setup: no viewer to start: there is no ./zanto here and none at " + dir + "/bin/zanto\n");
}

// Installed in a bin folder, the launcher starts the zanto beside it, in the
// working directory; ./zanto of the working directory comes first.
TEST_F(SetupTest, WithoutAViewerHereItStartsTheOneBesideItself) {
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/magazine");
    std::filesystem::copy_file(SETUP, dir + "/bin/zanto-setup");
    const std::string viewer =
        "#!/bin/sh\n{ echo \"$0\"; echo \"$@\"; pwd; } > started.tmp\n/bin/mv started.tmp started\n";
    write_file(dir + "/bin/zanto", viewer, true);
    RunResult r = run_program(dir + "/bin/zanto-setup", {}, dir + "/magazine");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(wait_for_file(dir + "/magazine/started", 10));
    std::string got;
    read_file(dir + "/magazine/started", &got);
    EXPECT_EQ(got, dir + "/bin/zanto\nsetup\n" + dir + "/magazine\n");

    write_file(dir + "/magazine/zanto", viewer, true);
    std::filesystem::remove(dir + "/magazine/started");
    r = run_program(dir + "/bin/zanto-setup", {}, dir + "/magazine");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(wait_for_file(dir + "/magazine/started", 10));
    read_file(dir + "/magazine/started", &got);
    EXPECT_EQ(got, "./zanto\nsetup\n" + dir + "/magazine\n");
}

// --help and --version print and end with status 0, starting nothing.
TEST_F(SetupTest, HelpAndVersionStartNothing) {
    write_file(dir + "/zanto", "#!/bin/sh\ntouch started\n", true);
    struct Case {
        const char* option;
        const char* begins;
    } cases[] = {{"--help", "Usage: setup [--help] [--version]\n"}, {"--version", "setup "}};
    for (const Case& c : cases) {
        RunResult r = run_program(SETUP, {c.option, "more"}, dir);
        EXPECT_EQ(r.status, 0) << c.option;
        EXPECT_EQ(r.out.rfind(c.begins, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(wait_for_file(dir + "/started", 1));
}

TEST_F(SetupTest, StartsTheViewerInSetupModeWhateverItsCommandLine) {
    const std::vector<std::vector<std::string>> command_lines = {{}, {"nocover"}, {"a", "b c"}, {"--x"}};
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

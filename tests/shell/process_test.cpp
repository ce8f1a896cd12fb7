// Programs and URLs: programs are found in the working directory only and
// started without a shell; URLs reach xdg-open as one argument; nothing is
// waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/platform.h"
#include "tests/shell/test_util.h"

namespace {

struct ProcessTest : ::testing::Test {
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string dir = tmp.path.string();
    ScopedCwd cwd{dir};
};

// A program that records its arguments, one a line, in `out`.
std::string recorder(const std::string& out) {
    return "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" + out + ".tmp'\n"
           "/bin/mv '" + out + ".tmp' '" + out + "'\n";
}

TEST_F(ProcessTest, ProgramsResolveInTheWorkingDirectoryOnly) {
    write_file("prog", "#!/bin/sh\n", true);
    write_file("tool.exe", "#!/bin/sh\n", true);
    write_file("plain.exe", "not a program", false);
    write_file("plain", "#!/bin/sh\n", true);
    mkdir("sub", 0755);
    write_file("sub/inner", "#!/bin/sh\n", true);
    mkdir("dir.exe", 0755);
    struct {
        const char* target;
        const char* expected;
    } cases[] = {
        {"prog", "./prog"},
        {"prog.exe", "./prog"},
        {"tool.exe", "./tool.exe"},
        {"plain.exe", "./plain"},    // not executable itself, the bare name is
        {"missing.exe", ""},
        {"missing", ""},
        {"sub/inner", "./sub/inner"},
        {"sub/inner.exe", "./sub/inner"},
        {"../prog", ""},
        {"sub/../prog", ""},
        {"sh", ""},                  // never through PATH
        {"sh.exe", ""},
        {"/bin/sh", ""},             // taken inside the working directory
        {"dir.exe", ""},             // a folder is no program
        {".exe", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(platform_resolve_program(c.target), c.expected) << c.target;
}

TEST_F(ProcessTest, ProgramStartsWithItsArgumentAndIsNotWaitedFor) {
    // The program writes its arguments only after the call has long returned.
    write_file("setup", "#!/bin/sh\nsleep 1\n" + recorder(dir + "/args").substr(10), true);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform_start_program("setup.exe", "setup"));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(file_exists(dir + "/args")) << "returned only after " << seconds << " s";
    ASSERT_TRUE(wait_for_file(dir + "/args", 10));
    std::string args;
    read_file(dir + "/args", &args);
    EXPECT_EQ(args, "1\nsetup\n");
}

TEST_F(ProcessTest, ProgramWithoutArgument) {
    write_file("viewer", recorder(dir + "/args"), true);
    ASSERT_TRUE(platform_start_program("viewer", nullptr));
    ASSERT_TRUE(wait_for_file(dir + "/args", 10));
    std::string args;
    read_file(dir + "/args", &args);
    EXPECT_EQ(args, "0\n");
}

TEST_F(ProcessTest, MissingProgramIsReported) {
    EXPECT_FALSE(platform_start_program("nothing.exe", nullptr));
    // A file that is executable but cannot be executed.
    write_file("broken", "\x7F" "ELF garbage", true);
    EXPECT_FALSE(platform_start_program("broken", nullptr));
}

TEST_F(ProcessTest, UrlsReachXdgOpenAsOneArgument) {
    mkdir("bin", 0755);
    write_file("bin/xdg-open", recorder(dir + "/args"), true);
    ScopedEnv path("PATH", (dir + "/bin").c_str());
    const char* urls[] = {
        "http://example.org/a b?c=d&e=f#g",
        "mailto:someone@example.org; touch pwned",
        "ftp://host/$(touch pwned)`touch pwned`'\"",
    };
    for (const char* url : urls) {
        std::remove((dir + "/args").c_str());
        ASSERT_TRUE(platform_open_url(url)) << url;
        ASSERT_TRUE(wait_for_file(dir + "/args", 10)) << url;
        std::string args;
        read_file(dir + "/args", &args);
        EXPECT_EQ(args, std::string("1\n") + url + "\n");
    }
    EXPECT_FALSE(file_exists(dir + "/pwned"));
}

TEST_F(ProcessTest, NoXdgOpenIsReported) {
    mkdir("empty", 0755);
    ScopedEnv path("PATH", (dir + "/empty").c_str());
    EXPECT_FALSE(platform_open_url("http://example.org/"));
}

}  // namespace

// The settings store: where it lives, the %HH encoding of names and values,
// order of values, and atomic replacement of the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/platform.h"
#include "tests/shell/test_util.h"

namespace {

// Each test gets a fresh temporary folder with the store two folders below it, not yet made. `env`
// must stay declared after `dir`, since members are built in declaration order and it takes
// `dir`'s text.
struct StoreTest : ::testing::Test {
    kit::TempDir tmp{"zanto-shell", std::filesystem::temp_directory_path()};
    std::string root = tmp.path.string();
    std::string dir = root + "/config/zanto";
    ScopedEnv env{"ZANTO_CONFIG_DIR", dir.c_str()};
    std::string file() { return dir + "/settings.ini"; }
    std::string contents() {
        std::string s;
        read_file(file(), &s);
        return s;
    }
};

// The store folder comes from the first variable that is set and not empty: ZANTO_CONFIG_DIR as
// is, then XDG_CONFIG_HOME plus "/zanto", then HOME plus "/.config/zanto". An empty value counts
// as unset.
TEST(StoreDir, ChosenFromTheEnvironment) {
    struct Case {
        const char* config;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/a/b", "/x", "/h", "/a/b"},
        {nullptr, "/x", "/h", "/x/zanto"},
        {"", "/x", "/h", "/x/zanto"},
        {nullptr, nullptr, "/h", "/h/.config/zanto"},
        {nullptr, "", "/h", "/h/.config/zanto"},
    };
    // The three ScopedEnv objects live inside the loop body, so each case sets all three variables
    // in its own scope.
    for (const Case& c : cases) {
        ScopedEnv a("ZANTO_CONFIG_DIR", c.config), b("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(settings_store_dir(), c.expected);
    }
}

// Making the store takes two steps. create_software makes the folders and create_key makes the
// file with its section line. Until the file exists, reads and writes fail, and a failed read
// leaves its output string as it was.
TEST_F(StoreTest, KeyExistsOnlyWithTheFile) {
    EXPECT_FALSE(settings_store_key_exists());
    ASSERT_TRUE(settings_store_create_software());
    EXPECT_TRUE(std::filesystem::is_directory(dir));  // nested folders are made
    EXPECT_FALSE(settings_store_key_exists());
    std::string v = "unchanged";
    EXPECT_FALSE(settings_store_read("panel", &v));
    EXPECT_EQ(v, "unchanged");
    EXPECT_FALSE(settings_store_write("panel", "x"));  // no key, no value
    EXPECT_FALSE(settings_store_key_exists());
    ASSERT_TRUE(settings_store_create_key());
    EXPECT_TRUE(settings_store_key_exists());
    EXPECT_EQ(contents(), "[SOFTWARE\\Zanto]\n");
    // Creating it again keeps what is there.
    ASSERT_TRUE(settings_store_write("panel", "main.sdl"));
    ASSERT_TRUE(settings_store_create_key());
    EXPECT_EQ(contents(), "[SOFTWARE\\Zanto]\npanel=main.sdl\n");
}

TEST_F(StoreTest, NamesAndValuesRoundTripExactly) {
    ASSERT_TRUE(settings_store_create_key());
    // Every byte value from 0 to 255, built by a lambda called at once so that the string can be
    // const.
    const std::string all_bytes = [] {
        std::string s;
        for (int i = 0; i < 256; i++) s.push_back(char(i));
        return s;
    }();
    struct Case {
        std::string name, value;
    } cases[] = {
        {"panel", "main.sdl"},
        {"empty", ""},
        {"", "nameless"},
        {"a=b", "c=d"},
        {"[SOFTWARE\\Zanto]", "[x]"},
        {"100%", "50% off"},
        {"with space", " lead and trail "},
        {"line\nbreak", "two\r\nlines"},
        {std::string("zero\0byte", 9), std::string("v\0w", 3)},
        {"\xB9\xEA\xF3", "za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1"},
        {"all", all_bytes},
        {all_bytes, "all"},
        {"long", std::string(5000, 'x')},
    };
    // All values are written before any is read, so the reads also show that later writes leave
    // earlier values intact.
    for (const Case& c : cases) ASSERT_TRUE(settings_store_write(c.name, c.value));
    for (const Case& c : cases) {
        std::string v;
        ASSERT_TRUE(settings_store_read(c.name, &v)) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    // The file stays one line per value.
    std::string text = contents();
    // Thirteen cases plus the section line give 14 newlines. Newlines inside names and values are
    // stored as %0A or %0D, so they add no lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + int(std::size(cases)));
}

// Names encode space, '=', '%', '[' and ']'. Values keep space and '=' but encode '%', newline and
// 0x7F; '~' stays. Byte 0xE9 becomes %E9 in both, with upper-case hex digits.
TEST_F(StoreTest, EncodingOnDisk) {
    ASSERT_TRUE(settings_store_create_key());
    ASSERT_TRUE(settings_store_write("a b=%[]", "x y=%\n\x7F~"));
    ASSERT_TRUE(settings_store_write("\xE9", "\xE9"));
    EXPECT_EQ(contents(), "[SOFTWARE\\Zanto]\n"
                          "a%20b%3D%25%5B%5D=x y=%25%0A%7F~\n"
                          "%E9=%E9\n");
}

// Rewriting a name keeps its line where it first stood. Here "panel" stays above "music" although
// its value was replaced by a shorter one.
TEST_F(StoreTest, ValuesKeepTheOrderOfTheirFirstWrite) {
    ASSERT_TRUE(settings_store_create_key());
    ASSERT_TRUE(settings_store_write("panel", "a-long-value.sdl"));
    ASSERT_TRUE(settings_store_write("music", "m.xm"));
    ASSERT_TRUE(settings_store_write("panel", "b.sdl"));  // shorter, same place
    EXPECT_EQ(contents(), "[SOFTWARE\\Zanto]\npanel=b.sdl\nmusic=m.xm\n");
    std::string v;
    ASSERT_TRUE(settings_store_read("panel", &v));
    EXPECT_EQ(v, "b.sdl");
}

// The store reads CRLF line ends, skips blank lines, and ignores lines without '='. Escapes take
// lower-case hex too, and a '%' without two hex digits stays as written: "%41%4a%zz" reads as
// "AJ%zz".
TEST_F(StoreTest, FilesWrittenByOtherProgramsAreRead) {
    ASSERT_TRUE(settings_store_create_software());
    write_file(file(), "[SOFTWARE\\Zanto]\r\nfullscreen=1\r\n\r\nbroken line\r\nodd=100%\r\nhex=%41%4a%zz\r\n");
    struct {
        const char* name;
        const char* value;
    } cases[] = {{"fullscreen", "1"}, {"odd", "100%"}, {"hex", "AJ%zz"}};
    for (auto& c : cases) {
        std::string v;
        ASSERT_TRUE(settings_store_read(c.name, &v)) << c.name;
        EXPECT_EQ(v, c.value);
    }
    std::string v;
    EXPECT_FALSE(settings_store_read("broken line", &v));
}

// The new file is renamed over the old one, so the inode number changes. A reader that opened the
// file earlier still gets the old bytes, and only settings.ini remains in the folder.
TEST_F(StoreTest, WritesReplaceTheFileAtomically) {
    ASSERT_TRUE(settings_store_create_key());
    ASSERT_TRUE(settings_store_write("panel", "old.sdl"));
    std::string before = contents();
    // A reader that opened the file before the write keeps seeing the whole old file.
    FILE* reader = std::fopen(file().c_str(), "rb");
    ASSERT_TRUE(reader);
    struct stat st_before, st_after;
    ASSERT_EQ(stat(file().c_str(), &st_before), 0);
    ASSERT_TRUE(settings_store_write("panel", "new.sdl"));
    ASSERT_EQ(stat(file().c_str(), &st_after), 0);
    EXPECT_NE(st_before.st_ino, st_after.st_ino);  // renamed over, not rewritten in place
    // The 256-byte buffer holds the whole old file, which is the section line and one short value.
    char buffer[256] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, reader);
    std::fclose(reader);
    EXPECT_EQ(std::string(buffer, n), before);
    EXPECT_EQ(contents(), "[SOFTWARE\\Zanto]\npanel=new.sdl\n");
    // No temporary file is left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        entries++;
    }
    EXPECT_EQ(entries, 1);
}

// A file size limit of 8 bytes makes the write of the new file fail part way.
TEST_F(StoreTest, AFailedWriteLeavesTheOldFile) {
    ASSERT_TRUE(settings_store_create_key());
    ASSERT_TRUE(settings_store_write("panel", "kept.sdl"));
    // Files may grow to 8 bytes only: writing the new file fails half way
    // (this binds root too).
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // SIGXFSZ is ignored, so going past the limit makes the write call fail instead of ending the
    // test process.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = settings_store_write("panel", "lost.sdl");
    // The limit and the handler are restored right after the call, before any check, so a failing
    // ASSERT cannot leave them in force.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(), "[SOFTWARE\\Zanto]\npanel=kept.sdl\n");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        entries++;
    }
    // One entry shows that the store removed its partial temporary file after the failed write.
    EXPECT_EQ(entries, 1);  // the half-written temporary file is gone
}

// A store made huge is read only up to 4 MiB (with one line on standard
// error), so a start never costs what the file weighs; a write still keeps
// every line, read beyond the limit or not.
TEST_F(StoreTest, AHugeStoreIsReadUpToItsLimitAndWrittenWhole) {
    // The filler grows to at least 5 << 20 = 5242880 bytes, past the 4 MiB read limit. "late"
    // therefore lies beyond what is read, while "panel" on the first value line is still found.
    ASSERT_TRUE(settings_store_create_key());
    ASSERT_TRUE(settings_store_write("panel", "main.sdl"));
    std::string text = contents();
    std::string filler;
    for (int i = 0; filler.size() < (5u << 20); ++i) filler += "filler" + std::to_string(i) + "=x\n";
    write_file(file(), text + filler + "late=beyond the limit\n");
    testing::internal::CaptureStderr();
    std::string v;
    EXPECT_TRUE(settings_store_read("panel", &v));
    EXPECT_EQ(v, "main.sdl");
    EXPECT_FALSE(settings_store_read("late", &v));
    std::vector<std::pair<std::string, std::string>> all;
    EXPECT_TRUE(settings_store_read_all(&all));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().first, "panel");
    // The warning is checked after every read, because it is printed once while the captured
    // stderr covers all of them.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("settings.ini is larger than 4 MiB; only its beginning is read"), std::string::npos) << err;

    // The write keeps every line, including those beyond the read limit, and appends the new value
    // at the end: "music=song.xm\n" is 14 bytes.
    ASSERT_TRUE(settings_store_write("music", "song.xm"));
    std::string after = contents();
    EXPECT_NE(after.find("late=beyond the limit\n"), std::string::npos);
    EXPECT_NE(after.find("filler0=x\n"), std::string::npos);
    EXPECT_EQ(after.substr(after.size() - 14), "music=song.xm\n");
}

// Reading every value at once gives what reading them one by one gives,
// the first line of a name written twice included.
TEST_F(StoreTest, ReadingAllAgreesWithReadingOne) {
    ASSERT_TRUE(settings_store_create_key());
    // Of the five value lines, "novalue" has no '=' and is dropped. The other four stay, both
    // "panel" lines among them, so read_all gives 4 entries.
    write_file(file(), "[SOFTWARE\\Zanto]\npanel=a.sdl\nbta=1\npanel=b.sdl\nodd%3Dname=v%25\nnovalue\n");
    std::vector<std::pair<std::string, std::string>> all;
    ASSERT_TRUE(settings_store_read_all(&all));
    for (const char* name : {"panel", "bta", "odd=name", "missing", "novalue"}) {
        std::string one;
        bool found_one = settings_store_read(name, &one);
        // find_if stops at the first "panel", which is also the one settings_store_read returns,
        // so both must give a.sdl.
        auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.first == name; });
        EXPECT_EQ(found_one, it != all.end()) << name;
        if (found_one && it != all.end()) {
            EXPECT_EQ(one, it->second) << name;
        }
    }
    EXPECT_EQ(all.size(), 4u);
}

}  // namespace

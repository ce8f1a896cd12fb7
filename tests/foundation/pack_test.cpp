// zanto-pack end to end: the program is run as an author runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "fixture.h"
#include "vdisk/archive_write.h"

using fixture::read_file;
using fixture::ScratchDir;

namespace {

struct Result {
    int status;
    std::string out, err;
};

// A fixture that gives each test a fresh scratch folder and runs the built zanto-pack with that
// folder as its working directory, so relative names in the arguments and the archives it writes
// stay inside it.
class Pack : public ::testing::Test {
protected:
    ScratchDir dir;

    // Wraps s in single quotes for the shell and turns each embedded quote into '\'' (close,
    // escaped quote, reopen); for example it's becomes 'it'\''s'. Every argument goes through it,
    // so names holding spaces, quotes or control bytes reach the program byte for byte.
    static std::string quote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

    // Builds one shell line (cd into dir, the quoted binary, each quoted argument, standard output
    // and standard error sent to .out and .err in dir), runs it, then reads both capture files
    // back and deletes them.
    Result run(const std::vector<std::string>& args) {
        std::string cmd = "cd " + quote(dir.path.string()) + " && " + quote(ZANTO_BINARY_DIR "/zanto-pack");
        for (const std::string& a : args) cmd += " " + quote(a);
        cmd += " >" + quote(dir.file(".out")) + " 2>" + quote(dir.file(".err"));
        int raw = std::system(cmd.c_str());
        // A program killed by a signal gets status -1, so a crash never matches an expected 0, 1
        // or 2.
        Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir.file(".out")), read_file(dir.file(".err"))};
        // The capture files are removed because several tests count the regular files left in dir,
        // and only what zanto-pack itself left should be counted.
        std::filesystem::remove(dir.file(".out"));
        std::filesystem::remove(dir.file(".err"));
        return r;
    }

    // Also creates any missing parents, so mkdir("x/y") makes both levels.
    void mkdir(const std::string& name) { std::filesystem::create_directories(dir.path / name); }
};

// A member name that holds a line break and a terminal command is listed
// escaped: one member, one line, no colour.
TEST_F(Pack, ListEscapesControlBytesOfNames) {
    // The first name embeds a line break, tabs and a terminal escape sequence, laid out so that an
    // unescaped listing would look like an extra member.
    std::string bytes = archive_image({{"evil\n0\t0\tforged.zml\x1b[31m", "x"}, {"ok.zml", "y"}});
    std::ofstream(dir.file("evil.res"), std::ios::binary) << bytes;
    Result r = run({"list", "evil.res"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each listed line is size, offset and name, separated by tabs: both members are one byte, at
    // offsets 0 and 1, and the control bytes come out as \n, \t and \x1B.
    EXPECT_EQ(r.out, "1\t0\tevil\\n0\\t0\\tforged.zml\\x1B[31m\n1\t1\tok.zml\n");
}

TEST_F(Pack, CreateListVerify) {
    dir.write("cover.zml", "<b>cover</b>");
    mkdir("pages");
    dir.write("pages/b.zml", "bb");
    dir.write("pages/B2.zml", "B2");
    dir.write("pages/a.zml", "");
    dir.write("pages/\xC5\x82.zml", "l");  // a byte above 0x7F sorts after the ASCII names
    mkdir("pages/sub");
    dir.write("pages/sub/deep.zml", "not packed");

    // A folder argument contributes only its direct files, so pages/sub/deep.zml is left out;
    // 2+0+2+1+12 gives the 17 bytes of data reported for the 5 members.
    Result r = run({"create", "out.res", "pages", "cover.zml"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out.res: 5 members, 17 bytes of data\n");
    r = run({"list", "out.res"});
    EXPECT_EQ(r.status, 0);
    // The folder's files come in byte order ('B' is below 'a', and 0xC5 is above all ASCII),
    // followed by cover.zml from the next argument. Offsets add up the earlier sizes: 0, 2, 2,
    // 2+2=4, 4+1=5.
    EXPECT_EQ(r.out,
              "2\t0\tB2.zml\n"
              "0\t2\ta.zml\n"
              "2\t2\tb.zml\n"
              "1\t4\t\xC5\x82.zml\n"
              "12\t5\tcover.zml\n");
    r = run({"verify", "out.res"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("ok, 5 members"), std::string::npos) << r.out;
    // The archive is exactly what the writer makes of the same members.
    EXPECT_EQ(read_file(dir.file("out.res")),
              archive_image({{"B2.zml", "B2"}, {"a.zml", ""}, {"b.zml", "bb"}, {"\xC5\x82.zml", "l"},
                             {"cover.zml", "<b>cover</b>"}}));
}

TEST_F(Pack, CreateRefusesAndWritesNothing) {
    dir.write("out.res", "old");
    mkdir("one");
    mkdir("two");
    dir.write("one/Index.hdp", "1");
    dir.write("two/index.HDP", "2");
    // Index.hdp and index.HDP are equal without regard to case, so create exits 1 and leaves the
    // existing out.res as it was.
    Result r = run({"create", "out.res", "one", "two"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Index.hdp"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("out.res")), "old");

    r = run({"create", "out.res", "one", "missing.zml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.zml"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("out.res")), "old");

    // Nothing else is left beside the archive.
    int files = 0;
    // is_regular_file adds 1 or 0; a count of 1 means that neither failed create left a partly
    // written file beside out.res.
    for (auto& e : std::filesystem::directory_iterator(dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(Pack, CreateTakesLongestNamesAndSkipsItself) {
    mkdir("mag");
    std::string longest(255, 'n');
    // A 255-byte name is the longest that can be stored, and the folder also holds an older
    // archive with the same name as the one being written.
    dir.write("mag/" + longest, "x");
    dir.write("mag/zanto.res", "an older archive");
    Result r = run({"create", "mag/zanto.res", "mag"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The archive holds only the long-named file, so the old mag/zanto.res, which is also the
    // output, was not packed into itself.
    EXPECT_EQ(read_file(dir.file("mag/zanto.res")), archive_image({{longest, "x"}}));
    r = run({"extract", "mag/zanto.res", "back"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("back/" + longest)), "x");
    // Names of 256 bytes cannot be stored.
    EXPECT_EQ(archive_image({{std::string(256, 'n'), "x"}}), "");
}

TEST_F(Pack, CreateWarnsAboutUnreachableMembers) {
    dir.write("PIC.JPG.old", "1");
    dir.write("pic.jpg", "2");
    // 'P' sorts below 'p', so PIC.JPG.old comes before pic.jpg in member order. Create still
    // succeeds, and the test only checks that a warning reaches standard error.
    Result r = run({"create", "out.res", "PIC.JPG.old", "pic.jpg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning"), std::string::npos);
}

// "Zażółć gęślą jaźń" in UTF-8 and in code page 1250.
const std::string ZAZOLC_UTF8 = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
const std::string ZAZOLC_1250 = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1";

// Documents written in UTF-8 are packed in code page 1250, each converted
// file named on standard output; everything else keeps its bytes.
TEST_F(Pack, CreateConvertsUtf8Documents) {
    // converted marks the files whose names create is expected to report on standard output. The
    // document files here are .zml, .HDP and .sdl, and the upper-case extension still counts; .txt
    // and .bmp keep their bytes.
    struct Case {
        const char* name;
        std::string bytes;   // as written
        std::string packed;  // as stored
        bool converted;
    } cases[] = {
        {"article.zml", "<b>" + ZAZOLC_UTF8 + "</b>\n", "<b>" + ZAZOLC_1250 + "</b>\n", true},
        {"index.HDP", "\xEF\xBB\xBF<p>" + ZAZOLC_UTF8, "<p>" + ZAZOLC_1250, true},  // the byte order mark goes
        {"panel.sdl", "<STARTDOC FILE=\xC5\xBC.zml>\n", "<STARTDOC FILE=\xBF.zml>\n", true},
        {"old.zml", "<b>" + ZAZOLC_1250 + "</b>\n", "<b>" + ZAZOLC_1250 + "</b>\n", false},  // already 1250
        {"plain.zml", "<b>ascii</b>\n", "<b>ascii</b>\n", false},
        {"notes.txt", ZAZOLC_UTF8, ZAZOLC_UTF8, false},  // not a document
        {"picture.bmp", "BM\xC5\xBC", "BM\xC5\xBC", false},
    };
    // Starts with the command and the archive name, so that after the loop it is the whole
    // argument list.
    std::vector<std::string> paths = {"create", "out.res"};
    std::vector<ArchiveMember> expected;
    std::string expected_out;
    size_t data = 0;
    for (const Case& c : cases) {
        // Sums the stored sizes, because the summary line counts the bytes after conversion.
        data += c.packed.size();
        dir.write(c.name, c.bytes);
        paths.push_back(c.name);
        expected.push_back({c.name, c.packed});
        // Conversion lines come before the summary, in argument order.
        if (c.converted) expected_out += std::string(c.name) + ": converted from UTF-8 to code page 1250\n";
    }
    Result r = run(paths);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_out + "out.res: 7 members, " + std::to_string(data) + " bytes of data\n");
    EXPECT_EQ(read_file(dir.file("out.res")), archive_image(expected));

    // --keep-bytes packs them as they are, and says nothing about them.
    paths.insert(paths.begin() + 1, "--keep-bytes");
    r = run(paths);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("converted"), std::string::npos) << r.out;
    std::vector<ArchiveMember> kept;
    // The expected members are the bytes exactly as written, including the byte order mark at the
    // start of index.HDP.
    for (const Case& c : cases) kept.push_back({c.name, c.bytes});
    EXPECT_EQ(read_file(dir.file("out.res")), archive_image(kept));
}

// A character code page 1250 cannot hold refuses the archive: each one is
// named with its file, line and column, and the old archive stays.
TEST_F(Pack, CreateRefusesCharactersCodePage1250CannotHold) {
    dir.write("out.res", "old");
    dir.write("good.zml", "<b>" + ZAZOLC_UTF8 + "</b>\n");
    dir.write("bad.zml", "<TITLE NAME=x>\n\xC5\xBC arrows \xE2\x86\x92 and\n\t\xF0\x9F\x98\x80 dot\xCB\x99\n");
    Result r = run({"create", "out.res", "good.zml", "bad.zml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("bad.zml:2:10: error: code page 1250 has no U+2192 (\xE2\x86\x92)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad.zml:3:2: error: code page 1250 has no U+1F600 (\xF0\x9F\x98\x80)\n"), std::string::npos)
        << r.err;
    // A character that maps to byte 0xFF is refused with its own message, distinct from the "has
    // no" error.
    EXPECT_NE(r.err.find("bad.zml:3:7: error: U+02D9 (\xCB\x99) is byte 0xFF in code page 1250"), std::string::npos)
        << r.err;
    // good.zml converts cleanly, so it is never named. Standard output also stays empty, because
    // no conversion line is printed when create fails.
    EXPECT_EQ(r.err.find("good.zml"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("out.res")), "old");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) files += e.is_regular_file();
    // Three files: out.res, good.zml and bad.zml.
    EXPECT_EQ(files, 3);  // nothing left beside the archive

    // A long run of them is cut short after twenty.
    std::string arrows;
    for (int k = 0; k < 25; ++k) arrows += "\xE2\x86\x92\n";
    dir.write("bad.zml", arrows);
    r = run({"create", "out.res", "bad.zml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.zml:20:1: error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("bad.zml:21:1: error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad.zml: error: 5 more characters"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("out.res")), "old");
}

// Members are written new, or replace a file already there whole; a name
// twice in the archive ends with the later member, as unpacking one by one
// would. Nothing else is left in the folder.
TEST_F(Pack, Extract) {
    // Members include an empty one, one holding a zero byte and 0xFF, and the same name twice.
    dir.write("out.res", archive_image({{"a.zml", "alpha"},
                                        {"empty", ""},
                                        {"b.bin", std::string("\0\xFF", 2)},
                                        {"twice", "first"},
                                        {"twice", "second"}}));
    mkdir("x/y");
    // The existing file is longer than the member, so only whole replacement gives exactly "alpha"
    // with no old tail left.
    dir.write("x/y/a.zml", "an older and longer alpha");
    Result r = run({"extract", "out.res", "x/y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("x/y/a.zml")), "alpha");
    EXPECT_TRUE(std::filesystem::exists(dir.file("x/y/empty")));
    EXPECT_EQ(read_file(dir.file("x/y/b.bin")), std::string("\0\xFF", 2));
    EXPECT_EQ(read_file(dir.file("x/y/twice")), "second");
    int files = 0;
    // Counts every entry, folders included. The 4 entries are a.zml, empty, b.bin and twice, so
    // the duplicate name produced one file.
    for (auto& e : std::filesystem::directory_iterator(dir.path / "x" / "y")) files++, (void)e;
    EXPECT_EQ(files, 4);
}

TEST_F(Pack, ExtractRefusesBadNames) {
    mkdir("out");
    mkdir("elsewhere");
    // A link in the target folder must not carry a member out of it.
    std::filesystem::create_symlink(dir.path / "elsewhere" / "target", dir.path / "out" / "link");
    // Of the eight names, only good.zml and link are extracted. The test expects failure for names
    // with a slash or backslash, for ".", ".." and the empty name.
    dir.write("bad.res", archive_image({{"../escape", "1"},
                                        {"sub/file", "2"},
                                        {"back\\slash", "3"},
                                        {".", "4"},
                                        {"..", "5"},
                                        {"", "6"},
                                        {"good.zml", "7"},
                                        {"link", "8"}}));
    Result r = run({"extract", "bad.res", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"../escape\""), std::string::npos) << r.err;
    // In the error message the backslash is shown doubled inside the quotes.
    EXPECT_NE(r.err.find("\"back\\\\slash\""), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("out/good.zml")), "7");
    EXPECT_EQ(read_file(dir.file("out/link")), "8");
    // The link was replaced by a regular file in out rather than written through, so nothing
    // appears at its target.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path / "out" / "link"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "elsewhere" / "target"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "escape"));
    // Counting recursively as well shows that no subfolder such as sub/ was created.
    auto entries = std::distance(std::filesystem::recursive_directory_iterator(dir.path / "out"),
                                 std::filesystem::recursive_directory_iterator());
    EXPECT_EQ(entries, 2);  // good.zml and link
}

struct VerifyCase {
    const char* what;
    std::string bytes;
    const char* says;
};

TEST_F(Pack, VerifyFailures) {
    std::string good = archive_image({{"a", "12"}});
    std::string bad_crc = good;
    // The last four bytes hold the stored checksum, so size-5 is the byte just before them.
    // Flipping its lowest bit leaves the layout valid, and only the checksum disagrees.
    bad_crc[good.size() - 5] ^= 1;  // the member's last byte
    std::string outside = archive_image({{"a", "12"}, {"b", "3"}});
    outside[24 + 260] = 9;  // the first member past the three bytes of data
    const VerifyCase cases[] = {
        {"short header", good.substr(0, 20), "short header"},
        {"signature", "|QRXfs2.1|" + good.substr(10), "wrong signature"},
        {"directory", good.substr(0, 100), "short directory"},
        {"outside", outside, "outside the data area"},
        {"cut", good.substr(0, good.size() - 1), "runs past the stored checksum"},
    };
    for (const VerifyCase& c : cases) {
        dir.write("v.res", c.bytes);
        Result r = run({"verify", "v.res"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
    }
    dir.write("v.res", bad_crc);
    Result r = run({"verify", "v.res"});
    EXPECT_EQ(r.status, 1);
    char expect[80];
    // Reads the stored checksum least significant byte first from the last four bytes. good and
    // bad_crc share these bytes, since only an earlier byte was changed.
    uint32_t stored = uint32_t((unsigned char)good[good.size() - 4]) |
                      uint32_t((unsigned char)good[good.size() - 3]) << 8 |
                      uint32_t((unsigned char)good[good.size() - 2]) << 16 |
                      uint32_t((unsigned char)good[good.size() - 1]) << 24;
    // The computed value covers everything except the stored checksum, using the fixture's
    // reference CRC; both are printed as eight hex digits.
    std::snprintf(expect, sizeof expect, "checksum mismatch: stored %08x, computed %08x", stored,
                  fixture::reference_crc(bad_crc.substr(0, bad_crc.size() - 4)));
    EXPECT_NE(r.err.find(expect), std::string::npos) << r.err;
    r = run({"verify", "none.res"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
    // list and extract refuse the same archives.
    dir.write("v.res", bad_crc);
    // The same corrupt image makes list and extract exit 1 as well.
    EXPECT_EQ(run({"list", "v.res"}).status, 1);
    EXPECT_EQ(run({"extract", "v.res", "o"}).status, 1);
}

TEST_F(Pack, Parse) {
    dir.write("p.zml", "<P ALIGN=left>Hi there");
    Result r = run({"parse", "p.zml"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "O sa=0 lb=0 \"P\"\n"
              "  A \"ALIGN\" = \"left\"\n"
              "W sa=1 lb=0 \"Hi\"\n"
              "W sa=0 lb=0 \"there\"\n");
    // From the archive: the member is found by prefix and loses its last word.
    dir.write("mag.res", archive_image({{"page.zml", "<P ALIGN=left>Hi there"}}));
    // The member name comes before the archive, and upper-case PAGE still finds page.zml by
    // prefix.
    r = run({"parse", "PAGE", "mag.res"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "O sa=0 lb=0 \"P\"\n"
              "  A \"ALIGN\" = \"left\"\n"
              "W sa=1 lb=0 \"Hi\"\n");
    // Names the archive does not hold come from the file system.
    r = run({"parse", "p.zml", "mag.res"});
    EXPECT_EQ(r.out,
              "O sa=0 lb=0 \"P\"\n"
              "  A \"ALIGN\" = \"left\"\n"
              "W sa=1 lb=0 \"Hi\"\n"
              "W sa=0 lb=0 \"there\"\n");
    r = run({"parse", "nothing.zml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing.zml"), std::string::npos);
    // A missing archive fails the command even though p.zml itself exists.
    r = run({"parse", "p.zml", "nothing.res"});
    EXPECT_EQ(r.status, 1);
}

TEST_F(Pack, UsageAndHelp) {
    // Each of these must exit 2 with the usage text on standard error. "--keep-bytes" followed by
    // a single name leaves create without its inputs.
    const std::vector<std::vector<std::string>> usage_errors = {
        {}, {"frobnicate"}, {"create"}, {"create", "a.res"}, {"create", "--keep-bytes", "a.res"}, {"list"}, {"list", "a", "b"},
        {"extract", "a"}, {"verify"}, {"verify", "a", "b"}, {"parse"}, {"parse", "a", "b", "c"},
    };
    for (const auto& args : usage_errors) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("Usage: zanto-pack"), std::string::npos);
    }
    for (const char* command : {"create", "list", "extract", "verify", "parse"}) {
        Result r = run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        // Per-command help goes to standard output and must begin with the usage line for that
        // command (position 0).
        EXPECT_EQ(r.out.find(std::string("Usage: zanto-pack ") + command), 0u) << command;
    }
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // The top-level help lists each command, check included, indented by two spaces and followed
    // by a space.
    for (const char* command : {"create", "list", "extract", "verify", "parse", "check"})
        EXPECT_NE(r.out.find(std::string("  ") + command + " "), std::string::npos) << command;
}

}  // namespace

// A source folder mounted in place of its archive: the members, their
// order and every lookup are those of the archive zanto-pack create makes of
// the same folder; the watcher sees changes; the parser says where a file
// it cannot read whole goes wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "markup/markup.h"
#include "vdisk/vdisk.h"
#include "vdisk/vfile.h"

using fixture::ScratchDir;

namespace {

// The name of the member `name` opens, or "-" for none.
std::string found(const char* name) {
    const int i = vdisk_find(name);
    return i < 0 ? "-" : vdisk_entry(i)->name;
}

// The bytes of member `name` through the file access layer, or "-".
std::string opened(const char* name) {
    VFile* f = vfile_open(name, "rb");
    if (!f) return "-";
    std::string bytes;
    char buffer[256];
    int got;
    while ((got = vfile_read(buffer, 1, int(sizeof buffer), f)) > 0) bytes.append(buffer, size_t(got));
    const bool member = !f->is_host;
    vfile_close(f);
    return member ? bytes : "host:" + bytes;
}

struct SourceFolder : ::testing::Test {
    ScratchDir dir;
    std::string source = dir.file("issue");

    SourceFolder() {
        std::filesystem::create_directories(source);
        // Names chosen for the lookup rules: a prefix of several names, the
        // same letters in other cases, names that sort differently in byte
        // order and without regard to case, a file in a subfolder.
        for (const char* name : {"pic.jpg.old", "pic.jpg", "Index.hdp", "index.zml", "b.zml", "B2.zml", "_z.zml",
                                 "art1.zml", "art10.zml", "ART2.zml"})
            kit::write_file(source + "/" + name, std::string("bytes of ") + name);
        std::filesystem::create_directories(source + "/sub");
        kit::write_file(source + "/sub/inner.zml", "not a member");
    }
    ~SourceFolder() override { vdisk_unmount(); }

    // zanto-pack create, as an author runs it.
    void pack(const std::string& archive) {
        const std::string cmd = std::string("'") + ZANTO_BINARY_DIR + "/zanto-pack' create '" + archive + "' '" +
                                source + "' >/dev/null 2>&1";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << cmd;
    }
};

TEST_F(SourceFolder, LooksNamesUpAsThePackedArchiveDoes) {
    const std::string archive = dir.file("issue.res");
    pack(archive);

    struct Case {
        const char* name;
        const char* member;  // what both find
    } const cases[] = {
        {"pic.jpg", "pic.jpg"},          // byte order puts it before pic.jpg.old
        {"pic", "pic.jpg"},              // a prefix: the first match in member order
        {"PIC.JPG.OLD", "pic.jpg.old"},  // any case
        {"index", "Index.hdp"},          // 'I' sorts before 'i'
        {"INDEX.Z", "index.zml"},
        {"b", "B2.zml"},                 // 'B' sorts before 'b'
        {"b.zml", "b.zml"},
        {"art", "ART2.zml"},             // upper case first, then art1.zml, art10.zml
        {"art1", "art1.zml"},
        {"art1.", "art1.zml"},
        {"art10.zml", "art10.zml"},
        {"_", "_z.zml"},
        {"inner.zml", "-"},              // subfolders are not packed
        {"sub", "-"},
        {"missing.zml", "-"},
        {"", "-"},
    };

    ASSERT_EQ(vdisk_mount(archive.c_str()), 1);
    std::vector<std::string> packed_names;
    for (int i = 0; i < vdisk_entry_count(); ++i) packed_names.push_back(vdisk_entry(i)->name);
    std::vector<std::string> from_archive, bytes_from_archive;
    for (const Case& c : cases) {
        from_archive.push_back(found(c.name));
        bytes_from_archive.push_back(opened(c.name));
    }

    std::string error;
    ASSERT_EQ(vdisk_mount_folder(source.c_str(), &error), 1) << error;
    EXPECT_EQ(vdisk_folder(), source);
    std::vector<std::string> folder_names;
    for (int i = 0; i < vdisk_entry_count(); ++i) folder_names.push_back(vdisk_entry(i)->name);
    EXPECT_EQ(folder_names, packed_names);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(found(c.name), c.member) << c.name;
        EXPECT_EQ(found(c.name), from_archive[k]) << c.name;
        EXPECT_EQ(opened(c.name), bytes_from_archive[k]) << c.name;
        if (std::string(c.member) != "-") {
            EXPECT_EQ(opened(c.name), std::string("bytes of ") + c.member) << c.name;
        }
    }
}

TEST_F(SourceFolder, RefusesWhatAnArchiveCannotHold) {
    std::string error;
    EXPECT_EQ(vdisk_mount_folder(dir.file("nothing-here").c_str(), &error), 0);
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;

    kit::write_file(source + "/PIC.JPG", "twin");
    EXPECT_EQ(vdisk_mount_folder(source.c_str(), &error), 0);
    EXPECT_NE(error.find("equal without regard to case"), std::string::npos) << error;
    EXPECT_EQ(vdisk_entry_count(), 0);
    EXPECT_TRUE(vdisk_folder().empty());
}

TEST_F(SourceFolder, TheWatcherSeesFilesChangeComeAndGo) {
    std::string error;
    ASSERT_EQ(vdisk_mount_folder(source.c_str(), &error), 1) << error;
    EXPECT_FALSE(vdisk_folder_changed());

    struct Change {
        const char* what;
        void (*make)(const std::string& source);
    } const changes[] = {
        {"a file written anew", [](const std::string& s) { kit::write_file(s + "/b.zml", "other, longer bytes"); }},
        {"a new file", [](const std::string& s) { kit::write_file(s + "/new.zml", "new"); }},
        {"a file removed", [](const std::string& s) { std::filesystem::remove(s + "/art1.zml"); }},
        {"a file renamed over another", [](const std::string& s) {
             kit::write_file(s + "/tmp", "bytes of index.zml");  // the same size as before
             std::filesystem::rename(s + "/tmp", s + "/index.zml");
         }},
    };
    for (const Change& c : changes) {
        c.make(source);
        EXPECT_TRUE(vdisk_folder_changed()) << c.what;
        ASSERT_EQ(vdisk_remount_folder(&error), 1) << error;
        EXPECT_FALSE(vdisk_folder_changed()) << c.what;
    }
    EXPECT_EQ(opened("b.zml"), "other, longer bytes");
    EXPECT_EQ(opened("new.zml"), "new");
    EXPECT_EQ(found("art1.zml"), "-");

    // A folder that cannot be read again keeps what was read before.
    std::filesystem::rename(source, source + ".gone");
    EXPECT_TRUE(vdisk_folder_changed());
    EXPECT_EQ(vdisk_remount_folder(&error), 0);
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    EXPECT_EQ(opened("new.zml"), "new");
    EXPECT_EQ(vdisk_folder(), source);
}

TEST_F(SourceFolder, AnArchiveIsNoFolder) {
    const std::string archive = dir.file("issue.res");
    pack(archive);
    ASSERT_EQ(vdisk_mount(archive.c_str()), 1);
    EXPECT_TRUE(vdisk_folder().empty());
    EXPECT_FALSE(vdisk_folder_changed());
    std::string error;
    EXPECT_EQ(vdisk_remount_folder(&error), 0);
    EXPECT_EQ(found("pic"), "pic.jpg");
}

// ---- where the parser cannot read a file whole ------------------------------

struct FaultCase {
    const char* what;
    const char* text;
    bool found;
    int line, column;
    const char* reason_part;
};

void expect_fault(const FaultCase& c, const MarkupFault& fault) {
    EXPECT_EQ(fault.found, c.found) << c.what;
    if (!c.found) return;
    EXPECT_EQ(fault.line, c.line) << c.what;
    EXPECT_EQ(fault.column, c.column) << c.what;
    EXPECT_NE(fault.reason.find(c.reason_part), std::string::npos) << c.what << ": " << fault.reason;
}

const FaultCase fault_cases[] = {
    {"a whole document", "<TITLE NAME=\"A b\">\nsome <B>words</B>\n", false, 0, 0, ""},
    {"a '>' in running text", "a > b\n", false, 0, 0, ""},
    {"a tag without its '>'", "<TITLE NAME=a>\nsome words\n<LINK NAME=b.zml words\nmore\n", true, 3, 1, "has no '>'"},
    {"a '<' last", "words <", true, 1, 7, "has no '>'"},
    {"a tag cut short in the middle of a line", "one\n\ttwo <FONT NAME=x.bmp", true, 2, 6, "has no '>'"},
    {"the empty tag after a word", "<P>\nword<> and the rest\n<B>bold</B>\n", true, 2, 5, "empty tag"},
    {"a tag in preformatted text", "<PRE>\n  a <B\n", true, 2, 5, "has no '>'"},
};

TEST_F(SourceFolder, TheParserTellsWhereAFileIsNotReadWhole) {
    std::vector<fixture::Member> members;
    for (size_t k = 0; k < std::size(fault_cases); ++k)
        members.push_back({"case" + std::to_string(k) + ".zml", fault_cases[k].text});
    for (size_t k = 0; k < std::size(fault_cases); ++k)
        kit::write_file(dir.file("host" + std::to_string(k) + ".zml"), fault_cases[k].text);
    fixture::MountedArchive archive(members);
    ASSERT_TRUE(archive.mounted);
    for (size_t k = 0; k < std::size(fault_cases); ++k) {
        // An archive member, and the same bytes as a real file (whose end
        // closes the tag instead of losing it).
        for (const std::string& name : {"case" + std::to_string(k) + ".zml", dir.file("host" + std::to_string(k) + ".zml")}) {
            MarkupFile* file = markup_file_new(name.c_str());
            MarkupFault fault;
            ASSERT_EQ(markup_parse_checked(file, &fault), 1) << name;
            expect_fault(fault_cases[k], fault);
            markup_file_free(file);
        }
    }
    MarkupFault fault;
    fault.found = true;
    MarkupFile* missing = markup_file_new("missing.zml");
    EXPECT_EQ(markup_parse_checked(missing, &fault), 0);
    EXPECT_FALSE(fault.found);
    markup_file_free(missing);
}

TEST(MarkupParseBytes, ParsesTextInMemoryAsAMember) {
    const std::string text = "<TITLE NAME=\"x\">\nword &lt;b&gt; last";
    MarkupFile* file = markup_file_new("page");
    ASSERT_EQ(markup_parse_bytes(file, text.data(), text.size()), 1);
    EXPECT_EQ(markup_dump(file),
              "O sa=0 lb=0 \"TITLE\"\n  A \"NAME\" = \"\\\"x\\\"\"\n"
              "W sa=1 lb=0 \"word\"\nW sa=1 lb=0 \"<b>\"\n");  // a member loses its last word
    markup_file_free(file);
}

}  // namespace

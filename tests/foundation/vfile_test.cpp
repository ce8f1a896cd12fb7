/*
 * Exercises VFile, which opens a name first as a member of the mounted archive and otherwise as a
 * host file, then reads either kind through the same calls. A member handle points into the
 * archive's data and keeps its own position, held within the member, while a host handle goes
 * through host_file. The two differ where the tests show: a member reports its end right after the
 * last byte, a host file only after a read has failed. Handles are freed with vfile_close; the
 * fixture mounts inside each test and unmounts in TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "vdisk/vdisk.h"
#include "vdisk/vfile.h"

using fixture::Member;
using fixture::ScratchDir;

namespace {

class FileAccess : public ::testing::Test {
protected:
    ScratchDir dir;
    void TearDown() override { vdisk_unmount(); }
    // An ASSERT in a void helper only returns from the helper, so a failed mount goes on to show
    // up as failed opens in the test.
    void mount(const std::vector<Member>& members) {
        std::string path = dir.write("zanto.res", fixture::archive(members));
        ASSERT_EQ(vdisk_mount(path.c_str()), 1);
    }
    // Every character getc delivers while eof says 0.
    static std::vector<int> getc_all(VFile* f) {
        std::vector<int> out;
        // Eof is tested before each getc, so the output shows whether eof turns on with the last
        // byte or only after a read past it.
        while (!vfile_eof(f)) {
            out.push_back(vfile_getc(f));
            if (out.size() > 1000) break;  // a loop that never ends is a failure
        }
        return out;
    }
};

TEST_F(FileAccess, NullHandle) {
    char buf[4];
    // Every call tolerates a null handle: close counts as success, read, seek and tell give -1,
    // getc and eof give 0.
    EXPECT_EQ(vfile_close(nullptr), 1);
    EXPECT_EQ(vfile_read(buf, 1, 4, nullptr), -1);
    EXPECT_EQ(vfile_seek(nullptr, 0, 0), -1);
    EXPECT_EQ(vfile_tell(nullptr), -1);
    EXPECT_EQ(vfile_getc(nullptr), 0);
    EXPECT_EQ(vfile_eof(nullptr), 0);
    EXPECT_EQ(vfile_open(nullptr, "rb"), nullptr);
}

TEST_F(FileAccess, MemberGetcYieldsExactlyItsBytes) {
    mount({{"a.txt", "ab\xFF\x80"}});
    VFile* f = vfile_open("a.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->is_host, 0);
    EXPECT_EQ(f->host_file, nullptr);
    EXPECT_EQ(f->size, 4);
    // Bytes come back as signed char values, 0xFF as -1 and 0x80 as -128, so getc's value cannot
    // tell a 0xFF byte from the end; eof turning on after the fourth byte is what stops at four.
    EXPECT_EQ(getc_all(f), (std::vector<int>{'a', 'b', -1, -128}));
    EXPECT_EQ(vfile_eof(f), 1);
    EXPECT_EQ(vfile_getc(f), -1);  // and stays at the end
    EXPECT_EQ(vfile_tell(f), 4);
    vfile_close(f);
}

TEST_F(FileAccess, RealFileGetcEndsWithOneMinusOne) {
    std::string path = dir.write("real.txt", "ab\xFF");
    VFile* f = vfile_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->is_host, 1);
    EXPECT_EQ(f->data, nullptr);
    // The third value is the 0xFF byte as -1; the fourth is the end, read because a host file
    // reports eof only after getc has failed.
    EXPECT_EQ(getc_all(f), (std::vector<int>{'a', 'b', -1, -1}));
    vfile_close(f);
}

TEST_F(FileAccess, MemberRead) {
    mount({{"a.txt", "0123456789"}});
    VFile* f = vfile_open("a.txt", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    // A null buffer is an error, -1, unlike the 0 returned at the end.
    EXPECT_EQ(vfile_read(nullptr, 1, 4, f), -1);
    // With element size 1 the return counts elements read, here bytes.
    EXPECT_EQ(vfile_read(buf, 1, 4, f), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(vfile_eof(f), 0);
    EXPECT_EQ(vfile_read(buf, 1, 16, f), 6);  // only what remains
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(vfile_eof(f), 1);               // right after the last byte
    EXPECT_EQ(vfile_read(buf, 1, 16, f), 0);
    EXPECT_EQ(vfile_tell(f), 10);
    vfile_close(f);
}

TEST_F(FileAccess, RealFileEofOnlyAfterAFailedRead) {
    std::string path = dir.write("real.txt", "0123");
    VFile* f = vfile_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8];
    EXPECT_EQ(vfile_read(buf, 1, 4, f), 4);
    EXPECT_EQ(vfile_eof(f), 0);
    EXPECT_EQ(vfile_read(buf, 1, 4, f), 0);
    EXPECT_EQ(vfile_eof(f), 1);
    // Seeking back to the start clears the end flag, as with stdio.
    EXPECT_EQ(vfile_seek(f, 0, 0), 0);
    EXPECT_EQ(vfile_eof(f), 0);
    EXPECT_EQ(vfile_getc(f), '0');
    vfile_close(f);
}

TEST_F(FileAccess, MemberSeek) {
    mount({{"a.bmp", std::string(60, 'x') + "yz"}});
    VFile* f = vfile_open("a.bmp", "rb");
    ASSERT_NE(f, nullptr);
    // Whence 0, 1 and 2 count from the start, the current position and the end; of 62 bytes, 54 +
    // 6 = 60 is 'y' and end - 1 = 61 is 'z'.
    vfile_seek(f, 0, 2);
    EXPECT_EQ(vfile_eof(f), 1);
    EXPECT_EQ(vfile_getc(f), -1);
    vfile_seek(f, 0, 0);
    EXPECT_EQ(vfile_eof(f), 0);
    vfile_seek(f, 54, 0);
    EXPECT_EQ(vfile_tell(f), 54);
    vfile_seek(f, 6, 1);
    EXPECT_EQ(vfile_getc(f), 'y');
    vfile_seek(f, -1, 2);
    EXPECT_EQ(vfile_getc(f), 'z');
    // Past either end the position stays inside the member.
    vfile_seek(f, 1000, 0);
    EXPECT_EQ(vfile_tell(f), 62);
    char buf[4];
    EXPECT_EQ(vfile_read(buf, 1, 4, f), 0);
    vfile_seek(f, -1000, 1);
    EXPECT_EQ(vfile_tell(f), 0);
    // An unknown whence fails with -1.
    EXPECT_EQ(vfile_seek(f, 0, 7), -1);
    vfile_close(f);
}

struct LookupCase {
    const char* request;
    int index;  // -1: not a member
};

TEST_F(FileAccess, LookupTable) {
    // Order matters: "pic.jpg.old" precedes "pic.jpg", so pic.jpg opens entry 1, and "xmusic.xm"
    // is passed over for music.xm because lookup matches from the name's start.
    mount({{"index.hdp", "0"}, {"pic.jpg.old", "1"}, {"pic.jpg", "2"}, {"xmusic.xm", "3"}, {"Music.XM", "4"}});
    const LookupCase cases[] = {
        {"index.hdp", 0},
        {"INDEX.HDP", 0},   // ASCII case does not matter
        {"Index.Hdp", 0},
        {"index", 0},       // a prefix is enough
        {"pic.jpg", 1},     // the first entry that starts with it wins
        {"PIC.JPG.OLD", 1},
        {"music.xm", 4},    // "xmusic.xm" only contains it
        {"pic.jpg.older", -1},
        {"", -1},           // an empty name matches nothing
        {"ndex.hdp", -1},
    };
    for (const LookupCase& c : cases) {
        VFile* f = vfile_open(c.request, "rb");
        if (c.index < 0) {
            // A name that is not a member may still open a host file of that name, so only a
            // member open fails the case.
            EXPECT_TRUE(f == nullptr || f->is_host) << c.request;
        } else {
            ASSERT_NE(f, nullptr) << c.request;
            EXPECT_EQ(f->is_host, 0) << c.request;
            EXPECT_EQ(f->index, c.index) << c.request;
            EXPECT_EQ(vfile_getc(f), '0' + c.index) << c.request;
        }
        // vfile_close also takes the null from a failed open.
        vfile_close(f);
    }
}

TEST_F(FileAccess, ArchiveBeforeFileSystem) {
    std::string path = dir.write("both.txt", "from disk");
    // The member is named with the host file's full path; the member wins while mounted, and after
    // unmount the same name opens the disk file.
    mount({{path, "from archive"}});
    VFile* f = vfile_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->is_host, 0);
    vfile_close(f);
    vdisk_unmount();
    f = vfile_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->is_host, 1);
    vfile_close(f);
}

TEST_F(FileAccess, MissingNameAndNoMount) {
    // Nothing is mounted here, so an absent host file and an empty name both give null.
    EXPECT_EQ(vfile_open(dir.file("none.zml").c_str(), "rb"), nullptr);
    EXPECT_EQ(vfile_open("", "rb"), nullptr);
}

TEST_F(FileAccess, DataStaysValidAfterClose) {
    mount({{"song.xm", "module bytes"}});
    VFile* f = vfile_open("song.xm", "rb");
    ASSERT_NE(f, nullptr);
    // data points into the mounted archive, equal to vdisk_member_data(0), so it outlives the
    // handle and stays readable until unmount.
    const unsigned char* data = f->data;
    vfile_close(f);
    EXPECT_EQ(std::memcmp(data, "module bytes", 12), 0);
    EXPECT_EQ(data, vdisk_member_data(0));
}

// A folder is not a file, although the system would open it for reading.
TEST_F(FileAccess, FolderIsNotAFile) { EXPECT_EQ(vfile_open(dir.path.c_str(), "rb"), nullptr); }

}  // namespace

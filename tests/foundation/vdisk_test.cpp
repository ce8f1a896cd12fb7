/*
 * Exercises the archive layer through its free functions, which keep one mounted archive as global
 * state: a mount replaces it or, on failure, clears it. The fixture helpers build files in the
 * layout the offsets below rely on. That layout is a 24-byte header whose first ten bytes are the
 * signature followed by a zero byte, with a little-endian entry count at bytes 20 to 23. Then come
 * 264-byte entries, each a 256-byte name, a size and an offset into the data area, then the data
 * area, optional extra bytes and a 4-byte little-endian CRC of everything before it. Failures are
 * judged by the status in MountReport, and vdisk_check_report must give the same report without
 * touching the mount.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/strings.h"
#include "fixture.h"
#include "vdisk/vdisk.h"

using fixture::archive;
using fixture::archive_body;
using fixture::Member;
using fixture::ScratchDir;

namespace {

class Archive : public ::testing::Test {
protected:
    // Unmounting after each test keeps one test's mounted archive out of the next.
    void TearDown() override { vdisk_unmount(); }
    ScratchDir dir;

    // Each call overwrites the same zanto.res in the scratch folder and mounts it; without a
    // caller's report a local one is filled, so callers that only want the 1 or 0 result can leave
    // it out.
    int mount_bytes(const std::string& bytes, MountReport* report = nullptr) {
        std::string path = dir.write("zanto.res", bytes);
        MountReport local;
        return vdisk_mount_report(path.c_str(), report ? report : &local);
    }
};

const unsigned char abc[] = {'a', 'b', 'c'};

TEST(ArchiveCrc, KnownValues) {
    EXPECT_EQ(archive_crc(abc, 3), 0x359A672Fu);
    // With no bytes the result is the starting value, and a null pointer is accepted when the
    // length is zero.
    EXPECT_EQ(archive_crc(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(archive_crc(abc, 0), ARCHIVE_CRC_START);
}

TEST(ArchiveCrc, ContinuesAcrossBlocks) {
    // The third argument continues a running value: seeding with the CRC of "ab" while hashing "c"
    // gives the CRC of "abc".
    EXPECT_EQ(archive_crc(abc + 2, 1, archive_crc(abc, 2)), 0x359A672Fu);
    std::mt19937 rng(7);
    std::string bytes(100000, '\0');
    for (char& c : bytes) c = char(rng());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    uint32_t whole = archive_crc(p, bytes.size());
    EXPECT_EQ(whole, fixture::reference_crc(bytes));
    // The 100000 random bytes are checked against the fixture's reference implementation, then
    // split at 32768 to show a block boundary changes nothing.
    uint32_t split = archive_crc(p + 32768, bytes.size() - 32768, archive_crc(p, 32768));
    EXPECT_EQ(split, whole);
}

TEST_F(Archive, EmptyArchiveMounts) {
    // An archive with no entries is valid: header and CRC alone mount, and an index past the count
    // gives null.
    ASSERT_EQ(mount_bytes(archive({})), 1);
    EXPECT_EQ(vdisk_entry_count(), 0);
    EXPECT_EQ(vdisk_entry(0), nullptr);
}

TEST_F(Archive, MembersAndPointers) {
    std::vector<Member> members = {{"index.hdp", "<b>hi</b>"}, {"empty.txt", ""}, {"pic.jpg", "JFIF"}};
    ASSERT_EQ(mount_bytes(archive(members)), 1);
    ASSERT_EQ(vdisk_entry_count(), 3);
    // Each member's pointer is the data area's start plus its entry's offset; taking the base from
    // member 0 relies on its offset being zero in archives the fixture builds.
    const unsigned char* base = vdisk_member_data(0);
    for (int i = 0; i < 3; ++i) {
        const DirectoryEntry* e = vdisk_entry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, members[i].name.c_str());
        EXPECT_EQ(e->size, members[i].bytes.size());
        EXPECT_EQ(vdisk_member_data(i), base + e->offset);
        EXPECT_EQ(std::string((const char*)vdisk_member_data(i), e->size), members[i].bytes);
    }
    // The empty member points at its offset: where the next member starts.
    EXPECT_EQ(vdisk_member_data(1), vdisk_member_data(2));
    // Indices outside 0 to count - 1 give null.
    EXPECT_EQ(vdisk_member_data(3), nullptr);
    EXPECT_EQ(vdisk_member_data(-1), nullptr);
}

TEST_F(Archive, UnmountEmptiesTheDirectory) {
    ASSERT_EQ(mount_bytes(archive({{"a", "1"}})), 1);
    EXPECT_EQ(vdisk_unmount(), 1);
    EXPECT_EQ(vdisk_entry_count(), 0);
    // A second unmount, with nothing mounted, still reports success.
    EXPECT_EQ(vdisk_unmount(), 1);
}

TEST_F(Archive, SignatureNeedsItsZero) {
    std::string bytes = archive_body({{"a", "1"}});
    // Byte 10 is the zero after the ten signature bytes; fixture::seal recomputes the CRC, so the
    // signature check, not the CRC, rejects the file.
    bytes[10] = ' ';
    MountReport r;
    EXPECT_EQ(mount_bytes(fixture::seal(bytes), &r), 0);
    EXPECT_EQ(r.status, MOUNT_BAD_SIGNATURE);
    bytes = archive_body({{"a", "1"}});
    bytes[0] = '/';
    EXPECT_EQ(mount_bytes(fixture::seal(bytes), &r), 0);
    EXPECT_EQ(r.status, MOUNT_BAD_SIGNATURE);
}

TEST_F(Archive, ExtraBytesBeforeTheCrcAreAccepted) {
    ASSERT_EQ(mount_bytes(archive({{"a.txt", "abc"}}, "trailing bytes")), 1);
    EXPECT_EQ(vdisk_entry_count(), 1);
    // ...but only when the CRC covers them.
    std::string good = archive({{"a.txt", "abc"}});
    // Two bytes go in before the original CRC, which no longer matches the longer prefix; extra
    // bytes pass only when written before sealing.
    std::string unsealed = good.substr(0, good.size() - 4) + "xx" + good.substr(good.size() - 4);
    MountReport r;
    EXPECT_EQ(mount_bytes(unsealed, &r), 0);
    EXPECT_EQ(r.status, MOUNT_CRC_MISMATCH);
}

TEST_F(Archive, EveryChangedByteFailsTheMount) {
    std::string good = archive({{"one.zml", "first"}, {"two.zml", "second member"}});
    for (size_t pos = 0; pos < good.size(); ++pos) {
        std::string bad = good;
        // Flipping the low bit of each byte in turn, CRC bytes included, must fail the mount and
        // leave nothing mounted.
        bad[pos] = char(bad[pos] ^ 0x01);
        MountReport r;
        ASSERT_EQ(mount_bytes(bad, &r), 0) << "byte " << pos;
        EXPECT_EQ(vdisk_entry_count(), 0);
        // The names, sizes that stay inside, the data and the unexamined
        // header bytes are only caught by the CRC.
        if ((pos >= 11 && pos < 20) || (pos >= 24 && pos < 24 + 256) || pos >= 24 + 2 * 264) {
            EXPECT_EQ(r.status, MOUNT_CRC_MISMATCH) << "byte " << pos;
        }
    }
}

TEST_F(Archive, EveryCutFailsTheMount) {
    std::string good = archive({{"one.zml", "first"}, {"two.zml", "second member"}});
    // Every prefix shorter than the file, the empty one included, must fail; the whole file then
    // mounts, so the failures come from the cuts.
    for (size_t len = 0; len < good.size(); ++len)
        ASSERT_EQ(mount_bytes(good.substr(0, len)), 0) << "length " << len;
    EXPECT_EQ(mount_bytes(good), 1);
}

struct FailureCase {
    const char* what;
    std::string bytes;
    int status;
};

TEST_F(Archive, FailureReasons) {
    // Members of 2 and 3 bytes give 552 bytes of header and directory, a 5-byte data area and 561
    // bytes sealed; the lambdas patch little-endian fields and reseal, so each case fails on its
    // structure, not on the CRC.
    std::string body = archive_body({{"a", "12"}, {"b", "345"}});
    auto with_count = [&](uint32_t n) {
        std::string s = body;
        for (int k = 0; k < 4; ++k) s[20 + k] = char((n >> (8 * k)) & 0xFF);
        return fixture::seal(s);
    };
    auto with_entry = [&](int entry, uint32_t size, uint32_t offset) {
        std::string s = body;
        // Entry n starts at 24 + 264 * n, with its size at +256 and its offset at +260.
        size_t e = 24 + 264 * size_t(entry);
        for (int k = 0; k < 4; ++k) {
            s[e + 256 + k] = char((size >> (8 * k)) & 0xFF);
            s[e + 260 + k] = char((offset >> (8 * k)) & 0xFF);
        }
        return fixture::seal(s);
    };
    // Traced: a count of 3 needs 24 + 3 * 264 = 816 bytes of a 561-byte file. Size 2 at offset 4
    // ends at 6, past the 5 bytes the last entry marks out. Sizes, offsets and counts of
    // 0xFFFFFFFF must not wrap round into passing. The last entry fixes the data area: offset 2
    // plus size 300 runs past the file, and offset 2 plus size 4 ends at 6, over the CRC's first
    // byte; both count as truncated.
    const FailureCase cases[] = {
        {"empty file", "", MOUNT_SHORT_HEADER},
        {"23 bytes", body.substr(0, 23), MOUNT_SHORT_HEADER},
        {"wrong signature", fixture::seal("|QRXfs1.0|" + body.substr(10)), MOUNT_BAD_SIGNATURE},
        {"count past the file", with_count(3), MOUNT_SHORT_DIRECTORY},
        {"count 0xFFFFFFFF", with_count(0xFFFFFFFFu), MOUNT_SHORT_DIRECTORY},
        {"first member past the last", with_entry(0, 2, 4), MOUNT_MEMBER_OUTSIDE},
        {"first member huge", with_entry(0, 0xFFFFFFFFu, 0xFFFFFFFFu), MOUNT_MEMBER_OUTSIDE},
        {"data area past the file", with_entry(1, 300, 2), MOUNT_TRUNCATED},
        {"data area into the crc", with_entry(1, 4, 2), MOUNT_TRUNCATED},
        {"crc", body + "\x01\x02\x03\x04", MOUNT_CRC_MISMATCH},
    };
    for (const FailureCase& c : cases) {
        MountReport r;
        EXPECT_EQ(mount_bytes(c.bytes, &r), 0) << c.what;
        // vdisk_status_text puts the status's name in the failure message.
        EXPECT_EQ(r.status, c.status) << c.what << ": " << vdisk_status_text(r.status);
        EXPECT_EQ(vdisk_entry_count(), 0) << c.what;
    }
    // Fewer entries than written is a valid archive when the last one counted
    // ends the data area it describes (the other member's bytes are extra).
    EXPECT_EQ(mount_bytes(with_count(1)), 1);
    EXPECT_EQ(vdisk_entry_count(), 1);
}

TEST_F(Archive, CrcMismatchReportsBothValues) {
    std::string body = archive_body({{"a", "x"}});
    MountReport r;
    // The stored CRC is read little-endian, bytes 78 56 34 12 giving 0x12345678, while the
    // computed value covers the body alone.
    EXPECT_EQ(mount_bytes(body + "\x78\x56\x34\x12", &r), 0);
    EXPECT_EQ(r.status, MOUNT_CRC_MISMATCH);
    EXPECT_EQ(r.stored_crc, 0x12345678u);
    EXPECT_EQ(r.computed_crc, fixture::reference_crc(body));
}

TEST_F(Archive, MissingFile) {
    MountReport r;
    EXPECT_EQ(vdisk_mount_report(dir.file("nothing.res").c_str(), &r), 0);
    EXPECT_EQ(r.status, MOUNT_MISSING);
    // vdisk_mount is the form without a report; a folder path and a null path both fail.
    EXPECT_EQ(vdisk_mount(dir.path.c_str()), 0);  // a folder is not an archive
    EXPECT_EQ(vdisk_mount(nullptr), 0);
}

TEST_F(Archive, FailedMountAfterGoodOneLeavesNothingMounted) {
    ASSERT_EQ(mount_bytes(archive({{"a", "1"}})), 1);
    // A failed mount does not keep the earlier archive: the directory is empty afterwards.
    EXPECT_EQ(mount_bytes("junk"), 0);
    EXPECT_EQ(vdisk_entry_count(), 0);
}

// The tables grow past 512 entries and the data past 8 MiB.
TEST_F(Archive, LargeArchivesMount) {
    std::vector<Member> many;
    // Member i holds i % 5 copies of 'a' + i % 26, so m699 holds 4 bytes of 'a' + 23, that is 'x'.
    for (int i = 0; i < 700; ++i) many.push_back({"m" + std::to_string(i), std::string(i % 5, char('a' + i % 26))});
    ASSERT_EQ(mount_bytes(archive(many)), 1);
    ASSERT_EQ(vdisk_entry_count(), 700);
    EXPECT_STREQ(vdisk_entry(699)->name, "m699");
    EXPECT_EQ(std::string((const char*)vdisk_member_data(699), 4), "xxxx");

    // 9 << 20 is 9 MiB; the 'q' in its last byte checks that the member's far end is reached
    // through its pointer.
    std::string big(9 << 20, 'p');
    big[big.size() - 1] = 'q';
    ASSERT_EQ(mount_bytes(archive({{"small", "s"}, {"big.jpg", big}})), 1);
    EXPECT_EQ(vdisk_entry(1)->size, big.size());
    EXPECT_EQ(vdisk_member_data(1)[big.size() - 1], 'q');
}

// `zanto-pack verify` checks an archive without mounting it, reading it in
// pieces: every verdict and every figure of the report must be the mount's.
TEST_F(Archive, CheckWithoutMountingAgreesWithTheMount) {
    std::string small = archive({{"one.zml", "first"}, {"two.zml", "second member"}});
    std::string body = archive_body({{"a", "12"}, {"b", "345"}});
    // In the last valid case 24 + 264 + 65246 = 65534 bytes come before the CRC, so its four bytes
    // straddle offset 65536.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty archive", archive({})},
        {"two members", small},
        {"extra bytes before the crc", archive({{"a.txt", "abc"}}, "trailing bytes")},
        {"members across many pieces", archive({{"a", std::string(200000, 'a')}, {"b", std::string(70000, 'b')}})},
        {"crc across a piece's end", archive({{"a", std::string(65536 - 24 - 264 - 2, 'x')}})},
        {"empty file", ""},
        {"23 bytes", body.substr(0, 23)},
        {"wrong signature", fixture::seal("|QRXfs1.0|" + body.substr(10))},
        {"count past the file", fixture::seal(body.substr(0, 20) + std::string("\x09\0\0\0", 4) + body.substr(24))},
    };
    // Every cut and every byte changed by XOR 0x41 of the two-member archive is added to the
    // cases.
    for (size_t cut = 0; cut < small.size(); ++cut) cases.push_back({"cut at " + std::to_string(cut), small.substr(0, cut)});
    for (size_t pos = 0; pos < small.size(); ++pos) {
        std::string bad = small;
        bad[pos] = char(bad[pos] ^ 0x41);
        cases.push_back({"byte " + std::to_string(pos) + " changed", bad});
    }
    // Another archive is mounted first so the check can be seen leaving it alone; it is mounted
    // again after each case because a failed mount below clears it.
    ASSERT_EQ(mount_bytes(archive({{"kept.zml", "mounted"}})), 1);
    for (const auto& [what, bytes] : cases) {
        std::string path = dir.write("checked.res", bytes);
        MountReport checked, mounted;
        int check_result = vdisk_check_report(path.c_str(), &checked);
        EXPECT_EQ(vdisk_entry_count(), 1) << what << ": the check leaves the mounted archive alone";
        int mount_result = vdisk_mount_report(path.c_str(), &mounted);
        // Every report field must agree, not just the 1 or 0 result.
        EXPECT_EQ(check_result, mount_result) << what;
        EXPECT_EQ(checked.status, mounted.status) << what;
        EXPECT_EQ(checked.file_size, mounted.file_size) << what;
        EXPECT_EQ(checked.entry_count, mounted.entry_count) << what;
        EXPECT_EQ(checked.data_size, mounted.data_size) << what;
        EXPECT_EQ(checked.bad_entry, mounted.bad_entry) << what;
        EXPECT_EQ(checked.stored_crc, mounted.stored_crc) << what;
        EXPECT_EQ(checked.computed_crc, mounted.computed_crc) << what;
        ASSERT_EQ(mount_bytes(archive({{"kept.zml", "mounted"}})), 1);
    }
    MountReport missing;
    EXPECT_EQ(vdisk_check_report((dir.path / "absent.res").c_str(), &missing), 0);
    EXPECT_EQ(missing.status, MOUNT_MISSING);
    // For the check a folder gets MOUNT_MISSING, the same status as an absent file.
    EXPECT_EQ(vdisk_check_report(dir.path.c_str(), &missing), 0);  // a folder
    EXPECT_EQ(missing.status, MOUNT_MISSING);
}

// A name that fills its 256 bytes without a zero still ends inside the entry.
TEST_F(Archive, UnterminatedNameIsCut) {
    ASSERT_EQ(mount_bytes(archive({{std::string(256, 'n'), "x"}})), 1);
    // The 256th byte is not kept, so the name ends inside the entry with 255 characters.
    EXPECT_EQ(std::strlen(vdisk_entry(0)->name), 255u);
}

// Looking a name up through the archive's index finds what a walk of the
// directory finds: the first member whose name begins with it, ASCII letters
// in either case. Random directories full of case variants, prefixes and
// bytes above 0x7F, and random names asked.
TEST_F(Archive, NameLookupAgreesWithAWalkOfTheDirectory) {
    // Seed 11 makes each round reproducible. The alphabet mixes letters of both cases with
    // non-letters 32 apart ('[' and '{', '@' and '`') and bytes above 0x7F, so folding anything
    // beyond ASCII letters would disagree with the walk.
    std::mt19937 rng(11);
    const char alphabet[] = {'a', 'A', 'b', 'B', '.', 'z', 'Z', '{', '[', '`', '@', char(0xB9), char(0xA5), '0'};
    auto random_name = [&](size_t max) {
        std::string n;
        size_t len = 1 + rng() % max;
        for (size_t k = 0; k < len; ++k) n += alphabet[rng() % sizeof alphabet];
        return n;
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<Member> members;
        const int count = 1 + int(rng() % 60);
        for (int m = 0; m < count; ++m) members.push_back({random_name(6), "x"});
        ASSERT_EQ(mount_bytes(archive(members)), 1);
        // Asked are the fixed names, every member name, a random prefix of each and 60 random
        // names that may match nothing.
        std::vector<std::string> asked = {"", "a", "A", "zz", std::string(1, char(0xB9))};
        for (const Member& m : members) {
            asked.push_back(m.name);
            asked.push_back(m.name.substr(0, 1 + rng() % m.name.size()));
        }
        for (int q = 0; q < 60; ++q) asked.push_back(random_name(7));
        for (const std::string& name : asked) {
            // The walk is the reference: the first entry the name is a case-insensitive prefix of,
            // or -1 for an empty name, whose loop is skipped.
            int walk = -1;
            if (!name.empty())
                for (int k = 0; k < vdisk_entry_count() && walk < 0; ++k)
                    if (begins_with_ci(name.c_str(), vdisk_entry(k)->name)) walk = k;
            ASSERT_EQ(vdisk_find(name.c_str()), walk) << "round " << round << ": " << name;
        }
    }
    // A null name, and any name once nothing is mounted, find nothing.
    EXPECT_EQ(vdisk_find(nullptr), -1);
    vdisk_unmount();
    EXPECT_EQ(vdisk_find("a"), -1);
}

}  // namespace

// The resource archive. The whole file is read with one read into one block:
// the header, the directory, the data area and the stored CRC. The data area
// is used in place inside that block, so member pointers point into it and
// stay put until vdisk_unmount; the CRC runs over the same bytes, so the file
// is read once instead of twice.
#include "vdisk/vdisk.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

const char ARCHIVE_SIGNATURE[] = "|QRXfs2.0|";

namespace {

struct VirtualDisk {
    std::vector<DirectoryEntry> directory;          // grows with the archive
    std::vector<const unsigned char*> members;      // member pointers into `block`
    std::unique_ptr<unsigned char[]> block;         // the whole file as read
    NameIndex names;
    // A folder mounted in place of an archive: its path and what its files
    // were when they were read (see vdisk_folder_changed).
    std::string folder;
    std::vector<std::string> stamps;
};

VirtualDisk disk;

uint32_t read_le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int fail(MountReport* report, int status) {
    report->status = status;
    vdisk_unmount();
    return 0;
}

// Reads the whole regular file into a fresh block; false when it cannot be
// opened or read. A short read (the file shrank meanwhile) keeps what came.
bool read_whole_file(const char* path, std::unique_ptr<unsigned char[]>& block, uint64_t& size,
                     bool& no_memory) {
    no_memory = false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    uint64_t want = uint64_t(st.st_size);
    // One spare byte so that an empty file still has a block.
    block.reset(new (std::nothrow) unsigned char[want + 1]);
    if (!block) {
        std::fclose(f);
        no_memory = true;
        return false;
    }
    size = std::fread(block.get(), 1, want, f);
    std::fclose(f);
    return true;
}

// The checks of the archive's layout that need only its header and
// directory: `head` holds the file's first `head_size` bytes (all of them,
// or at least the header and the whole directory), `size` is the file's
// size. Fills the report; MOUNT_OK when the layout is sound, else the
// failure. The stored checksum is not looked at here.
int check_layout(const unsigned char* head, uint64_t head_size, uint64_t size, MountReport* report) {
    report->file_size = size;
    if (size < uint64_t(ARCHIVE_HEADER_SIZE) || head_size < uint64_t(ARCHIVE_HEADER_SIZE))
        return MOUNT_SHORT_HEADER;
    // Compared as a zero-terminated string: the ten characters and the zero.
    if (std::memcmp(head, ARCHIVE_SIGNATURE, sizeof ARCHIVE_SIGNATURE) != 0) return MOUNT_BAD_SIGNATURE;
    uint64_t count = read_le32(head + 20);
    report->entry_count = uint32_t(count);
    uint64_t data_start = ARCHIVE_HEADER_SIZE + count * ARCHIVE_ENTRY_SIZE;
    if (data_start > size || data_start > head_size) return MOUNT_SHORT_DIRECTORY;
    const unsigned char* dir = head + ARCHIVE_HEADER_SIZE;
    uint64_t data_size = 0;
    if (count > 0) {
        const unsigned char* last = dir + (count - 1) * ARCHIVE_ENTRY_SIZE;
        data_size = uint64_t(read_le32(last + 260)) + read_le32(last + 256);
    }
    report->data_size = data_size;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* e = dir + i * ARCHIVE_ENTRY_SIZE;
        if (uint64_t(read_le32(e + 260)) + read_le32(e + 256) > data_size) {
            report->bad_entry = int(i);
            return MOUNT_MEMBER_OUTSIDE;
        }
    }
    // The stored CRC takes the last four bytes; the data area must end before it.
    if (size < data_start + data_size + 4) return MOUNT_TRUNCATED;
    return MOUNT_OK;
}

}  // namespace

namespace {

unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::string folded_name(const char* name) {
    std::string s = name;
    for (char& c : s) c = char(fold(static_cast<unsigned char>(c)));
    return s;
}

// The smallest directory index among sorted positions [from, to).
int least_in(const NameIndex& index, size_t from, size_t to) {
    const size_t n = index.folded.size();
    int least = INT32_MAX;
    for (from += n, to += n; from < to; from /= 2, to /= 2) {
        if (from & 1) least = std::min(least, index.least[from++]);
        if (to & 1) least = std::min(least, index.least[--to]);
    }
    return least;
}

}  // namespace

void name_index_build(NameIndex& index, const std::vector<std::string>& names) {
    const size_t n = names.size();
    std::vector<std::pair<std::string, int>> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = {folded_name(names[i].c_str()), int(i)};
    // std::string compares its bytes as unsigned, as the lookup does.
    std::sort(sorted.begin(), sorted.end());
    index.folded.resize(n);
    index.least.assign(2 * n, INT32_MAX);
    for (size_t i = 0; i < n; ++i) {
        index.folded[i] = std::move(sorted[i].first);
        index.least[n + i] = sorted[i].second;
    }
    for (size_t i = n - 1; i >= 1 && i < n; --i) index.least[i] = std::min(index.least[2 * i], index.least[2 * i + 1]);
}

int name_index_find(const NameIndex& index, const char* name) {
    // An empty name begins every name; it names none.
    if (!name || !*name) return -1;
    const std::string wanted = folded_name(name);
    auto begins = [&](const std::string& s) { return s.compare(0, wanted.size(), wanted) == 0; };
    auto first = std::lower_bound(index.folded.begin(), index.folded.end(), wanted);
    // Past the run: the first name after it that does not begin with `wanted`.
    auto last = std::partition_point(first, index.folded.end(), begins);
    if (first == last) return -1;
    return least_in(index, size_t(first - index.folded.begin()), size_t(last - index.folded.begin()));
}

int vdisk_find(const char* name) { return name_index_find(disk.names, name); }

uint32_t archive_crc(const unsigned char* data, size_t size, uint32_t previous) {
    // zlib inverts the register on entry and on exit; continuing from
    // 0xFFFFFFFF therefore starts the register at 0, as the archive wants.
    // (zlib answers a null buffer with its own start value; no bytes leave
    // the running value as it is.)
    if (!data || size == 0) return previous;
    return uint32_t(crc32_z(previous, data, size));
}

int vdisk_mount(const char* path) {
    MountReport report;
    return vdisk_mount_report(path, &report);
}

int vdisk_mount_report(const char* path, MountReport* report) {
    *report = MountReport{};
    vdisk_unmount();  // one archive at a time
    if (!path) return fail(report, MOUNT_MISSING);

    std::unique_ptr<unsigned char[]> block;
    uint64_t size = 0;
    bool no_memory = false;
    if (!read_whole_file(path, block, size, no_memory))
        return fail(report, no_memory ? MOUNT_NO_MEMORY : MOUNT_MISSING);
    int status = check_layout(block.get(), size, size, report);
    if (status != MOUNT_OK) return fail(report, status);
    const uint64_t count = report->entry_count;
    const uint64_t data_start = ARCHIVE_HEADER_SIZE + count * ARCHIVE_ENTRY_SIZE;
    const unsigned char* dir = block.get() + ARCHIVE_HEADER_SIZE;
    report->stored_crc = read_le32(block.get() + size - 4);
    report->computed_crc = archive_crc(block.get(), size - 4);
    if (report->stored_crc != report->computed_crc) return fail(report, MOUNT_CRC_MISMATCH);

    try {
        disk.directory.resize(count);
        disk.members.resize(count);
    } catch (const std::bad_alloc&) {
        return fail(report, MOUNT_NO_MEMORY);
    }
    unsigned char* data = block.get() + data_start;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* e = dir + i * ARCHIVE_ENTRY_SIZE;
        DirectoryEntry& d = disk.directory[i];
        std::memcpy(d.name, e, sizeof d.name);
        d.name[sizeof d.name - 1] = 0;  // a name without its zero still ends in the entry
        d.size = read_le32(e + 256);
        d.offset = read_le32(e + 260);
        disk.members[i] = data + d.offset;
    }
    disk.block = std::move(block);
    try {
        std::vector<std::string> names;
        names.reserve(disk.directory.size());
        for (const DirectoryEntry& d : disk.directory) names.push_back(d.name);
        name_index_build(disk.names, names);
    } catch (const std::bad_alloc&) {
        return fail(report, MOUNT_NO_MEMORY);
    }
    return 1;
}

int vdisk_check_report(const char* path, MountReport* report) {
    *report = MountReport{};
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return (report->status = MOUNT_MISSING), 0;
    auto fail_here = [&](int status) {
        std::fclose(f);
        report->status = status;
        return 0;
    };
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return fail_here(MOUNT_MISSING);
    const uint64_t size = uint64_t(st.st_size);

    // The header, then the directory it announces (as much of it as the file
    // holds): all that the layout's checks look at.
    std::vector<unsigned char> head;
    auto read_head = [&](uint64_t want) {
        const size_t have = head.size();
        want = std::min(want, size);
        if (want <= have) return;
        head.resize(size_t(want));
        head.resize(have + std::fread(head.data() + have, 1, size_t(want - have), f));
    };
    try {
        read_head(ARCHIVE_HEADER_SIZE);
        if (head.size() == size_t(ARCHIVE_HEADER_SIZE))
            read_head(ARCHIVE_HEADER_SIZE + uint64_t(read_le32(head.data() + 20)) * ARCHIVE_ENTRY_SIZE);
    } catch (const std::bad_alloc&) {
        return fail_here(MOUNT_NO_MEMORY);
    }
    const int status = check_layout(head.data(), head.size(), size, report);
    if (status != MOUNT_OK) return fail_here(status);

    // The layout holds, so the header and the directory end before the
    // stored checksum. The rest goes through the checksum a piece at a time;
    // nothing is kept but the last four bytes, the stored checksum.
    const uint64_t crc_end = size - 4;
    uint32_t crc = archive_crc(head.data(), head.size());
    uint64_t done = head.size();
    static unsigned char piece[1 << 16];
    unsigned char tail[4] = {};
    while (done < size) {
        const size_t got = std::fread(piece, 1, sizeof piece, f);
        if (got == 0) break;
        const uint64_t end = done + got;
        if (done < crc_end) crc = archive_crc(piece, size_t(std::min(end, crc_end) - done), crc);
        for (uint64_t at = std::max(done, crc_end); at < end; ++at) tail[at - crc_end] = piece[at - done];
        done = end;
    }
    std::fclose(f);
    if (done < size) return (report->status = MOUNT_TRUNCATED), 0;  // the file shrank meanwhile
    report->stored_crc = read_le32(tail);
    report->computed_crc = crc;
    if (report->stored_crc != report->computed_crc) return (report->status = MOUNT_CRC_MISMATCH), 0;
    return 1;
}

int vdisk_unmount() {
    disk.block.reset();
    disk.directory = {};
    disk.members = {};
    disk.names = {};
    disk.folder.clear();
    disk.stamps = {};
    return 1;
}

int vdisk_entry_count() { return int(disk.directory.size()); }

const DirectoryEntry* vdisk_entry(int index) {
    if (index < 0 || size_t(index) >= disk.directory.size()) return nullptr;
    return &disk.directory[index];
}

const unsigned char* vdisk_member_data(int index) {
    if (index < 0 || size_t(index) >= disk.members.size()) return nullptr;
    return disk.members[index];
}

const char* vdisk_status_text(int status) {
    switch (status) {
    case MOUNT_OK: return "ok";
    case MOUNT_MISSING: return "cannot open the file";
    case MOUNT_SHORT_HEADER: return "short header (fewer than 24 bytes)";
    case MOUNT_BAD_SIGNATURE: return "wrong signature";
    case MOUNT_SHORT_DIRECTORY: return "short directory (the entry count does not fit in the file)";
    case MOUNT_MEMBER_OUTSIDE: return "member outside the data area";
    case MOUNT_TRUNCATED: return "data area runs past the stored checksum (file cut short)";
    case MOUNT_CRC_MISMATCH: return "checksum mismatch";
    case MOUNT_NO_MEMORY: return "out of memory";
    }
    return "unknown failure";
}

// ---- A folder standing in for the archive ---------------------------------

namespace {

// What a file was when it was looked at: its name, size, modification time
// and identity. Two looks that give the same stamps saw the same files.
std::string file_stamp(const std::string& name, const struct stat& st) {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "|%llu|%lld.%09ld|%llu|%llu", (unsigned long long)st.st_size,
                  (long long)st.st_mtim.tv_sec, (long)st.st_mtim.tv_nsec, (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino);
    return name + numbers;
}

// The stamps of the folder's files now; false when it cannot be listed.
bool folder_stamps(const char* dir, std::vector<std::string>& stamps) {
    std::vector<FolderFile> files;
    std::string error;
    if (!vdisk_folder_files(dir, files, error)) return false;
    stamps.clear();
    for (const FolderFile& f : files) {
        struct stat st {};
        // A file that went between the listing and here counts as changed.
        if (stat(f.path.c_str(), &st) != 0) st = {};
        stamps.push_back(file_stamp(f.name, st));
    }
    return true;
}

// Reads one file whole; its stamp is taken from the open file before the
// read, so a change made while it is read shows at the next look.
bool read_member_file(const FolderFile& f, std::string& bytes, std::string& stamp, std::string& error) {
    FILE* in = std::fopen(f.path.c_str(), "rb");
    if (!in) {
        error = f.name + ": cannot read it: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(in);
        error = f.name + ": cannot read it: not a file";
        return false;
    }
    stamp = file_stamp(f.name, st);
    bytes.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    if (!ok) error = f.name + ": cannot read it: " + std::strerror(errno);
    return ok;
}

std::string folded_member_name(const std::string& name) { return folded_name(name.c_str()); }

}  // namespace

bool vdisk_folder_files(const char* dir, std::vector<FolderFile>& files, std::string& error) {
    namespace fs = std::filesystem;
    files.clear();
    std::error_code ec;
    if (!dir || !fs::is_directory(dir, ec)) {
        error = std::string(dir ? dir : "") + ": not a folder";
        return false;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) files.push_back({it->path().filename().string(), it->path().string()});
    }
    if (ec) {
        error = std::string(dir) + ": cannot read the folder: " + ec.message();
        return false;
    }
    // Byte order of the names (std::string compares bytes as unsigned).
    std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return true;
}

int vdisk_mount_folder(const char* dir, std::string* error) {
    std::string why;
    VirtualDisk fresh;
    std::vector<FolderFile> files;
    auto refuse = [&](const std::string& reason) {
        if (error) *error = reason;
        vdisk_unmount();
        return 0;
    };
    try {
        if (!vdisk_folder_files(dir, files, why)) return refuse(why);
        std::vector<std::string> contents(files.size());
        std::vector<std::string> names;
        std::unordered_map<std::string, std::string> taken;  // folded name -> the name as found
        uint64_t total = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string& name = files[i].name;
            if (name.size() >= sizeof(DirectoryEntry::name))
                return refuse(name + ": the name is " + std::to_string(name.size()) +
                              " bytes long; a member name has at most 255");
            auto [earlier, unique] = taken.emplace(folded_member_name(name), name);
            if (!unique)
                return refuse("two files named \"" + earlier->second + "\" and \"" + name +
                              "\" (member names are equal without regard to case)");
            std::string stamp;
            if (!read_member_file(files[i], contents[i], stamp, why)) return refuse(why);
            if (contents[i].size() > 0xFFFFFFFFu) return refuse(name + ": 4 GiB or more; a member holds less");
            fresh.stamps.push_back(std::move(stamp));
            names.push_back(name);
            total += contents[i].size();
        }
        fresh.block.reset(new unsigned char[total + 1]);
        fresh.directory.resize(files.size());
        fresh.members.resize(files.size());
        uint64_t offset = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            DirectoryEntry& d = fresh.directory[i];
            std::memset(d.name, 0, sizeof d.name);
            std::memcpy(d.name, names[i].data(), names[i].size());
            d.size = uint32_t(contents[i].size());
            d.offset = uint32_t(offset);  // only a label here: the members lie in one block all the same
            fresh.members[i] = fresh.block.get() + offset;
            std::memcpy(fresh.block.get() + offset, contents[i].data(), contents[i].size());
            offset += contents[i].size();
            std::string().swap(contents[i]);
        }
        name_index_build(fresh.names, names);
        fresh.folder = dir;
    } catch (const std::bad_alloc&) {
        return refuse("out of memory");
    }
    disk = std::move(fresh);
    return 1;
}

const std::string& vdisk_folder() { return disk.folder; }

bool vdisk_folder_changed() {
    if (disk.folder.empty()) return false;
    std::vector<std::string> now;
    // A folder that cannot be listed any more has changed too; remounting
    // it will say why.
    if (!folder_stamps(disk.folder.c_str(), now)) return true;
    return now != disk.stamps;
}

int vdisk_remount_folder(std::string* error) {
    if (disk.folder.empty()) {
        if (error) *error = "no folder is mounted";
        return 0;
    }
    // Mounted aside first: a folder that cannot be read now leaves the
    // members read before in place.
    VirtualDisk kept = std::move(disk);
    disk = VirtualDisk{};
    if (vdisk_mount_folder(kept.folder.c_str(), error)) return 1;
    disk = std::move(kept);
    return 0;
}

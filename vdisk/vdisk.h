// The resource archive: one file holding every data file of the magazine,
// read into memory once and checked with a CRC stored at its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DirectoryEntry {
    char name[256];   // zero-terminated member name
    uint32_t size;    // member size in bytes
    uint32_t offset;  // first byte, counted from the start of the data area
};

constexpr int ARCHIVE_HEADER_SIZE = 24;
constexpr int ARCHIVE_ENTRY_SIZE = 264;
extern const char ARCHIVE_SIGNATURE[];  // "|QRXfs2.0|"

// Mounts the archive at `path`: 1 when it was read and its CRC matched, else 0.
int vdisk_mount(const char* path);
// Releases the archive; always 1.
int vdisk_unmount();

// Directory access, in directory order. Names and member bytes stay valid and
// unmoved until vdisk_unmount.
int vdisk_entry_count();
// The first member, in directory order, whose name begins with `name`, ASCII
// letters in either case (how files are looked up); -1 for none, and for an
// empty name. Fast however many members the archive has.
int vdisk_find(const char* name);

// The same lookup over any list of names (the archive's directory, or the
// members zanto-pack is about to write). With the names folded to upper case
// and sorted, the names that begin with a given one stand together; the
// smallest list index in that run is the answer, kept in a tree of minimums
// over the sorted order, so a lookup costs a few comparisons.
struct NameIndex {
    std::vector<std::string> folded;  // the names, folded, in sorted order
    std::vector<int> least;           // a tree of minimum list indices over `folded`
};
void name_index_build(NameIndex& index, const std::vector<std::string>& names);
int name_index_find(const NameIndex& index, const char* name);
const DirectoryEntry* vdisk_entry(int index);
const unsigned char* vdisk_member_data(int index);

// The archive checksum: the reflected CRC-32 (polynomial 0xEDB88320) with the
// register starting at 0 and the result inverted. `previous` continues a
// running value: pass the result of the previous block (start with
// ARCHIVE_CRC_START).
constexpr uint32_t ARCHIVE_CRC_START = 0xFFFFFFFFu;  // archive_crc of no bytes
uint32_t archive_crc(const unsigned char* data, size_t size, uint32_t previous = ARCHIVE_CRC_START);

// Why a mount failed, for zanto-pack verify. vdisk_mount is
// vdisk_mount_report without the report.
enum MountStatus : int {
    MOUNT_OK = 0,
    MOUNT_MISSING,          // the file cannot be opened (or is not a regular file)
    MOUNT_SHORT_HEADER,     // fewer than 24 bytes
    MOUNT_BAD_SIGNATURE,    // the header is not "|QRXfs2.0|" followed by a zero
    MOUNT_SHORT_DIRECTORY,  // the entry count does not fit in the file
    MOUNT_MEMBER_OUTSIDE,   // a member's offset + size lies past the data area
    MOUNT_TRUNCATED,        // the data area runs into (or past) the stored CRC
    MOUNT_CRC_MISMATCH,     // the stored CRC differs from the computed one
    MOUNT_NO_MEMORY,
};

struct MountReport {
    int status = MOUNT_OK;
    uint64_t file_size = 0;
    uint32_t entry_count = 0;
    uint64_t data_size = 0;      // D: offset + size of the last entry
    int bad_entry = -1;          // the first member outside the data area
    uint32_t stored_crc = 0;
    uint32_t computed_crc = 0;
};

// Mounts like vdisk_mount and says why it failed. A failed mount leaves the
// disk unmounted (no entries, no data).
int vdisk_mount_report(const char* path, MountReport* report);
// Checks the archive at `path` exactly as a mount would (the same verdict and
// report) without mounting it: the file is read a piece at a time and
// nothing is kept, so checking a large archive costs a read and a checksum.
// A mounted archive, if any, is left alone.
int vdisk_check_report(const char* path, MountReport* report);
// A one-line English description of a MountStatus.
const char* vdisk_status_text(int status);

// ---- A folder standing in for the archive ---------------------------------
// An issue's source folder can be read as if it were packed: its files become
// the members, in the order zanto-pack create packs them, and names are
// looked up by the same rules (vdisk_find, vfile_open).

// A file a folder contributes to an archive.
struct FolderFile {
    std::string name;  // the member name: the file's name
    std::string path;  // where to read it
};
// The regular files directly inside `dir` (not those of subfolders; a link
// to a file counts as the file), by name in byte order: what zanto-pack
// create packs of a folder and the members a mounted folder has. false,
// with the reason in `error`, when the folder cannot be read.
bool vdisk_folder_files(const char* dir, std::vector<FolderFile>& files, std::string& error);

// Mounts the folder `dir` in place of an archive: its files are read into
// memory now and become the members. There is no checksum to test. 1 on
// success; 0, with the reason in `error`, when the folder or a file of it
// cannot be read, or when it holds what an archive cannot (a name of 256
// bytes or more, two names equal without regard to case, a file of 4 GiB or
// more), and the disk is then unmounted.
int vdisk_mount_folder(const char* dir, std::string* error);
// The folder mounted now; empty when an archive (or nothing) is mounted.
const std::string& vdisk_folder();
// True when the mounted folder's files are no longer those it was mounted
// with: a file appeared or went, or one changed its size, its modification
// time or its identity (a file saved by renaming a new one over it). One
// listing and one stat a file; false when no folder is mounted.
bool vdisk_folder_changed();
// Reads the mounted folder again. On failure the members read before stay
// mounted and `error` says why. Names and member bytes of the old mount are
// released: whoever borrowed them must let them go first.
int vdisk_remount_folder(std::string* error);

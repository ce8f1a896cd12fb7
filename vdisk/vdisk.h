// The resource archive: one file holding every data file of the magazine,
// read into memory once and checked with a CRC stored at its end.
#pragma once
#include <cstddef>
#include <cstdint>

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
const DirectoryEntry* vdisk_entry(int index);
const unsigned char* vdisk_member_data(int index);

// The archive checksum: the reflected CRC-32 (polynomial 0xEDB88320) with the
// register starting at 0 and the result inverted. `previous` continues a
// running value: pass the result of the previous block (start with
// ARCHIVE_CRC_START).
constexpr uint32_t ARCHIVE_CRC_START = 0xFFFFFFFFu;  // archive_crc of no bytes
uint32_t archive_crc(const unsigned char* data, size_t size, uint32_t previous = ARCHIVE_CRC_START);

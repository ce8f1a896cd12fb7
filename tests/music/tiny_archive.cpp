/*
 * Builds the archive in memory: a zeroed header with signature and member count, one fixed-size
 * directory entry per member, the members' bytes in the same order, then a checksum over all of
 * it.
 */
#include "tiny_archive.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "audio_capture.h"
#include "vdisk/vdisk.h"

namespace {
void put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
}  // namespace

bool write_archive(const std::string& path, const std::vector<ArchiveMember>& members) {
    std::vector<unsigned char> out(ARCHIVE_HEADER_SIZE, 0);
    std::memcpy(out.data(), ARCHIVE_SIGNATURE, std::strlen(ARCHIVE_SIGNATURE));
    uint32_t count = uint32_t(members.size());
    std::memcpy(out.data() + 20, &count, 4);  // little-endian machines only, like the format
    uint32_t offset = 0;
    for (const auto& [name, bytes] : members) {
        size_t start = out.size();
        out.resize(start + ARCHIVE_ENTRY_SIZE, 0);
        // Copying at most 255 bytes leaves entry byte 255 zero, which ends the name.
        std::memcpy(out.data() + start, name.c_str(), std::min<size_t>(name.size(), 255));
        uint32_t size = uint32_t(bytes.size());
        std::memcpy(out.data() + start + 256, &size, 4);
        // Offsets count from the start of the data area: sizes 10 and 6 give offsets 0 and 10.
        std::memcpy(out.data() + start + 260, &offset, 4);
        offset += size;
    }
    for (const auto& member : members) out.insert(out.end(), member.second.begin(), member.second.end());
    put32(out, archive_crc(out.data(), out.size()));
    return write_file(path, out);
}

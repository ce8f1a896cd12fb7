/*
 * Builds a whole archive file in memory: a zeroed header and directory filled with each member's
 * name, size and offset, then the members' bytes back to back in list order, then a CRC over all
 * of that appended as four little-endian bytes.
 */
#include "vdisk/archive_write.h"

#include <cstdint>
#include <cstring>

#include "vdisk/vdisk.h"

namespace {

// Lowest byte first; 0x01020304 becomes 04 03 02 01. The string must already reach at + 4.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = char((v >> (8 * k)) & 0xFF);
}

}  // namespace

std::string archive_image(const std::vector<ArchiveMember>& members) {
    uint64_t data_size = 0;
    for (const ArchiveMember& m : members) {
        if (m.name.size() >= 256) return {};
        data_size += m.bytes.size();
    }
    // Summed in 64 bits, so the test cannot itself overflow; an empty result means refusal.
    if (data_size > 0xFFFFFFFFu || members.size() > 0xFFFFFFFFu) return {};

    size_t dir_size = members.size() * ARCHIVE_ENTRY_SIZE;
    std::string s(ARCHIVE_HEADER_SIZE + dir_size, '\0');
    // The zero after the signature is copied too, as the mount compares it.
    std::memcpy(s.data(), ARCHIVE_SIGNATURE, std::strlen(ARCHIVE_SIGNATURE) + 1);
    put32(s, 20, uint32_t(members.size()));
    uint32_t offset = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        size_t e = ARCHIVE_HEADER_SIZE + i * ARCHIVE_ENTRY_SIZE;
        std::memcpy(s.data() + e, members[i].name.data(), members[i].name.size());
        put32(s, e + 256, uint32_t(members[i].bytes.size()));
        // Offsets count from the data area's start: sizes 10 and 5 give offsets 0 and 10.
        put32(s, e + 260, offset);
        offset += uint32_t(members[i].bytes.size());
    }
    s.reserve(s.size() + data_size + 4);
    for (const ArchiveMember& m : members) s += m.bytes;
    // Covers header, directory and data, not the four CRC bytes appended next.
    uint32_t crc = archive_crc(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    size_t end = s.size();
    s.resize(end + 4);
    put32(s, end, crc);
    return s;
}

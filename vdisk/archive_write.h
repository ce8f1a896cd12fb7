// Writing archives: the bytes of a complete archive file from a list of
// members, as zanto-pack create writes them. Tests use it to make fixtures.
#pragma once
#include <string>
#include <vector>

struct ArchiveMember {
    std::string name;   // at most 255 bytes
    std::string bytes;
};

// The whole file: header, directory, the members' bytes one after the other
// in list order, and the CRC. Empty when a name is 256 bytes or longer or the
// data would not fit the 32-bit sizes and offsets.
std::string archive_image(const std::vector<ArchiveMember>& members);

// Writes a small resource archive for the music tests: the header, the
// directory, the members' bytes, and the checksum at the end.
#pragma once
#include <string>
#include <utility>
#include <vector>

using ArchiveMember = std::pair<std::string, std::vector<unsigned char>>;

bool write_archive(const std::string& path, const std::vector<ArchiveMember>& members);

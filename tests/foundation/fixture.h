// Small fixtures for the archive, file access and parser tests: archives
// built byte by byte in memory, a scratch folder (the kit's), and a
// reference CRC that shares no code with the archive module.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/kit.h"
#include "vdisk/vdisk.h"

namespace fixture {

// Bit by bit: reflected polynomial 0xEDB88320, register starting at 0,
// result inverted.
inline uint32_t reference_crc(const std::string& bytes) {
    uint32_t r = 0;
    for (unsigned char b : bytes) {
        r ^= b;
        for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return r ^ 0xFFFFFFFFu;
}

inline void put32(std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s += char((v >> (8 * k)) & 0xFF);
}

struct Member {
    std::string name;
    std::string bytes;
};

// The archive bytes without the CRC: header, directory, data area (members
// stored one after the other in order), then `extra` bytes.
inline std::string archive_body(const std::vector<Member>& members, const std::string& extra = "") {
    std::string s = "|QRXfs2.0|";
    s += '\0';
    s += std::string(9, 'x');  // not examined
    put32(s, uint32_t(members.size()));
    uint32_t offset = 0;
    for (const Member& m : members) {
        std::string name = m.name;
        name.resize(256, '\0');
        s += name;
        put32(s, uint32_t(m.bytes.size()));
        put32(s, offset);
        offset += uint32_t(m.bytes.size());
    }
    for (const Member& m : members) s += m.bytes;
    return s + extra;
}

// Appends the stored CRC.
inline std::string seal(const std::string& body) {
    std::string s = body;
    put32(s, reference_crc(body));
    return s;
}

inline std::string archive(const std::vector<Member>& members, const std::string& extra = "") {
    return seal(archive_body(members, extra));
}

// A fresh folder under the test's working directory, removed at the end.
using ScratchDir = kit::TempDir;

// An archive of `members` written into a scratch folder and mounted (any
// archive mounted before is let go); unmounted again when it goes.
struct MountedArchive {
    ScratchDir dir;
    bool mounted = false;
    explicit MountedArchive(const std::vector<Member>& members, const std::string& extra = "") {
        std::string path = dir.write("zanto.res", archive(members, extra));
        mounted = vdisk_mount(path.c_str()) == 1;
    }
    ~MountedArchive() { vdisk_unmount(); }
    MountedArchive(const MountedArchive&) = delete;
    MountedArchive& operator=(const MountedArchive&) = delete;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace fixture

// Mounts arbitrary bytes as an archive. The last input byte chooses whether
// the rest is taken as it is or sealed with its correct CRC, so that the
// fuzzer reaches past the checksum into the directory checks. A mounted
// archive is then read member by member through the file access layer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "vdisk/vdisk.h"
#include "vdisk/vfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size - 1);
    if (data[size - 1] & 1) {
        uint32_t crc = archive_crc(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        for (int k = 0; k < 4; ++k) bytes += char((crc >> (8 * k)) & 0xFF);
    }
    static const std::string path = "/tmp/zanto-fuzz-mount-" + std::to_string(getpid()) + ".res";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    MountReport report;
    if (vdisk_mount_report(path.c_str(), &report)) {
        volatile unsigned sum = 0;
        for (int i = 0; i < vdisk_entry_count(); ++i) {
            const DirectoryEntry* e = vdisk_entry(i);
            // Touch the first and the last byte of every member.
            if (e->size) sum += vdisk_member_data(i)[0] + vdisk_member_data(i)[e->size - 1];
            if (!e->name[0]) continue;
            VFile* v = vfile_open(e->name, "rb");
            if (!v) continue;
            unsigned char buf[64];
            while (!vfile_eof(v) && vfile_read(buf, 1, sizeof buf, v) > 0) sum += buf[0];
            vfile_seek(v, 0, 2);
            vfile_getc(v);
            vfile_close(v);
        }
    }
    vdisk_unmount();
    return 0;
}

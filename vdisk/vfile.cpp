// File access over the mounted archive, falling back to the real file system.
// Member handles read straight from the archive's data block: a read is one
// memory copy, a getc one byte.
#include "vdisk/vfile.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "vdisk/vdisk.h"

VFile* vfile_open(const char* name, const char* /*mode*/) {
    if (!name) return nullptr;
    // The first member whose name begins with `name`, in any ASCII case (an
    // empty name, a prefix of every entry, matches none).
    const int i = vdisk_find(name);
    if (i >= 0) {
        const DirectoryEntry* e = vdisk_entry(i);
        VFile* f = new (std::nothrow) VFile;
        if (!f) return nullptr;
        f->index = i;
        f->size = int(e->size);
        f->data = vdisk_member_data(i);
        return f;
    }
    FILE* host = std::fopen(name, "rb");
    if (!host) return nullptr;
    // A folder opens for reading here but holds no bytes: it is not a file.
    struct stat st;
    if (fstat(fileno(host), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(host);
        return nullptr;
    }
    VFile* f = new (std::nothrow) VFile;
    if (!f) {
        std::fclose(host);
        return nullptr;
    }
    f->host_file = host;
    f->is_host = 1;
    return f;
}

int vfile_close(VFile* file) {
    if (!file) return 1;
    if (file->host_file) std::fclose(file->host_file);
    delete file;
    return 1;
}

int vfile_read(void* buffer, int size, int count, VFile* file) {
    if (!file || !buffer) return -1;
    if (size <= 0 || count <= 0) return 0;
    if (file->is_host) return int(std::fread(buffer, size_t(size), size_t(count), file->host_file));
    long long want = (long long)size * count;
    long long left = file->size - file->position;
    if (left <= 0) return 0;
    if (want > left) want = left;
    std::memcpy(buffer, file->data + file->position, size_t(want));
    file->position += int(want);
    return int(want);
}

int vfile_seek(VFile* file, long offset, int origin) {
    if (!file) return -1;
    if (file->is_host) return std::fseek(file->host_file, offset, origin);
    long long base;
    switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = file->position; break;
    case SEEK_END: base = file->size; break;
    default: return -1;
    }
    // The position is kept inside the member (a seek past its end lands on
    // the end), so reads never leave it.
    long long target = base + offset;
    if (target < 0) target = 0;
    if (target > file->size) target = file->size;
    file->position = int(target);
    return 0;
}

long vfile_tell(VFile* file) {
    if (!file) return -1;
    if (file->is_host) return std::ftell(file->host_file);
    return file->position;
}

int vfile_getc(VFile* file) {
    if (!file) return 0;
    if (file->is_host) return (signed char)std::getc(file->host_file);
    if (file->position >= file->size) return -1;
    return (signed char)file->data[file->position++];
}

int vfile_eof(VFile* file) {
    if (!file) return 0;
    // A read error ends the file too: a loop until the end must not spin on
    // a file that cannot be read.
    if (file->is_host) return std::feof(file->host_file) || std::ferror(file->host_file) ? 1 : 0;
    return file->position >= file->size ? 1 : 0;
}

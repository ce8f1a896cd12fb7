// File access: every data file is opened through these calls. A name is
// looked up in the mounted archive (case-insensitive prefix match, directory
// order); otherwise it is opened in the real file system.
#pragma once
#include <cstdio>

struct VFile {
    int index = 0;                       // directory index (members only)
    int position = 0;                    // read position (members only)
    int size = 0;                        // member size (members only)
    FILE* host_file = nullptr;           // the real file, or null for a member
    const unsigned char* data = nullptr; // first member byte (valid while mounted), null for a real file
    int is_host = 0;                     // 1 real file, 0 archive member
};

VFile* vfile_open(const char* name, const char* mode);
int vfile_close(VFile* file);
int vfile_read(void* buffer, int size, int count, VFile* file);
int vfile_seek(VFile* file, long offset, int origin);  // origin 0 = from the start, 2 = from the end
long vfile_tell(VFile* file);
int vfile_getc(VFile* file);  // next byte as a signed 8-bit value; -1 at the end
int vfile_eof(VFile* file);

/* The floor for `zanto-pack verify`: a program that only reads a file and
 * runs zlib's crc32 over it, as the verification does at the least. Prints
 * the checksum so that nothing is optimised away. */
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: crc_floor FILE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    static unsigned char buffer[1 << 16];
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        crc = crc32(crc, buffer, (uInt)n);
    fclose(f);
    printf("%08lx\n", crc);
    return 0;
}

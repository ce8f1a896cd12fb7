// zanto-recode: rewrites the Polish letters of a text between the three
// 8-bit code pages the reader recognises: 1250 (the reader's own), 852 and
// Mazovia. Authors keep an article in code page 1250 and let the build store
// it in the code page of an older editor; the reader converts it back.
//
//   zanto-recode FROM TO IN OUT      (FROM, TO: 1250, 852 or mazovia)
//
// Only the eighteen Polish letters are converted; any other byte above 127
// is refused, because it would mean something else in the other code page.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The letters Ą Ć Ę Ł Ń Ó Ś Ż Ź ą ć ę ł ń ó ś ż ź in each code page.
static const unsigned char LETTERS[3][18] = {
    {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0xAF, 0x8F, 0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0xBF, 0x9F},
    {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0xBD, 0x8D, 0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xBE, 0xAB},
    {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA1, 0xA0, 0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA7, 0xA6},
};

static int page_index(const char* name) {
    if (!std::strcmp(name, "1250")) return 0;
    if (!std::strcmp(name, "852")) return 1;
    if (!std::strcmp(name, "mazovia")) return 2;
    return -1;
}

int main(int argc, char** argv) {
    int from = argc == 5 ? page_index(argv[1]) : -1;
    int to = argc == 5 ? page_index(argv[2]) : -1;
    if (from < 0 || to < 0) {
        std::fprintf(stderr, "usage: zanto-recode FROM TO IN OUT   (1250, 852 or mazovia)\n");
        return 2;
    }
    FILE* in = std::fopen(argv[3], "rb");
    if (!in) {
        std::fprintf(stderr, "zanto-recode: cannot read %s\n", argv[3]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(in);
    long line = 1;
    for (unsigned char& b : bytes) {
        if (b == '\n') line++;
        if (b < 0x80) continue;
        const unsigned char* hit = static_cast<const unsigned char*>(std::memchr(LETTERS[from], b, 18));
        if (!hit) {
            std::fprintf(stderr, "%s:%ld: byte 0x%02X is not a Polish letter of code page %s\n", argv[3], line, b,
                         argv[1]);
            return 1;
        }
        b = LETTERS[to][hit - LETTERS[from]];
    }
    FILE* out = std::fopen(argv[4], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "zanto-recode: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}

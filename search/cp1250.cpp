// Code page 1250 (Central European, Windows) against Unicode. The articles'
// letters are in this code page once parsed; the reader types UTF-8 and reads
// UTF-8 on the dialog. A fixed table of the upper half is all it takes.
#include "search/search.h"

#include <cstdint>

namespace {

// Unicode code points of bytes 0x80..0xFF. The five bytes the code page
// leaves undefined map to the C1 control of the same value, as the system's
// own conversion does, so every byte round-trips.
const uint16_t kUpperHalf[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

void append_utf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at `s[*i]`, strictly (no overlong forms, no
// surrogates); false on a malformed sequence.
bool next_code_point(const std::string& s, size_t* i, uint32_t* cp) {
    unsigned char c = s[*i];
    int extra;
    uint32_t value, min;
    if (c < 0x80) { *cp = c; ++*i; return true; }
    if ((c & 0xE0) == 0xC0) { extra = 1; value = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; value = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; value = c & 0x07; min = 0x10000; }
    else return false;
    if (*i + extra >= s.size()) return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
        unsigned char d = s[*i + k];
        if ((d & 0xC0) != 0x80) return false;
        value = (value << 6) | (d & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *i += extra + 1;
    *cp = value;
    return true;
}

}  // namespace

bool cp1250_from_utf8(const std::string& utf8, std::string* out) {
    out->clear();
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp;
        if (!next_code_point(utf8, &i, &cp)) return false;
        if (cp < 0x80) {
            out->push_back(char(cp));
            continue;
        }
        int byte = -1;
        for (int k = 0; k < 128; ++k) {
            if (kUpperHalf[k] == cp) {
                byte = 0x80 + k;
                break;
            }
        }
        if (byte < 0) return false;
        out->push_back(char(byte));
    }
    return true;
}

std::string utf8_from_cp1250(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        append_utf8(&out, *p < 0x80 ? *p : kUpperHalf[*p - 0x80]);
    return out;
}

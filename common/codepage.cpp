// Code page 1250 against Unicode and UTF-8. The table of the upper half is
// small and exact, so no conversion library is needed; the tests hold it
// against the C library's own converter.
#include "common/codepage.h"

#include <algorithm>
#include <cstdio>

namespace {

// Code points of bytes 0x80 to 0xFF; 0 for the unassigned codes.
const uint16_t UPPER_HALF[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // 0xB8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // 0xF8
};

// True only for bytes of the form 10xxxxxx (0x80 to 0xBF), the one form allowed after a UTF-8 lead
// byte.
bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Bytes below 0x80 map to themselves; the others index the table at byte − 0x80, and a zero entry
// becomes −1 so callers can tell an unassigned byte from U+0000.
int32_t cp1250_to_unicode(unsigned char byte) {
    if (byte < 0x80) return byte;
    uint16_t cp = UPPER_HALF[byte - 0x80];
    return cp ? int32_t(cp) : -1;
}

// ASCII passes straight through, so the table's zero entries are never matched; anything past
// U+FFFF cannot sit in the 16-bit table; otherwise the first matching index k gives byte 0x80 + k,
// and −1 when none matches.
int cp1250_from_unicode(uint32_t code_point) {
    if (code_point < 0x80) return int(code_point);
    if (code_point > 0xFFFF) return -1;
    // 128 entries: a walk costs less than keeping a second table in step.
    for (int k = 0; k < 128; ++k)
        if (UPPER_HALF[k] == code_point) return 0x80 + k;
    return -1;
}

// Returns the sequence length (1 to 4) and stores the code point, or 0 for malformed input with
// *code_point left unwritten; 0 also comes back when `at` is at or past the end.
int utf8_decode(const unsigned char* bytes, size_t size, size_t at, uint32_t* code_point) {
    if (at >= size) return 0;
    unsigned char b = bytes[at];
    if (b < 0x80) {
        *code_point = b;
        return 1;
    }
    int length;
    uint32_t cp, least;
    // The lead byte fixes the length, the payload bits and the smallest value that length may
    // encode; C0 and C1 could only begin overlong two-byte forms, and F5 and above only values
    // past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) length = 2, cp = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) length = 3, cp = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) length = 4, cp = b & 0x07, least = 0x10000;
    else return 0;  // a continuation byte, C0, C1 or F5 and above
    // A sequence cut off by the end of the buffer is refused rather than read past `size`.
    if (size - at < size_t(length)) return 0;
    for (int k = 1; k < length; ++k) {
        if (!continuation(bytes[at + k])) return 0;
        // Six payload bits per continuation byte: C5 82 gives 0x05, then 0x05 << 6 | 0x02 = 0x142,
        // length 2.
        cp = cp << 6 | (bytes[at + k] & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values beyond Unicode and
    // surrogate halves.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *code_point = cp;
    return length;
}

// Writes the shortest form for cp's range; the value itself is not checked here.
void utf8_append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Bytes below 0x80 are stepped over one at a time; any other byte must begin a valid sequence, or
// the whole text is NotUtf8. The result is Ascii when no byte is 0x80 or above. `first_multibyte`,
// when given, receives the offset of the first sequence and is left alone otherwise.
Utf8Kind utf8_kind(const std::string& text, size_t* first_multibyte) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    bool multibyte = false;
    for (size_t at = 0; at < text.size();) {
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        uint32_t cp;
        int length = utf8_decode(bytes, text.size(), at, &cp);
        if (!length) return Utf8Kind::NotUtf8;
        if (!multibyte && first_multibyte) *first_multibyte = at;
        multibyte = true;
        at += size_t(length);
    }
    return multibyte ? Utf8Kind::Utf8 : Utf8Kind::Ascii;
}

// A string shorter than three bytes compares unequal, so it gives false without reading past its
// end.
bool starts_with_utf8_bom(const std::string& bytes) { return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0; }

// A leading byte order mark is dropped. Undecodable bytes are copied unchanged. Code points with
// no 1250 byte are left out of the output and recorded with their input offset. The output is
// never longer than the input, hence the reserve.
std::string utf8_to_cp1250(const std::string& utf8, std::vector<Unconvertible>& bad) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = starts_with_utf8_bom(utf8) ? 3 : 0; at < utf8.size();) {
        uint32_t cp = 0;
        int length = utf8_decode(bytes, utf8.size(), at, &cp);
        if (!length) {  // not promised away by the caller; keep the byte
            out += char(bytes[at++]);
            continue;
        }
        int b = cp1250_from_unicode(cp);
        if (b < 0) bad.push_back({at, cp});
        else out += char(b);
        at += size_t(length);
    }
    return out;
}

// Each byte becomes one to three UTF-8 bytes; unassigned bytes are dropped and recorded with code
// point 0.
std::string cp1250_to_utf8(const std::string& text, std::vector<Unconvertible>& bad) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t at = 0; at < text.size(); ++at) {
        int32_t cp = cp1250_to_unicode(static_cast<unsigned char>(text[at]));
        if (cp < 0) bad.push_back({at, 0});
        else utf8_append(out, uint32_t(cp));
    }
    return out;
}

// Always "U+" and at least four hex digits, as in 0x142 → "U+0142", followed by the character in
// parentheses unless it is one listed below.
std::string unicode_name(uint32_t cp) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", unsigned(cp));
    std::string name = number;
    // Control characters, the separators and the byte order mark would
    // move or hide the text around them.
    bool shows = cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0) && cp != 0xAD && cp != 0x2028 &&
                 cp != 0x2029 && cp != 0xFEFF && !(cp >= 0x200B && cp <= 0x200F) && !(cp >= 0x202A && cp <= 0x202E);
    if (shows) {
        name += " (";
        utf8_append(name, cp);
        name += ")";
    }
    return name;
}

// One start per line, so one more than the count of '\n': "a\nb" gives {0, 2}. The UTF-8 flag
// makes text_place count columns in code points.
LineStarts line_starts(const std::string& text) {
    LineStarts lines;
    lines.utf8 = utf8_kind(text) == Utf8Kind::Utf8;
    lines.starts.push_back(0);
    for (size_t at = 0; at < text.size(); ++at)
        if (text[at] == '\n') lines.starts.push_back(at + 1);
    return lines;
}

TextPlace text_place(const LineStarts& lines, const std::string& text, size_t offset) {
    if (lines.starts.empty()) return {};
    offset = std::min(offset, text.size());
    auto next = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
    size_t line = size_t(next - lines.starts.begin());  // the line holding `offset`, counted from 1
    size_t at = lines.starts[line - 1];
    if (line == 1 && lines.utf8 && starts_with_utf8_bom(text) && offset >= 3) at = 3;
    int column = 1;
    for (; at < offset; ++column) {
        uint32_t cp;
        int length = lines.utf8 ? utf8_decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), at, &cp)
                                : 1;
        // An undecodable byte advances by one, so the loop always ends and each such byte counts
        // as one column.
        at += size_t(length > 0 ? length : 1);
    }
    return {int(line), column};
}

// Code page 1250, the viewer's text encoding, against Unicode and UTF-8, and
// the line and column of a place in a text. The authors' tools use them to
// take documents written in UTF-8 and to point at a place in a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The code point of a byte of code page 1250, or -1 for the five codes the
// code page leaves unassigned (0x81, 0x83, 0x88, 0x90, 0x98). Bytes below
// 0x80 are ASCII.
int32_t cp1250_to_unicode(unsigned char byte);
// The byte of code page 1250 that holds `code_point`, or -1 when it has none.
int cp1250_from_unicode(uint32_t code_point);

// Decodes the UTF-8 character at bytes[at]: its length (1 to 4) with the code
// point in *code_point, or 0 when the bytes there are not well-formed UTF-8
// (a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, a value past U+10FFFF).
int utf8_decode(const unsigned char* bytes, size_t size, size_t at, uint32_t* code_point);
void utf8_append(std::string& out, uint32_t code_point);

enum class Utf8Kind {
    Ascii,       // no byte above 0x7F: the same text in every encoding here
    Utf8,        // well-formed UTF-8 with at least one multi-byte character
    NotUtf8,     // some byte is not part of a well-formed UTF-8 character
};
// What `bytes` are; for Utf8, *first_multibyte (when given) is the offset of
// the first multi-byte character.
Utf8Kind utf8_kind(const std::string& bytes, size_t* first_multibyte = nullptr);

// The three bytes of a UTF-8 byte order mark, which editors may write first.
bool starts_with_utf8_bom(const std::string& bytes);

// One character code page 1250 cannot hold, met while converting.
struct Unconvertible {
    size_t offset;        // in the input
    uint32_t code_point;  // what it is
};
// UTF-8 text (a leading byte order mark dropped) as code page 1250. Every
// character the code page has no byte for goes into `bad` (in text order)
// and is left out of `out`. The input must be well-formed UTF-8
// (utf8_kind is not NotUtf8).
std::string utf8_to_cp1250(const std::string& utf8, std::vector<Unconvertible>& bad);
// Code page 1250 text as UTF-8. The offsets of bytes the code page leaves
// unassigned go into `bad` (code_point 0) and those bytes are left out.
std::string cp1250_to_utf8(const std::string& text, std::vector<Unconvertible>& bad);

// "U+017C (ż)": a character named for a message; control characters and
// characters that do not print are named by their number alone.
std::string unicode_name(uint32_t code_point);

// Line and column of a place in a text, both counted from 1. A line ends at
// each line feed (so CR LF ends one line; the CR is the last character of
// it). The column counts characters from the line's start: bytes, or UTF-8
// characters when the text is UTF-8 (a leading byte order mark counts for
// nothing); a tab is one character.
struct TextPlace {
    int line = 0, column = 0;  // 0: no place
};
// The starts of a text's lines, made once, so that many places of one text
// cost a binary search and a walk along one line each.
struct LineStarts {
    std::vector<size_t> starts;
    bool utf8 = false;
};
LineStarts line_starts(const std::string& text);
TextPlace text_place(const LineStarts& lines, const std::string& text, size_t offset);

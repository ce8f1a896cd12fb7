// Code page 1250 against Unicode and UTF-8, and places in a text.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/codepage.h"

namespace {

// What the C library's converter makes of one byte of code page 1250: its
// code point, or -1 when it refuses the byte.
int32_t iconv_code_point(unsigned char byte) {
    // Opens a new converter for each byte, so no state carries over from one call to the next. The
    // value -2 marks a C library without the code page, which is different from -1 for a byte it
    // refuses.
    iconv_t cd = iconv_open("UTF-32LE", "CP1250");
    if (cd == (iconv_t)-1) return -2;
    char in[1] = {char(byte)};
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
    iconv_close(cd);
    // A refused byte makes iconv return size_t(-1). For an accepted byte, out_left must be exactly
    // 8 - 4 = 4, meaning one 32-bit unit was written and nothing more.
    if (r == size_t(-1) || out_left != 4) return -1;
    // Builds the code point from the four little-endian bytes of that one UTF-32LE unit.
    return int32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// Every byte means what the C library says it means, and goes back to itself.
TEST(CodePage1250, TableAgreesWithTheCLibrary) {
    // Probing with 'A' first stops the loop from reporting 256 separate failures when the
    // converter is missing.
    ASSERT_NE(iconv_code_point('A'), -2) << "the C library has no CP1250 converter";
    for (int b = 0; b < 256; ++b) {
        int32_t expected = iconv_code_point(static_cast<unsigned char>(b));
        EXPECT_EQ(cp1250_to_unicode(static_cast<unsigned char>(b)), expected) << "byte " << b;
        // The round trip is checked only for bytes the C library accepts; a refused byte must give
        // -1 from the table instead.
        if (expected >= 0) {
            EXPECT_EQ(cp1250_from_unicode(uint32_t(expected)), b) << "byte " << b;
        }
    }
    // Fixed cases that do not rely on the C library's table: unassigned bytes, and code points the
    // code page lacks, up to one outside the Basic Multilingual Plane.
    for (unsigned char unassigned : {0x81, 0x83, 0x88, 0x90, 0x98}) EXPECT_EQ(cp1250_to_unicode(unassigned), -1);
    for (uint32_t missing : {0x2015u, 0x00E0u, 0x0451u, 0x1F600u, 0xFFFFu}) EXPECT_EQ(cp1250_from_unicode(missing), -1);
}

TEST(Utf8, Decode) {
    struct Case {
        const char* what;
        std::string bytes;
        int length;
        uint32_t code_point;
    } cases[] = {
        {"ASCII", "A", 1, 0x41},
        {"two bytes", "\xC5\xBC", 2, 0x17C},
        {"three bytes", "\xE2\x80\x94", 3, 0x2014},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
        {"last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"stray continuation", "\x80", 0, 0},
        {"overlong two bytes", "\xC0\x80", 0, 0},
        {"overlong three bytes", "\xE0\x80\x80", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"cut short", "\xC5", 0, 0},
        {"cut short in three", "\xE2\x80", 0, 0},
        {"continuation missing", "\xC5" "A", 0, 0},
        {"code page 1250 letters", "\xBF\xF3", 0, 0},
    };
    // A length of 0 means the bytes were rejected, so the code point is not compared for those
    // cases.
    for (const Case& c : cases) {
        uint32_t cp = 0;
        int length = utf8_decode(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), 0, &cp);
        EXPECT_EQ(length, c.length) << c.what;
        // Re-encoding an accepted code point must give back the very same bytes, so utf8_append
        // writes only the shortest form.
        if (c.length) {
            EXPECT_EQ(cp, c.code_point) << c.what;
            std::string again;
            utf8_append(again, cp);
            EXPECT_EQ(again, c.bytes) << c.what;
        }
    }
}

TEST(Utf8, Kind) {
    size_t first = 99;
    EXPECT_EQ(utf8_kind("plain <b>text</b>\n", &first), Utf8Kind::Ascii);
    EXPECT_EQ(utf8_kind(""), Utf8Kind::Ascii);
    EXPECT_EQ(utf8_kind("ab\xC5\xBC" "c\xC3\xB3", &first), Utf8Kind::Utf8);
    // The offset counts bytes: "ab" is two bytes, so the first multi-byte sequence starts at 2.
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(utf8_kind("Za\xBF\xF3\xB3\xE6"), Utf8Kind::NotUtf8);  // "Zażółć" in code page 1250
    // A valid sequence at the start does not save the text; a later 0xFF still makes all of it
    // NotUtf8.
    EXPECT_EQ(utf8_kind("\xC5\xBC and then \xFF"), Utf8Kind::NotUtf8);
}

// "Zażółć gęślą jaźń" written in UTF-8 becomes its code page 1250 bytes.
TEST(Utf8, ConvertsToCodePage1250AndBack) {
    // Each Polish letter takes two bytes in the UTF-8 form and one byte in the code page 1250
    // form.
    const std::string utf8 = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
    const std::string cp1250 = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1";
    std::vector<Unconvertible> bad;
    EXPECT_EQ(utf8_to_cp1250(utf8, bad), cp1250);
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(cp1250_to_utf8(cp1250, bad), utf8);
    EXPECT_TRUE(bad.empty());
    // The byte order mark goes; a character the code page lacks is named with its place.
    EXPECT_EQ(utf8_to_cp1250("\xEF\xBB\xBF" "a\xE2\x86\x92" "b\xF0\x9F\x98\x80", bad), "ab");
    ASSERT_EQ(bad.size(), 2u);
    // Offsets count bytes of the input, byte order mark included. The mark takes 0..2 and 'a' is
    // at 3, so the arrow starts at 4; 'b' is at 7, so the emoji starts at 8.
    EXPECT_EQ(bad[0].offset, 4u);
    EXPECT_EQ(bad[0].code_point, 0x2192u);
    EXPECT_EQ(bad[1].offset, 8u);
    EXPECT_EQ(bad[1].code_point, 0x1F600u);
    bad.clear();
    // Byte 0x81 has no character, so it is dropped and reported at its own offset.
    EXPECT_EQ(cp1250_to_utf8("a\x81" "b", bad), "ab");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].offset, 1u);
}

TEST(Utf8, UnicodeName) {
    EXPECT_EQ(unicode_name(0x17C), "U+017C (\xC5\xBC)");
    EXPECT_EQ(unicode_name(0x1F600), "U+1F600 (\xF0\x9F\x98\x80)");
    // For these code points only the number is given, without the character in parentheses.
    EXPECT_EQ(unicode_name(0x0A), "U+000A");
    EXPECT_EQ(unicode_name(0x202E), "U+202E");  // would turn the rest of the line around
    EXPECT_EQ(unicode_name(0xFEFF), "U+FEFF");
}

TEST(TextPlaces, LineAndColumn) {
    struct Case {
        const char* what;
        std::string text;
        size_t offset;
        int line, column;
    } cases[] = {
        {"start", "abc", 0, 1, 1},
        {"first line", "abc\ndef", 2, 1, 3},
        {"the line feed ends its line", "abc\ndef", 3, 1, 4},
        {"second line", "abc\ndef", 4, 2, 1},
        {"CR LF", "a\r\nb\r\nc", 6, 3, 1},
        {"empty lines", "\n\n\nx", 3, 4, 1},
        {"a tab is one character", "\t\tx", 2, 1, 3},
        {"code page 1250: a byte a character", "\xBF\xF3x", 2, 1, 3},
        {"UTF-8: a character of two bytes", "\xC5\xBC\xC3\xB3x", 4, 1, 3},
        {"UTF-8 on a later line", "a\n\xE2\x80\x94\xE2\x80\x94<b>", 8, 2, 3},
        {"byte order mark", "\xEF\xBB\xBF<b>", 3, 1, 1},
        {"past the end", "ab", 10, 1, 3},
        {"end of an empty text", "", 0, 1, 1},
    };
    for (const Case& c : cases) {
        TextPlace place = text_place(line_starts(c.text), c.text, c.offset);
        EXPECT_EQ(place.line, c.line) << c.what;
        EXPECT_EQ(place.column, c.column) << c.what;
    }
}

}  // namespace

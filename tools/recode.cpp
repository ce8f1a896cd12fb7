// zanto-recode: rewrites a text between the encodings an author may meet:
// UTF-8 (what editors write today), code page 1250 (the reader's own) and
// the code pages of older editors, 852 and Mazovia, which the reader
// recognises by their Polish letters and converts back.
//
//   zanto-recode FROM TO IN OUT      (FROM, TO: utf8, 1250, 852 or mazovia)
//
// Every text goes through code page 1250. Between 1250 and UTF-8 every
// character of the code page is converted; 852 and Mazovia are converted
// only in their eighteen Polish letters, and any other byte above 127 is
// refused, because it would mean something else in the other code page.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/strings.h"

namespace {

const char* const usage =
    "Usage: zanto-recode FROM TO IN OUT\n"
    "Reads the text file IN in the encoding FROM and writes it to OUT in the\n"
    "encoding TO. FROM and TO are utf8 (or utf-8), 1250, 852 or mazovia.\n"
    "Example: zanto-recode utf8 1250 article.txt article.zml\n"
    "\n"
    "UTF-8 and code page 1250 are converted in every character code page 1250\n"
    "has (a byte order mark at the start of UTF-8 is dropped); 852 and Mazovia\n"
    "in the eighteen Polish letters only. A character the target cannot hold,\n"
    "or a byte that is not a character of FROM, stops it with\n"
    "IN:LINE:COLUMN: error: ..., and OUT is not written. OUT must not be IN.\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

enum Page { CP1250, CP852, MAZOVIA, UTF8 };

// The letters Ą Ć Ę Ł Ń Ó Ś Ż Ź ą ć ę ł ń ó ś ż ź in 1250, 852 and Mazovia.
const unsigned char LETTERS[3][18] = {
    {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0xAF, 0x8F, 0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0xBF, 0x9F},
    {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0xBD, 0x8D, 0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xBE, 0xAB},
    {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA1, 0xA0, 0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA7, 0xA6},
};

int page_of(const char* name) {
    if (!std::strcmp(name, "1250")) return CP1250;
    if (!std::strcmp(name, "852")) return CP852;
    if (!std::strcmp(name, "mazovia")) return MAZOVIA;
    if (!std::strcmp(name, "utf8") || !std::strcmp(name, "utf-8")) return UTF8;
    return -1;
}

// A place that stops the conversion, and what is wrong there.
struct Fault {
    size_t offset = 0;
    std::string message;
};

// The Polish letters of one 8-bit code page rewritten as those of another.
// False, with the first byte above 127 that is no Polish letter of `from`.
bool swap_letters(std::string& text, int from, int to, const char* from_name, Fault& fault) {
    for (size_t at = 0; at < text.size(); ++at) {
        unsigned char b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) continue;
        const void* hit = std::memchr(LETTERS[from], b, 18);
        if (!hit) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "byte 0x%02X is not a Polish letter of code page %s", b, from_name);
            fault = {at, buf};
            return false;
        }
        text[at] = char(LETTERS[to][static_cast<const unsigned char*>(hit) - LETTERS[from]]);
    }
    return true;
}

bool to_1250(std::string& text, int from, const char* from_name, Fault& fault) {
    if (from == CP1250) return true;
    if (from != UTF8) return swap_letters(text, from, CP1250, from_name, fault);
    size_t first = 0;
    if (utf8_kind(text) == Utf8Kind::NotUtf8) {
        const auto* b = reinterpret_cast<const unsigned char*>(text.data());
        uint32_t cp;
        for (int length; (length = utf8_decode(b, text.size(), first, &cp)) > 0;) first += size_t(length);
        char buf[64];
        std::snprintf(buf, sizeof buf, "byte 0x%02X is not part of a UTF-8 character", b[first]);
        fault = {first, buf};
        return false;
    }
    std::vector<Unconvertible> bad;
    std::string converted = utf8_to_cp1250(text, bad);
    if (!bad.empty()) {
        fault = {bad[0].offset, "code page 1250 has no " + unicode_name(bad[0].code_point)};
        return false;
    }
    text = std::move(converted);
    return true;
}

bool from_1250(std::string& text, int to, const char* to_name, Fault& fault) {
    if (to == CP1250) return true;
    if (to != UTF8) {
        if (swap_letters(text, CP1250, to, "1250", fault)) return true;
        // Said in the target's terms: the text in code page 1250 is only a
        // step on the way.
        int32_t cp = cp1250_to_unicode(static_cast<unsigned char>(text[fault.offset]));
        fault.message = std::string("only the Polish letters go into code page ") + to_name + ", and " +
                        (cp >= 0 ? unicode_name(uint32_t(cp)) : std::string("this byte")) + " is not one";
        return false;
    }
    std::vector<Unconvertible> bad;
    std::string converted = cp1250_to_utf8(text, bad);
    if (!bad.empty()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "byte 0x%02X is no character of code page 1250",
                      static_cast<unsigned char>(text[bad[0].offset]));
        fault = {bad[0].offset, buf};
        return false;
    }
    text = std::move(converted);
    return true;
}

bool read_all(const char* path, std::string& out) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    char buf[65536];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, in)) > 0;) out.append(buf, got);
    bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    int from = argc == 5 ? page_of(argv[1]) : -1;
    int to = argc == 5 ? page_of(argv[2]) : -1;
    if (from < 0 || to < 0) {
        std::fputs(usage, stderr);
        return 2;
    }
    const char* in_path = argv[3];
    const char* out_path = argv[4];
    std::error_code ec;
    if (std::filesystem::equivalent(in_path, out_path, ec)) {
        std::fprintf(stderr, "zanto-recode: %s and %s are the same file; it would be written over as it is read\n",
                     in_path, out_path);
        return 1;
    }
    std::string text;
    if (!read_all(in_path, text)) {
        std::fprintf(stderr, "zanto-recode: cannot read %s\n", in_path);
        return 1;
    }
    // Places are counted in the text read, except for what the second step
    // finds: that is counted in the code page 1250 text made of it, which
    // has one byte per character, so lines and columns are the same.
    const std::string original = text;
    Fault fault;
    bool first_step = to_1250(text, from, argv[1], fault);
    const std::string pivot = first_step ? text : std::string();
    if (!first_step || !from_1250(text, to, argv[2], fault)) {
        const std::string& where = first_step ? pivot : original;
        TextPlace place = text_place(line_starts(where), where, fault.offset);
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", escape_controls(in_path).c_str(), place.line, place.column,
                     fault.message.c_str());
        return 1;
    }
    FILE* out = std::fopen(out_path, "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "zanto-recode: cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}

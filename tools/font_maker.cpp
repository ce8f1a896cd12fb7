// zanto-font: renders a TrueType font into the two kinds of font pictures the
// reader draws text with.
//
//   zanto-font proportional FONT.ttf SIZE OUT.bmp [--leading N]
//     One row of the 106 glyphs in the reader's glyph order, white on black,
//     each followed by one blank column. The reader finds the glyphs by
//     scanning for columns with ink, so every glyph is made of contiguous ink
//     columns (a glyph drawn with a gap, such as '"', is closed up) and is
//     pure white on pure black, which lets the reader tint it to any colour.
//   zanto-font regular FONT.ttf SIZE OUT.bmp [--colour RRGGBB]
//     256 cells of 8 x 16 pixels stacked vertically, one per code of code
//     page 1250; the reader draws them in the picture's own colour.
//
// A FONT without a '/' is taken from Debian's DejaVu folder.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/imagekit.h"

// Code page 1250 codes in glyph order: glyph g draws the character glyph_order[g].
static const unsigned char glyph_order[106] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    '~', '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '-', '+', '\\', '=',
    '\'',  // glyph 51 serves both the quotation mark and the apostrophe
    ',', '.',
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    ':', ';', '[', ']',
    0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0xBF, 0x9F,  // a c e l n o s z z with marks
    0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0xAF, 0x8F,  // the same in capitals
    '/', '?', '<', '>',
};

// The Unicode code point of a code page 1250 byte, 0 when the code has no character.
static uint32_t cp1250_to_unicode(unsigned char code) {
    if (code < 0x80) return code;
    static iconv_t cd = iconv_open("UTF-32LE", "CP1250");
    if (cd == iconv_t(-1)) {
        std::fprintf(stderr, "zanto-font: the C library cannot convert code page 1250\n");
        std::exit(1);
    }
    char in[1] = {char(code)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) return 0;
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

static std::string utf8_of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

static std::string font_file(const char* name) {
    return std::strchr(name, '/') ? std::string(name) : dejavu_path(name);
}

static int make_proportional(const std::string& ttf, int size, const char* out, int leading) {
    TextStyle style{ttf, size, 0xFFFFFF, true};
    int asc = 0, desc = 0;
    text_metrics(style, &asc, &desc);
    const int height = asc + desc + leading;
    Canvas row = canvas_new(2, height);  // grows to the right glyph by glyph
    int x = 0;
    for (unsigned char code : glyph_order) {
        // Render the glyph alone, then keep only its columns with ink.
        int cell_w = size * 2 + 4;
        Canvas cell = canvas_new(cell_w, height);
        text_draw_utf8(cell, style, size / 2, asc + leading / 2, utf8_of(cp1250_to_unicode(code)));
        std::vector<int> ink_columns;
        for (int cx = 0; cx < cell.width; cx++)
            for (int cy = 0; cy < cell.height; cy++)
                if (cell.pixels[size_t(cy) * cell.width + cx] == 0xFFFFFF) {
                    ink_columns.push_back(cx);
                    break;
                }
        if (ink_columns.empty()) {
            std::fprintf(stderr, "zanto-font: the font draws nothing for code 0x%02X\n", code);
            return 1;
        }
        int w = int(ink_columns.size());
        Canvas grown = canvas_new(x + w + 1, height);
        canvas_paste(grown, row, 0, 0);
        for (int k = 0; k < w; k++)
            for (int cy = 0; cy < height; cy++)
                grown.pixels[size_t(cy) * grown.width + x + k] =
                    cell.pixels[size_t(cy) * cell.width + ink_columns[k]];
        row = std::move(grown);
        x += w + 1;  // the blank column that ends the glyph
    }
    if (!write_bmp24(out, row)) {
        std::fprintf(stderr, "zanto-font: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %d glyphs, %d x %d\n", out, int(sizeof glyph_order), row.width, row.height);
    return 0;
}

static int make_regular(const std::string& ttf, int size, const char* out, uint32_t colour) {
    TextStyle style{ttf, size, colour, true};
    int asc = 0, desc = 0;
    text_metrics(style, &asc, &desc);
    const int cell_h = 16, cell_w = 8;
    int baseline = asc + (cell_h - asc - desc) / 2;
    if (baseline > cell_h - 2) baseline = cell_h - 2;
    Canvas sheet = canvas_new(cell_w, cell_h * 256);
    for (int code = 0x21; code < 256; code++) {
        uint32_t cp = cp1250_to_unicode(uint8_t(code));
        if (!cp || code == 0x7F) continue;
        std::string s = utf8_of(cp);
        int w = text_measure(style, s);
        Canvas cell = canvas_new(cell_w, cell_h);
        text_draw_utf8(cell, style, (cell_w - w) / 2, baseline, s);
        canvas_paste(sheet, cell, 0, code * cell_h);
    }
    if (!write_bmp24(out, sheet)) {
        std::fprintf(stderr, "zanto-font: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: 256 cells of 8 x 16\n", out);
    return 0;
}

static int usage(const char* problem = nullptr) {
    if (problem) std::fprintf(stderr, "zanto-font: %s\n", problem);
    std::fprintf(stderr,
                 "usage: zanto-font proportional FONT.ttf SIZE OUT.bmp [--leading N]\n"
                 "       zanto-font regular FONT.ttf SIZE OUT.bmp [--colour RRGGBB]\n"
                 "FONT without a '/' is looked up in /usr/share/fonts/truetype/dejavu\n"
                 "(or $ZANTO_FONT_DIR). The arguments come in this order: the kind, the\n"
                 "TrueType font read, the size in pixels, the font picture written.\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    std::string kind = argv[1];
    std::string ttf = font_file(argv[2]);
    int size = std::atoi(argv[3]);
    const char* out = argv[4];
    if (size < 4 || size > 200) return usage("SIZE must be a number of pixels from 4 to 200");
    const std::string out_name = out;
    if (out_name.size() < 4 || out_name.compare(out_name.size() - 4, 4, ".bmp") != 0)
        return usage("OUT must end in .bmp: fonts are BMP pictures");
    std::error_code ec;
    if (std::filesystem::exists(out_name, ec) && std::filesystem::equivalent(ttf, out_name, ec))
        return usage("OUT is the font file read; choose another name");
    int leading = 0;
    uint32_t colour = 0xE0E0E0;
    for (int i = 5; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--leading")) leading = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--colour")) colour = uint32_t(std::strtoul(argv[i + 1], nullptr, 16));
        else return usage();
    }
    if (kind == "proportional") return make_proportional(ttf, size, out, leading);
    if (kind == "regular") return make_regular(ttf, size, out, colour);
    return usage();
}

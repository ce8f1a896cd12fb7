// The text form of a parsed node list, used by `zanto-pack parse` and by tests.
#include <string>

#include "markup/markup.h"

// Quotes byte by byte, and a null text reads as empty, giving "". For example, a tab (0x09)
// becomes \x09 and byte 0xE9 becomes \xe9, with lower-case hex from the table.
std::string markup_quote(const char* text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
        unsigned char c = *p;
        // Quote and backslash are tested before the printable range, since both lie within
        // 0x20..0x7E.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            out += char(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += '"';
    return out;
}

void markup_dump_node(const MarkupNode* n, std::string& out) {
    // Any kind other than these four keeps '?'.
    char letter = '?';
    switch (n->kind) {
    case KIND_WORD: letter = 'W'; break;
    case KIND_PRE_LINE: letter = 'L'; break;
    case KIND_OPEN: letter = 'O'; break;
    case KIND_CLOSE: letter = 'C'; break;
    }
    out += letter;
    // The fields are int8_t, so to_string writes them as digits, not as characters.
    out += " sa=" + std::to_string(n->space_after) + " lb=" + std::to_string(n->line_break) + " ";
    out += markup_quote(n->text);
    out += '\n';
    for (const MarkupAttribute* a = n->attributes; a; a = a->next) {
        out += "  A " + markup_quote(a->name);
        // A null value (no '=') leaves only the name, while an empty value writes = "".
        if (a->value) out += " = " + markup_quote(a->value);
        out += '\n';
    }
}

std::string markup_dump(const MarkupFile* file) {
    std::string out;
    // A null file gives an empty string.
    if (!file) return out;
    for (const MarkupNode* n = file->first; n; n = n->next) markup_dump_node(n, out);
    return out;
}

/*
 * Byte-wise substring search, exact or ignoring ASCII case, a prefix test, and escaping of control
 * bytes for printing.
 */
#include "common/strings.h"

namespace {

// Only a to z are shifted, so bytes above 0x7F must match exactly even in the case-insensitive
// search.
inline unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

template <bool CaseInsensitive>
int search(const char* pattern, const char* text) {
    if (!pattern || !text) return -1;
    for (int start = 0; text[start]; ++start) {
        int k = 0;
        for (;; ++k) {
            unsigned char p = pattern[k];
            if (!p) return start;
            unsigned char t = text[start + k];
            // Every later start leaves even less text, so none can hold the pattern and the search
            // ends here.
            if (!t) return -1;  // the pattern runs past the text's end
            if (CaseInsensitive ? upper(p) != upper(t) : p != t) break;
        }
    }
    // Reached only for empty text: an empty pattern matches it at 0.
    return pattern[0] ? -1 : 0;
}

}  // namespace

int find_substring(const char* pattern, const char* text) { return search<false>(pattern, text); }
int find_substring_ci(const char* pattern, const char* text) { return search<true>(pattern, text); }

bool begins_with_ci(const char* pattern, const char* text) {
    if (!pattern || !text) return false;
    for (; *pattern; ++pattern, ++text)
        if (!*text || upper(*pattern) != upper(*text)) return false;
    return true;
}

std::string escape_controls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Bytes 0x80 and above pass unchanged.
        if (c >= 0x20 && c != 0x7F) {
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // For example byte 0x1B becomes \x1B: high nibble, then low.
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Code page 1250 (Central European, Windows) against UTF-8 for the search
// dialog: the articles' letters are in this code page once parsed; the reader
// types UTF-8 and reads UTF-8 on the dialog. The tables are the common ones;
// the dialog's one difference is that the five bytes the code page leaves
// undefined stand for the C1 control of the same value, as the system's own
// conversion has them, so that every byte round-trips.
#include "search/search.h"

#include <cstdint>

#include "common/codepage.h"

namespace {

bool undefined_byte(uint32_t value) {
    return value == 0x81 || value == 0x83 || value == 0x88 || value == 0x90 || value == 0x98;
}

}  // namespace

bool cp1250_from_utf8(const std::string& utf8, std::string* out) {
    out->clear();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp = 0;
        const int length = utf8_decode(bytes, utf8.size(), i, &cp);
        if (length == 0) return false;
        i += size_t(length);
        const int byte = undefined_byte(cp) ? int(cp) : cp1250_from_unicode(cp);
        if (byte < 0) return false;
        out->push_back(char(byte));
    }
    return true;
}

std::string utf8_from_cp1250(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int32_t cp = cp1250_to_unicode(*p);
        utf8_append(out, cp < 0 ? *p : uint32_t(cp));
    }
    return out;
}

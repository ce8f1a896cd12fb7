// The article search. Every directory entry whose name holds ".zml" is
// parsed anew and its nodes walked once, as the parser makes them; an
// article is listed at its first hit, under the title met so far. Nothing
// of a parse is kept: the labels are copied and the targets point into the
// archive directory.
#include "search/search.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/strings.h"
#include "markup/markup.h"
#include "vdisk/vdisk.h"
#include "vdisk/vfile.h"

SearchState search_state;

bool search_skip_by_raw_bytes = true;
bool search_ascii_without_conversion = true;
bool search_by_directory_index = true;

const char SEARCH_HIDDEN_WORD[] = "quiet nooks";
const char SEARCH_HIDDEN_TARGET[] = "index.hdp";

namespace {

// The text box holds at most SEARCH_TEXT_MAX characters; anything typed past
// them is not part of the search text.
std::string cut_to_box(const char* text) {
    std::string s(text);
    int characters = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (++characters > SEARCH_TEXT_MAX) {
            s.resize(i);
            break;
        }
    }
    return s;
}

// A TITLE or AUTHOR name: a value that begins with a quote loses its first
// and its last character (a lone quote leaves nothing).
std::string strip_quotes(const char* value) {
    size_t n = std::strlen(value);
    if (n == 0 || value[0] != '"') return std::string(value, n);
    if (n == 1) return std::string();
    return std::string(value + 1, n - 2);
}

inline unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// `text` begins with `pattern` (length `n`), ASCII letters in any case: the
// same answer as find_substring_ci(pattern, text) == 0, without scanning the
// rest of the text when the start differs.
bool starts_with_ci(const char* text, const char* pattern, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        unsigned char t = text[k];
        if (!t || fold(t) != fold(static_cast<unsigned char>(pattern[k]))) return false;
    }
    return true;
}

struct Query {
    const char* text;    // code page 1250
    std::string folded;  // the same with ASCII letters in upper case
    size_t length;
    int by_author, by_content, whole_words;
    // The first two bytes in lower case and the bits that tell the cases
    // apart when they are ASCII letters; else the bytes themselves and 0.
    unsigned char any_case[2] = {}, case_bit[2] = {};
};

// find_substring_ci(q.text, text) >= 0, with the pattern folded once: every
// word of every article passes here.
[[maybe_unused]] bool contains_ci(const Query& q, const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(q.folded.data());
    const size_t n = q.length;
    const unsigned char first = p[0];
    for (const unsigned char* t = reinterpret_cast<const unsigned char*>(text); *t; ++t) {
        if (fold(*t) != first) continue;
        size_t k = 1;
        while (k < n && t[k] && fold(t[k]) == p[k]) ++k;
        if (k == n) return true;
        if (!t[k]) return false;  // the rest of the text is shorter than the pattern
    }
    return false;
}

// contains_ci for a text that may be read MARKUP_SCAN_PADDING bytes past
// its end (a scanned node's): sixteen bytes at a time, the positions that
// hold the pattern's first two letters in either case are found at once,
// and only those are compared further.
bool contains_ci_padded(const Query& q, const char* text) {
#if defined(__SSE2__)
    static_assert(MARKUP_SCAN_PADDING >= 16, "a scanned text is read 16 bytes at a time");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(q.folded.data());
    const size_t n = q.length;
    // A letter matches either case: the two differ only in bit 0x20.
    const __m128i want = _mm_set1_epi8(char(q.any_case[0]));
    const __m128i either = _mm_set1_epi8(char(q.case_bit[0]));
    const __m128i want2 = _mm_set1_epi8(char(q.any_case[1]));
    const __m128i either2 = _mm_set1_epi8(char(q.case_bit[1]));
    const __m128i zero = _mm_setzero_si128();
    for (const unsigned char* t = reinterpret_cast<const unsigned char*>(text);; t += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        unsigned starts = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, either), want)));
        if (n >= 2) {
            // The second byte must follow; the last position's follower is
            // in the next sixteen, so it stays a candidate.
            unsigned seconds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, either2), want2)));
            starts &= (seconds >> 1) | 0x8000u;
        }
        if (ends) starts &= (ends & (0u - ends)) - 1;  // only before the terminating zero
        for (; starts; starts &= starts - 1) {
            const unsigned char* s = t + __builtin_ctz(starts);
            size_t k = 1;
            while (k < n && s[k] && fold(s[k]) == p[k]) ++k;
            if (k == n) return true;
            if (!s[k]) return false;  // the rest of the text is shorter than the pattern
        }
        if (ends) return false;
    }
#else
    return contains_ci(q, text);
#endif
}

bool text_node_hits(const Query& q, const char* node_text) {
    switch (q.whole_words) {
    case 0:
        return contains_ci_padded(q, node_text);
    case 1:
        // Starts with the search text and is exactly as long.
        return starts_with_ci(node_text, q.text, q.length) && node_text[q.length] == '\0';
    default:
        return false;
    }
}

// ---- Skipping articles that cannot hit -------------------------------------
//
// Parsing is the cost of a search, and most articles do not hold the search
// text at all. That can be told from a member's raw bytes, without parsing:
// every byte of a word, a preformatted line or an attribute value comes from
// the same byte in the file, except for three changes the parser makes.
//  - Entities, tabs and line ends: they produce '"', '<', '>', '&' and
//    blanks, so these characters of the text are not looked for; the
//    stretches between them are (see RawPiece).
//  - Polish letters of code pages 852 and Mazovia become code page 1250: a
//    1250 letter may stand in the file as its 852 or Mazovia code. Only
//    these 18 letters change, and only into the 1250 row.
//  - Upper-casing: tag and attribute names only, never text or values.
// So when no stretch of the raw bytes matches the text, with each position
// accepting the letter in either ASCII case or any code that converts into
// it, the article cannot hit and is not parsed. Files read from outside the
// archive are always parsed.

// The Polish letters Ą Ć Ę Ł Ń Ó Ś Ż Ź ą ć ę ł ń ó ś ż ź in the parser's
// three code pages: 852, Mazovia, 1250.
const unsigned char kPolishRows[3][18] = {
    {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0xBD, 0x8D, 0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xBE, 0xAB},
    {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA1, 0xA0, 0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA7, 0xA6},
    {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0xAF, 0x8F, 0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0xBF, 0x9F},
};

// A text is cut into pieces at the characters entities, tabs and line ends
// can produce (blank, '"', '<', '>', '&'); everything between two of them in
// a hit comes byte for byte from one stretch of the raw bytes. A hit lies in
// one word, preformatted line or AUTHOR name, which the parser makes from
// the file's bytes in their order, so the pieces of a hit stand in the raw
// bytes one after the other, in the text's order.
struct RawPiece {
    // For each position of the piece, the raw bytes that can become its byte.
    std::vector<std::array<bool, 256>> accepts;
    // The bytes position 0 and 1 accept (at most three: either ASCII case,
    // or a 1250 letter with its 852 and Mazovia codes); 0 when fewer.
    unsigned char first[2][3] = {};
};
struct RawPattern {
    std::vector<RawPiece> pieces;
};

bool is_made_by_parser(unsigned char c) { return c == ' ' || c == '"' || c == '<' || c == '>' || c == '&'; }

bool make_raw_pattern(const std::string& wanted, RawPattern* pattern) {
    pattern->pieces.clear();
    RawPiece piece;
    auto finish = [&] {
        if (!piece.accepts.empty()) pattern->pieces.push_back(piece);
        piece = RawPiece{};
    };
    for (unsigned char c : wanted) {
        if (is_made_by_parser(c)) {
            finish();
            continue;
        }
        std::array<bool, 256> a{};
        a[c] = true;
        if (c >= 'a' && c <= 'z') a[c - 32] = true;
        if (c >= 'A' && c <= 'Z') a[c + 32] = true;
        for (int k = 0; k < 18; ++k) {
            if (kPolishRows[2][k] != c) continue;
            a[kPolishRows[0][k]] = true;
            a[kPolishRows[1][k]] = true;
        }
        size_t at = piece.accepts.size();
        if (at < 2) {
            int n = 0;
            // Never more than three bytes (see above); the bound only keeps
            // the array safe.
            for (int b = 0; b < 256 && n < 3; ++b)
                if (a[b]) piece.first[at][n++] = (unsigned char)b;
            // A byte 0 stands for "none": one accepted byte repeats instead.
            for (; n < 3; ++n) piece.first[at][n] = piece.first[at][0];
        }
        piece.accepts.push_back(a);
    }
    finish();
    return !pattern->pieces.empty();
}

// The first position at or after `from` where `piece` stands in the raw
// bytes, or `size` when it stands nowhere.
size_t raw_find(const unsigned char* data, size_t size, size_t from, const RawPiece& piece) {
    const size_t n = piece.accepts.size();
    if (n > size || from > size - n) return size;
    const size_t last = size - n;
    size_t i = from;
    auto matches_at = [&](size_t at) {
        size_t k = 0;
        while (k < n && piece.accepts[k][data[at + k]]) ++k;
        return k == n;
    };
#if defined(__SSE2__)
    // Sixteen candidate positions at a time: those whose byte (and the next
    // one's) is accepted by the piece's first (and second) position.
    const int second = n >= 2 ? 1 : 0;
    const __m128i a0 = _mm_set1_epi8(char(piece.first[0][0])), a1 = _mm_set1_epi8(char(piece.first[0][1])),
                  a2 = _mm_set1_epi8(char(piece.first[0][2]));
    const __m128i b0 = _mm_set1_epi8(char(piece.first[second][0])),
                  b1 = _mm_set1_epi8(char(piece.first[second][1])),
                  b2 = _mm_set1_epi8(char(piece.first[second][2]));
    for (; i + 16 + size_t(second) <= size && i <= last; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + second));
        __m128i x = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a0), _mm_cmpeq_epi8(v, a1)), _mm_cmpeq_epi8(v, a2));
        __m128i y = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, b0), _mm_cmpeq_epi8(w, b1)), _mm_cmpeq_epi8(w, b2));
        for (unsigned m = unsigned(_mm_movemask_epi8(_mm_and_si128(x, y))); m; m &= m - 1) {
            size_t at = i + size_t(__builtin_ctz(m));
            if (at > last) return size;
            if (matches_at(at)) return at;
        }
    }
#endif
    for (; i <= last; ++i)
        if (matches_at(i)) return i;
    return size;
}

// Every piece, one after the other.
bool raw_contains(const unsigned char* data, size_t size, const RawPattern& pattern) {
    size_t from = 0;
    for (const RawPiece& piece : pattern.pieces) {
        size_t at = raw_find(data, size, from, piece);
        if (at == size) return false;
        from = at + piece.accepts.size();
    }
    return true;
}

// ---- Walking an article --------------------------------------------------

// The walk of one article, node by node as the parser makes them: whether
// it hits, with the title met before its first hit.
struct ArticleWalk {
    const Query* q = nullptr;
    const RawPattern* raw = nullptr;  // null: every article is parsed
    std::string title;
    bool has_title = false;
    bool hit = false;
};

// false when an archive member's raw bytes certainly hold no hit: it is
// not parsed (files outside the archive always are).
bool may_hit(const unsigned char* bytes, size_t size, void* context) {
    const ArticleWalk& w = *static_cast<const ArticleWalk*>(context);
    return !w.raw || !bytes || raw_contains(bytes, size, *w.raw);
}

// One node of the walk; true (stop parsing) at the first hit.
bool walk_node(const MarkupNode* node, void* context) {
    ArticleWalk& w = *static_cast<ArticleWalk*>(context);
    const Query& q = *w.q;
    if (!node->text) return false;
    if (node->type == NODE_TEXT) {
        if (q.by_content == 1 && text_node_hits(q, node->text)) w.hit = true;
        return w.hit;
    }
    if (node->type != NODE_TAG) return false;
    if (std::strcmp(node->text, "TITLE") == 0) {
        for (const MarkupAttribute* a = node->attributes; a; a = a->next) {
            if (a->value && a->name && std::strcmp(a->name, "NAME") == 0) {
                w.title = strip_quotes(a->value);
                w.has_title = true;
            }
        }
    } else if (q.by_author == 1 && std::strcmp(node->text, "AUTHOR") == 0) {
        for (const MarkupAttribute* a = node->attributes; a; a = a->next) {
            if (a->value && a->name && std::strcmp(a->name, "NAME") == 0) {
                std::string name = strip_quotes(a->value);
                if (starts_with_ci(name.c_str(), q.text, q.length)) w.hit = true;
            }
        }
    }
    return w.hit;
}

}  // namespace

void search_reset() {
    search_state = SearchState{};
    search_skip_by_raw_bytes = true;
    search_by_directory_index = true;
    search_ascii_without_conversion = true;
}

void search_articles(const char* text, int author, int content, int whole) {
    search_state.search_labels.clear();
    search_state.results.clear();
    search_state.flist = 0;

    std::string typed = cut_to_box(text ? text : "");
    if (typed.empty()) return;

    if (typed == SEARCH_HIDDEN_WORD) {
        search_state.search_labels.push_back(typed + " =)");
        search_state.results.push_back(SEARCH_HIDDEN_TARGET);
        search_state.flist = 1;
        return;
    }

    // The articles are in code page 1250; a text it cannot hold (or that is
    // not UTF-8 at all) can equal nothing in them, so no article is walked.
    std::string wanted;
    bool content_can_hit = content == 1 && (whole == 0 || whole == 1);
    if (cp1250_from_utf8(typed, &wanted) && (author == 1 || content_can_hit)) {
        Query q{wanted.c_str(), wanted, wanted.size(), author, content, whole};
        for (char& c : q.folded) c = char(fold(static_cast<unsigned char>(c)));
        for (size_t k = 0; k < 2 && k < q.length; ++k) {
            const unsigned char c = static_cast<unsigned char>(q.folded[k]);
            const bool letter = c >= 'A' && c <= 'Z';
            q.any_case[k] = letter ? c | 0x20 : c;
            q.case_bit[k] = letter ? 0x20 : 0;
        }
        RawPattern raw;
        bool filter = search_skip_by_raw_bytes && make_raw_pattern(wanted, &raw);
        // A text of ASCII alone hits the same words whether an article's
        // Polish letters are converted from 852 or Mazovia or not (the
        // conversion touches no ASCII byte, and the comparison folds only
        // ASCII letters), so the articles are scanned as they are, which
        // spares looking at every byte of each to choose its code page.
        // Only the title of a hit is converted, as the parse would have.
        const bool unconverted =
            search_ascii_without_conversion &&
            std::all_of(wanted.begin(), wanted.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        int count = vdisk_entry_count();
        for (int i = 0; i < count; ++i) {
            const DirectoryEntry* entry = vdisk_entry(i);
            if (!entry || find_substring(".zml", entry->name) < 0) continue;
            // The article is walked as it is parsed and nothing of it is kept;
            // the parse stops at the first hit. One that cannot be read has
            // no nodes and no hits.
            ArticleWalk walk;
            walk.q = &q;
            walk.raw = filter ? &raw : nullptr;
            // Opening the article by its name would take the first member
            // whose name begins with it (an earlier "A.ZML" for "a.zml"): the
            // archive's name index finds that member at once.
            if (search_by_directory_index) {
                const int index = vdisk_find(entry->name);
                if (!unconverted) {
                    markup_scan_member(index, walk_node, &walk, may_hit);
                } else {
                    markup_scan_member_unconverted(index, walk_node, &walk, may_hit);
                    if (walk.hit && std::any_of(walk.title.begin(), walk.title.end(),
                                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
                        unsigned char table[256];
                        markup_member_conversion(index, table);
                        for (char& c : walk.title) c = char(table[static_cast<unsigned char>(c)]);
                    }
                }
            } else {
                markup_scan(entry->name, walk_node, &walk, may_hit);
            }
            if (walk.hit) {
                search_state.search_labels.push_back(utf8_from_cp1250(walk.has_title ? walk.title.c_str() : entry->name));
                search_state.results.push_back(entry->name);
                ++search_state.flist;
            }
        }
    }

    if (search_state.search_labels.empty()) search_state.search_labels.push_back("'" + typed + "' not found :(");
}

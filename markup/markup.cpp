// The markup parser. A parse runs in the order: encoding detection over the
// whole file, tokenizing (character reader, conversion, delimiter test),
// closing the file, attribute splitting, upper-casing, entity decoding.
//
// Documents written for this reader depend on the tokenizer's exact
// behaviour, including its oddities (the lost last word of an archive member,
// the empty node after a real file, the empty tag that swallows the rest of
// the file), so the steps below follow the rules one by one.
//
// Attribute splitting, upper-casing and entity decoding touch one node each
// and read no file, so each node gets them right when it is made.
//
// The file is taken into memory once: an archive member is read in place
// through its data pointer, a real file is read whole. The tokenizer then
// works on a small source that keeps the two end-of-file behaviours of the
// file access layer: a member is at its end right after its last byte, a
// real file only after a read has failed there (which delivers one -1).
//
// A parse takes its nodes, their texts and attributes from an arena of big
// blocks owned by the file, released at once with the file: a node costs a
// pointer bump instead of an allocation and a release. What is added or set
// later (markup_node_append, markup_node_set_text) is allocated on its own.
//
// markup_scan runs the same tokenizer but hands each node to a visitor and
// forgets it, for the search, which walks every article once and keeps
// nothing of it. markup_parse_each hands over the nodes of the list itself,
// each once it is final, keeping only the few since the last word.
#include "markup/markup.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vdisk/vdisk.h"
#include "vdisk/vfile.h"

namespace {

// ---- the bytes of the file ------------------------------------------------

struct Source {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool host = false;      // real-file end-of-file rules
    bool host_eof = false;  // a read has failed at the end
};

inline int source_getc(Source& s) {
    if (s.pos < s.size) return (signed char)s.bytes[s.pos++];
    if (s.host) s.host_eof = true;
    return -1;
}

inline bool source_eof(const Source& s) { return s.host ? s.host_eof : s.pos >= s.size; }

// Reads a real file to its end. False when memory runs out. The buffer is
// made the file's size (and a byte to see its end) at once, so that a big
// file is not copied from buffer to doubled buffer on the way in.
bool read_host_file(VFile* f, std::vector<unsigned char>& out) {
    try {
        size_t used = 0;
        size_t first = 65536;
        struct stat st;
        if (f->host_file && fstat(fileno(f->host_file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
            first = size_t(st.st_size) + 1;
        out.resize(first);
        for (;;) {
            if (used == out.size()) out.resize(out.size() * 2);
            int got = vfile_read(out.data() + used, 1, int(out.size() - used), f);
            if (got <= 0) break;
            used += size_t(got);
        }
        out.resize(used);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---- encoding detection and conversion --------------------------------------

// The Polish letters A, C, E, L, N, O, S, Z-dot, Z-acute with their marks,
// capitals then small letters, in three encodings.
const unsigned char encoding_rows[3][18] = {
    // IBM code page 852
    {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0xBD, 0x8D, 0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xBE, 0xAB},
    // Mazovia
    {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA1, 0xA0, 0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA7, 0xA6},
    // Windows-1250, the encoding everything is converted to
    {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0xAF, 0x8F, 0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0xBF, 0x9F},
};

// Fills `table` with the byte conversion for the file's bytes: identity
// unless a row has more of its letters in the file than the rows before it.
void detect_encoding(const unsigned char* bytes, size_t size, unsigned char table[256]) {
    // Only bytes 0x86 and above are counted below, so runs of ASCII bytes
    // are passed over 32 or 8 at a time.
    size_t counts[256] = {};
    size_t sums[3] = {};  // the letters of each row met
    size_t k = 0;
#if defined(__SSE2__)
    // The fast way looks only at the bytes with the high bit set, found 32
    // at a time (a Polish text has one in every few bytes, and no block is
    // without), and adds up the three rows at once: spread[b] has bit 0, 21
    // and 42 set when b is a letter of row 0, 1 and 2. A 64 KiB stretch adds
    // at most 65,536 to a field, well within its 21 bits.
    if (markup_fast_tokenizer) {
        static const std::array<uint64_t, 256> spread = [] {
            std::array<uint64_t, 256> t{};
            for (int row = 0; row < 3; ++row)
                for (unsigned char code : encoding_rows[row]) t[code] |= uint64_t(1) << (21 * row);
            return t;
        }();
        constexpr uint64_t field = (uint64_t(1) << 21) - 1;
        while (k + 32 <= size) {
            const size_t stretch_end = k + std::min<size_t>(size - k, 65536);
            uint64_t tally = 0;
            for (; k + 32 <= stretch_end; k += 32) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k + 16));
                uint32_t high = uint32_t(_mm_movemask_epi8(a)) | uint32_t(_mm_movemask_epi8(b)) << 16;
                for (; high; high &= high - 1) tally += spread[bytes[k + unsigned(__builtin_ctz(high))]];
            }
            for (int row = 0; row < 3; ++row) sums[row] += (tally >> (21 * row)) & field;
        }
    }
#endif
    for (; k + 32 <= size; k += 32) {
        uint64_t w[4];
        std::memcpy(w, bytes + k, 32);
        if (!((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull)) continue;
        for (int j = 0; j < 32; ++j) counts[bytes[k + j]]++;
    }
    for (; k + 8 <= size; k += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + k, 8);
        if (!(word & 0x8080808080808080ull)) continue;
        for (int j = 0; j < 8; ++j) counts[bytes[k + j]]++;
    }
    for (; k < size; ++k) counts[bytes[k]]++;
    for (int row = 0; row < 3; ++row)
        for (unsigned char code : encoding_rows[row]) sums[row] += counts[code];
    int best = -1;
    size_t best_sum = 0;
    for (int row = 0; row < 3; ++row) {
        if (sums[row] > best_sum) {
            best = row;
            best_sum = sums[row];
        }
    }
    for (int b = 0; b < 256; ++b) table[b] = (unsigned char)b;
    if (best < 0) return;
    // The first position of a byte in its row decides; walk backwards so
    // that earlier positions overwrite later ones.
    for (int k = 17; k >= 0; --k) table[encoding_rows[best][k]] = encoding_rows[2][k];
}

// ---- the tokenizer ----------------------------------------------------------

struct Tokenizer {
    Source src;
    unsigned char convert[256];
    bool identity = false;  // `convert` changes no byte
    uint32_t column = 0;  // characters delivered since the last line feed
    size_t char_pos = 0;     // the source offset of the last character delivered (a tab's spaces: the tab)
    size_t token_start = 0;  // the source offset where the token being collected began
    size_t tag_start = 0;    // the source offset of the '<' that opened the last tag
    int tab_left = 0;     // spaces still owed by a tab
    int in_tag = 0, tag_open = 0, pre = 0;
    int space_seen = 0, line_break_seen = 0;
    bool tag_ended_file = false; // a real file's end closed a tag
};

// The character reader: tabs become spaces up to the next stop, line ends
// become spaces outside preformatted text, then the encoding is converted.
inline int next_char(Tokenizer& t) {
    int c;
    if (t.tab_left > 0) {
        t.tab_left--;
        c = ' ';
    } else {
        t.char_pos = t.src.pos;
        c = source_getc(t.src);
        if (c == '\n') t.column = 0;
        if (c == '\t') {
            // The stop is taken from the column before this space counts,
            // so a tab yields 8 - column % 8 spaces after this one.
            t.tab_left = 8 - int(t.column % 8);
            c = ' ';
        } else if (!t.pre && (c == '\r' || c == '\n')) {
            c = ' ';
        }
    }
    t.column++;
    return (signed char)t.convert[(unsigned char)c];
}

// The delimiter test. It changes tag_open, so a '>' is a delimiter only the
// first time it is tested; every other answer repeats.
inline bool is_delimiter(Tokenizer& t, int c) {
    t.space_seen = 0;
    t.line_break_seen = 0;
    if (c == ' ' && !t.pre && !t.in_tag) {
        t.space_seen = 1;
        return true;
    }
    if (c == '>' && t.tag_open) {
        t.tag_open = 0;
        return true;
    }
    if (c == -1) return true;  // the end of a real file, or a byte 0xFF
    if (c == '<' && !t.in_tag) {
        t.tag_open = 1;
        t.tag_start = t.char_pos;
        return true;
    }
    if ((c == '\r' || c == '\n') && !t.in_tag) {
        t.space_seen = 1;
        t.line_break_seen = 1;
        return true;
    }
    return false;
}

// The bytes that mean nothing to the character reader or the delimiter
// test in any state: everything but tab, line ends, blank, '<', '>' and
// 0xFF (which reads as -1). Such a byte only becomes its converted self and
// one more character of the token; the conversion never turns it into one
// of these (the Polish rows hold none of them).
struct OrdinaryTable {
    bool ordinary[256];
    constexpr OrdinaryTable() : ordinary() {
        for (int b = 0; b < 256; ++b) ordinary[b] = true;
        for (int b : {int('\t'), int('\n'), int('\r'), int(' '), int('<'), int('>'), 0xFF}) ordinary[b] = false;
    }
};
constexpr OrdinaryTable ordinary_bytes;

}  // namespace

bool markup_fast_tokenizer = true;

// ---- the arena ----------------------------------------------------------------

struct MarkupArena {
    struct Block {
        Block* next;
        size_t size;
    };
    Block* blocks = nullptr;  // newest first
    char* free = nullptr;
    char* end = nullptr;
    size_t next_size = 32 * 1024;
    // Some node of the file owns memory of its own (a text set later, a node
    // added later): the file's release has to walk the list.
    bool heap_parts = false;
};

namespace {

constexpr size_t ARENA_BLOCK_MAX = 1024 * 1024;

void* arena_alloc(MarkupArena* a, size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    if (size_t(a->end - a->free) < bytes) {
        size_t size = std::max(a->next_size, bytes + sizeof(MarkupArena::Block));
        void* raw = ::operator new(size, std::nothrow);
        if (!raw) return nullptr;
        auto* block = static_cast<MarkupArena::Block*>(raw);
        block->next = a->blocks;
        block->size = size;
        a->blocks = block;
        a->free = reinterpret_cast<char*>(block + 1);
        a->end = static_cast<char*>(raw) + size;
        a->next_size = std::min(ARENA_BLOCK_MAX, a->next_size * 2);
    }
    void* at = a->free;
    a->free += bytes;
    return at;
}

void arena_free(MarkupArena* a) {
    if (!a) return;
    for (MarkupArena::Block* b = a->blocks; b;) {
        MarkupArena::Block* next = b->next;
        ::operator delete(b);
        b = next;
    }
    delete a;
}

// A node added later: a record of its own, text set through markup_node_set_text.
MarkupNode* new_node() { return new (std::nothrow) MarkupNode; }

// A parsed node: its record with the text right after it, in the arena.
MarkupNode* new_arena_node(MarkupArena* a, size_t text_bytes) {
    void* block = arena_alloc(a, sizeof(MarkupNode) + text_bytes);
    if (!block) return nullptr;
    MarkupNode* node = new (block) MarkupNode;
    node->arena = a;
    node->text = reinterpret_cast<char*>(node + 1);
    return node;
}

// Releases what the node owns; the record too unless it is the arena's.
void free_node(MarkupNode* node) {
    if (node->owns_text) delete[] node->text;
    node->text = nullptr;
    node->owns_text = 0;
    if (node->arena) return;  // the record and its attributes stay in the arena until the file goes
    for (MarkupAttribute* a = node->attributes; a;) {
        MarkupAttribute* next = a->next;
        delete a;
        a = next;
    }
    delete node;
}

void link_last(MarkupFile* file, MarkupNode* node) {
    if (file->last)
        file->last->next = node;
    else
        file->first = node;
    file->last = node;
}

// A new attribute record for `node`, not linked yet: from its arena for a
// parsed node, as the node is.
MarkupAttribute* new_attribute(MarkupNode* node) {
    if (node->arena) {
        void* block = arena_alloc(node->arena, sizeof(MarkupAttribute));
        return block ? new (block) MarkupAttribute : nullptr;
    }
    return new (std::nothrow) MarkupAttribute;
}

// Takes the ordinary bytes that follow into the token at tok[i], as the
// character reader and the delimiter test would one by one: each becomes its
// converted self and counts one column; a token at its longest keeps its
// first characters. Stops at the first other byte or the end of the bytes.
// Sets `amp` when an '&' went into the token. Returns the new length.
#if defined(__SSE2__)
// The positions among sixteen bytes that are not ordinary, and those that hold '&'.
inline unsigned other_bytes(__m128i v, unsigned* amps) {
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xFF)))));
    *amps = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
    return unsigned(_mm_movemask_epi8(hit));
}

// Stores the first n of sixteen bytes at `to`, zeros after them: the
// terminating zero is then already in place, and a reader that loads the
// token sixteen bytes at a time gets it from this one store (a load over
// several recent smaller stores waits for them).
inline void store_first(char* to, __m128i v, int n) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), index);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_and_si128(v, keep));
}
#endif

inline int take_ordinary(Tokenizer& t, char* tok, int i, int longest, bool& amp) {
    const unsigned char* p = t.src.bytes + t.src.pos;
    const unsigned char* const start = p;
    const unsigned char* const end = t.src.bytes + t.src.size;
#if defined(__SSE2__)
    if (t.identity) {
        // Sixteen bytes at a time: copied whole, the token grows by the
        // ordinary bytes before the first other one.
        while (end - p >= 16 && i + 16 <= longest) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            unsigned amps;
            unsigned other = other_bytes(v, &amps);
            if (other) {
                int n = __builtin_ctz(other);
                store_first(tok + i, v, n);
                if (amps & ((1u << n) - 1)) amp = true;
                i += n;
                p += n;
                t.column += uint32_t(p - start);
                t.src.pos = size_t(p - t.src.bytes);
                return i;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(tok + i), v);
            if (amps) amp = true;
            i += 16;
            p += 16;
        }
    }
#endif
    while (p < end && ordinary_bytes.ordinary[*p]) {
        unsigned char b = *p++;
        if (b == '&') amp = true;
        tok[i] = char(t.convert[b]);
        if (i < longest) i++;
    }
    t.column += uint32_t(p - start);
    t.src.pos = size_t(p - t.src.bytes);
    return i;
}

// ---- attributes, upper case, entities ----------------------------------------

// The first `what` outside double quotes (a '"' toggles), or null.
char* find_unquoted(char* s, char what) {
    bool quoted = false;
    for (; *s; ++s) {
        if (*s == '"')
            quoted = !quoted;
        else if (*s == what && !quoted)
            return s;
    }
    return nullptr;
}

// Cuts a tag's text into its name and attributes, in place.
template <class Sink>
bool split_attributes(Sink& sink, MarkupNode* node) {
    char* text = node->text;
    if (text[0] == '!') return true;  // a comment stays whole
    char* space = find_unquoted(text, ' ');
    if (!space || space == text) return true;
    *space = 0;
    char* rest = space + 1;
    MarkupAttribute* last = nullptr;  // the list grows at its end
    for (;;) {
        MarkupAttribute* a = sink.attribute(node);
        if (!a) return false;
        (last ? last->next : node->attributes) = a;
        last = a;
        a->name = rest;
        size_t len = std::strlen(rest);
        if (len > 0 && rest[len - 1] == ' ') rest[len - 1] = 0;
        if (char* eq = find_unquoted(a->name, '=')) {
            *eq = 0;
            a->value = eq + 1;
        }
        char* next = a->value ? find_unquoted(a->value, ' ') : nullptr;
        if (!next) break;
        *next = 0;
        rest = next + 1;
    }
    return true;
}

void upper_case(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = char(*s - 32);
}

struct Entity {
    const char* ref;
    size_t len;
    char ch;
};
const Entity entities[] = {
    {"&quot;", 6, '"'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&nbsp;", 6, ' '},
};

// Replaces the five entity references, left to right, in place; a replaced
// character is not looked at again.
void decode_entities(char* s) {
    char* in = std::strchr(s, '&');
    if (!in) return;
    char* out = in;
    while (*in) {
        if (*in == '&') {
            const Entity* hit = nullptr;
            for (const Entity& e : entities)
                if (!std::strncmp(in, e.ref, e.len)) {
                    hit = &e;
                    break;
                }
            if (hit) {
                *out++ = hit->ch;
                in += hit->len;
                continue;
            }
        }
        *out++ = *in++;
    }
    *out = 0;
}

// Collects the nodes of the file into `file`. False when memory runs out.
// Each node is finished as soon as it is made (a tag split into its
// attributes and upper-cased, a text's entities decoded): these steps look at
// one node alone, so doing them while the node is fresh in the cache gives
// the same list as doing them after the file is closed.
//
// The sink makes the nodes: node(tok, len, terminated) gives a node holding
// the token (null when memory runs out; `terminated` when tok[len] is zero), attribute(node) one more attribute of it,
// done(node) takes the finished node and answers whether to stop.
template <class Sink>
bool tokenize(Tokenizer& t, Sink& sink) {
    // The padding lets a scanned node's text be read a word past its end.
    static char tok[MARKUP_TOKEN_SIZE + MARKUP_SCAN_PADDING];
    constexpr int longest = MARKUP_TOKEN_SIZE - 1;
    int i = 0;
    MarkupNode* last_text = nullptr;
    int at_token_start = 1;
    bool amp = false;  // an '&' is in the token
    // A word of running text that a blank ended, made by the fast paths below:
    // the node the character-by-character steps would make. `terminated`:
    // tok[n] is zero already. Null when memory runs out.
    auto running_word = [&](int n, bool has_amp, bool terminated, size_t start) -> MarkupNode* {
        MarkupNode* node = sink.node(tok, n, terminated);
        if (!node) return nullptr;
        node->source_offset = uint32_t(start);
        node->line_break = 0;
        node->space_after = 1;
        node->type = NODE_TEXT;
        node->kind = KIND_WORD;
        last_text = node;
        if (has_amp) decode_entities(node->text);
        at_token_start = 1;
        return node;
    };

    while (!source_eof(t.src)) {
        // Running text, the bulk of an article: between tags, outside
        // preformatted text, no tab owed, at the start of a token. A word
        // of ordinary bytes ended by a blank is made here in one go; the
        // character-by-character steps below would give the same node (a
        // word with a space after it) and the same state afterwards. Any
        // other byte leaves the rest to them.
        if (markup_fast_tokenizer && i == 0 && !t.in_tag && !t.pre && !t.tag_open && t.tab_left == 0) {
            const unsigned char* const end = t.src.bytes + t.src.size;
#if defined(__SSE2__)
            // Words shorter than sixteen bytes, each ended by a blank, taken
            // from 64 bytes at a time: the blanks (and other bytes) of the
            // whole stretch are found at once, then its words are made one
            // after the other without looking at the bytes again. A word
            // that runs past the stretch starts the next one; anything else
            // is left to the steps below.
            while (t.identity && t.src.size - t.src.pos >= 64 + 16) {
                const unsigned char* p = t.src.bytes + t.src.pos;
                uint64_t other = 0, amps = 0;
                for (int k = 0; k < 4; ++k) {
                    unsigned a;
                    unsigned o = other_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), &a);
                    other |= uint64_t(o) << (16 * k);
                    amps |= uint64_t(a) << (16 * k);
                }
                unsigned s = 0;
                bool leave = false;
                for (; other; other &= other - 1) {
                    unsigned e = unsigned(__builtin_ctzll(other));
                    unsigned n = e - s;
                    if (n == 0 || n > 15 || p[e] != ' ') {
                        leave = true;
                        break;
                    }
                    store_first(tok, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s)), int(n));
                    amp = ((amps >> s) & ((uint64_t(1) << n) - 1)) != 0;
                    s = e + 1;
                    MarkupNode* node = running_word(int(n), amp, true, t.src.pos + (s - n - 1));
                    if (!node) return false;
                    amp = false;
                    if (sink.done(node)) return true;
                }
                t.src.pos += s;
                t.column += s;
                if (leave || s == 0) break;
            }
            // The same sixteen bytes at a time.
            while (t.identity && t.src.size - t.src.pos >= 16) {
                const unsigned char* p = t.src.bytes + t.src.pos;
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                unsigned amps;
                unsigned other = other_bytes(v, &amps);
                if (!other) break;
                int n = __builtin_ctz(other);
                if (n == 0 || p[n] != ' ') break;
                store_first(tok, v, n);
                amp = (amps & ((1u << n) - 1)) != 0;
                t.src.pos += size_t(n) + 1;
                t.column += uint32_t(n) + 1;
                MarkupNode* node = running_word(n, amp, true, t.src.pos - size_t(n) - 1);
                if (!node) return false;
                amp = false;
                if (sink.done(node)) return true;
            }
#endif
            while (t.src.pos < t.src.size && ordinary_bytes.ordinary[t.src.bytes[t.src.pos]]) {
                at_token_start = 0;
                t.token_start = t.src.pos;
                i = take_ordinary(t, tok, 0, longest, amp);
                if (t.src.bytes + t.src.pos == end || t.src.bytes[t.src.pos] != ' ') break;
                t.src.pos++;
                t.column++;
                MarkupNode* node = running_word(i, amp, false, t.token_start);
                if (!node) return false;
                i = 0;
                amp = false;
                if (sink.done(node)) return true;
            }
            if (source_eof(t.src)) break;
        }
        int c = next_char(t);
        tok[i] = char(c);
        if (i == 0 && c != -1) {
            // Leading delimiters are dropped; a run of them outside a tag
            // that holds a space marks the previous word as spaced.
            while (!t.pre && is_delimiter(t, c) && !source_eof(t.src)) {
                if (!t.in_tag && at_token_start && t.space_seen) {
                    if (last_text) last_text->space_after = 1;
                    at_token_start = 0;
                }
                c = next_char(t);
                tok[0] = char(c);
            }
        }
        if (i == 0) t.token_start = t.char_pos;
        at_token_start = 0;
        if (!is_delimiter(t, c)) {
            // A token longer than the buffer keeps its first characters; the
            // rest, up to its delimiter, is cut off.
            if (i < longest) i++;
            if (c == '&') amp = true;
            // The rest of the token's ordinary bytes, without the round
            // through the character reader and the delimiter test: for them
            // each would only convert the byte and count the column. A tab
            // still owed keeps the slow way.
            if (markup_fast_tokenizer && t.tab_left == 0) i = take_ordinary(t, tok, i, longest, amp);
        } else {
            MarkupNode* node = sink.node(tok, i);
            if (!node) return false;
            node->line_break = t.line_break_seen;
            node->space_after = t.space_seen;
            node->source_offset = uint32_t(t.in_tag ? t.tag_start : t.token_start);
            if (!t.in_tag) {
                node->type = NODE_TEXT;
                node->kind = t.pre ? KIND_PRE_LINE : KIND_WORD;
                last_text = node;
                if (amp) decode_entities(node->text);
            } else {
                node->type = NODE_TAG;
                if (c == -1 && t.src.host_eof) t.tag_ended_file = true;
                if (node->text[0] == '/') {
                    node->kind = KIND_CLOSE;
                    node->text++;
                    if (!std::strcmp(node->text, "pre") || !std::strcmp(node->text, "PRE")) t.pre = 0;
                } else {
                    node->kind = KIND_OPEN;
                    if (!std::strcmp(node->text, "pre") || !std::strcmp(node->text, "PRE")) t.pre = 1;
                }
                if (!split_attributes(sink, node)) return false;
                upper_case(node->text);
                for (MarkupAttribute* a = node->attributes; a; a = a->next) upper_case(a->name);
            }
            t.in_tag = (c == '<') ? 1 : 0;
            i = 0;
            amp = false;
            at_token_start = 1;
            if (sink.done(node)) return true;
        }
        if (t.tag_open) t.in_tag = 1;
    }
    return true;  // a token that never met its delimiter is dropped
}

char* copy_text(const char* text) {
    size_t len = std::strlen(text);
    char* copy = new (std::nothrow) char[len + 1];
    if (copy) std::memcpy(copy, text, len + 1);
    return copy;
}

// Builds the file's node list in its arena.
struct ListSink {
    MarkupFile* file;
    MarkupNode* node(const char* tok, int len, bool = false) {
        MarkupNode* n = new_arena_node(file->arena, size_t(len) + 1);
        if (!n) return nullptr;
        std::memcpy(n->text, tok, size_t(len));
        n->text[len] = 0;
        link_last(file, n);
        return n;
    }
    MarkupAttribute* attribute(MarkupNode* n) { return new_attribute(n); }
    bool done(MarkupNode*) { return false; }
};

// One node record and one set of attributes, reused for every node; the
// text stays in the tokenizer's buffer.
struct ScanSink {
    MarkupVisitor visit;
    void* context;
    MarkupNode scratch;
    std::deque<MarkupAttribute> attributes;  // grows without moving what it holds
    size_t used = 0;

    // `terminated`: tok[len] is zero already (see store_first); not writing
    // it again keeps the text one store.
    MarkupNode* node(char* tok, int len, bool terminated = false) {
        if (!terminated) tok[len] = 0;
        scratch.text = tok;
        scratch.attributes = nullptr;
        used = 0;
        return &scratch;
    }
    MarkupAttribute* attribute(MarkupNode*) {
        try {
            if (used == attributes.size()) attributes.emplace_back();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        MarkupAttribute* a = &attributes[used++];
        *a = MarkupAttribute{};
        return a;
    }
    bool done(MarkupNode* n) { return visit(n, context); }
};

// Hands each node of the list a parse makes to a visitor once the node is
// final. A word's space_after may still be set by a blank after the tags
// that follow it, so the nodes from the last word on are held until the next
// word is made or the file ends; nothing older is kept. A node's attributes
// sit in one pool in node order, so the oldest node's are at its front.
struct EachSink {
    struct Held {
        MarkupNode node;
        std::vector<char> bytes;
        size_t attributes = 0;
    };
    MarkupVisitor visit;
    void* context;
    std::deque<Held> held;
    std::deque<MarkupAttribute> pool;
    bool stopped = false;

    MarkupNode* node(const char* tok, int len, bool = false) {
        try {
            Held& h = held.emplace_back();
            h.bytes.assign(tok, tok + len);
            h.bytes.push_back(0);
            h.node.text = h.bytes.data();
            return &h.node;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    MarkupAttribute* attribute(MarkupNode*) {
        try {
            pool.emplace_back();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        held.back().attributes++;  // the node being split is the newest
        return &pool.back();
    }
    // Visits and forgets the held nodes but the newest `keep`; true when
    // the visitor asked to stop.
    bool release(size_t keep) {
        while (!stopped && held.size() > keep) {
            Held& h = held.front();
            if (visit(&h.node, context)) stopped = true;
            for (size_t k = 0; k < h.attributes; ++k) pool.pop_front();
            held.pop_front();
        }
        return stopped;
    }
    bool done(MarkupNode* n) { return n->type == NODE_TEXT && release(1); }
};

// Runs the tokenizer over bytes already in memory into `sink`. `member`:
// the bytes are an archive member's (member end-of-file rules, and `wanted`
// sees them first); else a real file's, read to its end.
// The place of byte `offset`: its line and column, both counted from 1.
void place_of(const unsigned char* bytes, size_t offset, MarkupFault* fault) {
    fault->offset = offset;
    fault->line = 1;
    size_t line_start = 0;
    for (size_t k = 0; k < offset; ++k)
        if (bytes[k] == '\n') {
            fault->line++;
            line_start = k + 1;
        }
    fault->column = int(offset - line_start) + 1;
}

// What kept the tokenizer that has just run from reading the file whole.
void find_fault(const Tokenizer& t, MarkupFault* fault) {
    // The file ended inside a tag: an archive member loses the rest of it,
    // a real file makes it one tag.
    if (!t.in_tag && !t.tag_open && !t.tag_ended_file) return;
    fault->found = true;
    place_of(t.src.bytes, t.tag_start, fault);
    if (t.tag_start + 1 < t.src.size && t.src.bytes[t.tag_start + 1] == '>')
        fault->reason = "the empty tag \"<>\" straight after a word makes all the rest of the file one tag";
    else
        fault->reason = "the tag opened here has no '>': all the rest of the file is taken for it";
}

// `convert` false takes the bytes as they are, without the code page
// conversion (see markup_scan_member_unconverted).
template <class Sink>
bool run_bytes(const unsigned char* bytes, size_t size, bool member, Sink& sink, MarkupBytesCheck wanted,
               void* context, MarkupFault* fault = nullptr, bool convert = true) {
    Tokenizer t;
    t.src.bytes = bytes;
    t.src.size = size;
    t.src.host = !member;
    if (member && wanted && !wanted(bytes, size, context)) return true;
    if (convert)
        detect_encoding(t.src.bytes, t.src.size, t.convert);
    else
        for (int b = 0; b < 256; ++b) t.convert[b] = (unsigned char)b;
    t.identity = true;
    for (int b = 0; b < 256; ++b)
        if (t.convert[b] != b) t.identity = false;
    const bool ok = tokenize(t, sink);
    if (ok && fault) find_fault(t, fault);
    return ok;
}

// Opens `name` and runs the tokenizer over it into `sink`. 1 on success, 0
// when it cannot be opened (or, for a real file, read).
template <class Sink>
int run_parse(const char* name, Sink& sink, bool* ok, MarkupBytesCheck wanted = nullptr, void* context = nullptr,
              MarkupFault* fault = nullptr) {
    VFile* f = vfile_open(name, "rb");
    if (!f) return 0;
    if (f->is_host) {
        std::vector<unsigned char> host_bytes;
        if (!read_host_file(f, host_bytes)) {
            vfile_close(f);
            return 0;
        }
        *ok = run_bytes(host_bytes.data(), host_bytes.size(), false, sink, wanted, context, fault);
    } else {
        *ok = run_bytes(f->data, f->size > 0 ? size_t(f->size) : 0, true, sink, wanted, context, fault);
    }
    vfile_close(f);
    return 1;
}

}  // namespace

MarkupFile* markup_file_new(const char* name) {
    MarkupFile* file = new (std::nothrow) MarkupFile;
    if (!file) return nullptr;
    file->name = copy_text(name ? name : "");
    if (!file->name) {
        delete file;
        return nullptr;
    }
    return file;
}

namespace {

bool make_arena(MarkupFile* file) {
    if (!file->arena) {
        file->arena = new (std::nothrow) MarkupArena;
        if (!file->arena) return false;
        // Nodes added before the first parse are not the arena's.
        if (file->first) file->arena->heap_parts = true;
    }
    return true;
}

}  // namespace

int markup_parse(MarkupFile* file) { return markup_parse_checked(file, nullptr); }

int markup_parse_checked(MarkupFile* file, MarkupFault* fault) {
    if (fault) *fault = MarkupFault{};
    if (!file || !file->name || !make_arena(file)) return 0;
    ListSink sink{file};
    bool ok = false;
    if (!run_parse(file->name, sink, &ok, nullptr, nullptr, fault)) return 0;
    return ok ? 1 : 0;
}

int markup_parse_bytes(MarkupFile* file, const char* bytes, size_t size) {
    if (!file || !make_arena(file)) return 0;
    ListSink sink{file};
    return run_bytes(reinterpret_cast<const unsigned char*>(bytes), size, true, sink, nullptr, nullptr) ? 1 : 0;
}

int markup_parse_each(const char* name, MarkupVisitor visit, void* context) {
    if (!name || !visit) return 0;
    EachSink sink{visit, context, {}, {}, false};
    bool ok = false;
    if (!run_parse(name, sink, &ok)) return 0;
    sink.release(0);
    return 1;
}

int markup_scan(const char* name, MarkupVisitor visit, void* context, MarkupBytesCheck wanted) {
    if (!name || !visit) return 0;
    ScanSink sink{visit, context, MarkupNode{}, {}, 0};
    bool ok = false;
    return run_parse(name, sink, &ok, wanted, context);
}

namespace {

int scan_member(int index, MarkupVisitor visit, void* context, MarkupBytesCheck wanted, bool convert) {
    const DirectoryEntry* entry = vdisk_entry(index);
    if (!entry || !visit) return 0;
    // The size as vfile_open gives it to a member handle (an int), so the
    // bytes walked are those markup_scan would walk for the same member.
    const int size = int(entry->size);
    ScanSink sink{visit, context, MarkupNode{}, {}, 0};
    run_bytes(vdisk_member_data(index), size > 0 ? size_t(size) : 0, true, sink, wanted, context, nullptr, convert);
    return 1;
}

}  // namespace

int markup_scan_member(int index, MarkupVisitor visit, void* context, MarkupBytesCheck wanted) {
    return scan_member(index, visit, context, wanted, true);
}

int markup_scan_member_unconverted(int index, MarkupVisitor visit, void* context, MarkupBytesCheck wanted) {
    return scan_member(index, visit, context, wanted, false);
}

void markup_member_conversion(int index, unsigned char table[256]) {
    const DirectoryEntry* entry = vdisk_entry(index);
    const int size = entry ? int(entry->size) : 0;
    detect_encoding(entry ? vdisk_member_data(index) : nullptr, size > 0 ? size_t(size) : 0, table);
}

MarkupNode* markup_node_append(MarkupFile* file) {
    if (!file) return nullptr;
    MarkupNode* node = new_node();
    if (!node) return nullptr;
    if (file->arena) file->arena->heap_parts = true;
    link_last(file, node);
    return node;
}

MarkupNode* markup_node_insert_after(MarkupNode* node) {
    if (!node) return nullptr;
    MarkupNode* added = new_node();
    if (!added) return nullptr;
    if (node->arena) node->arena->heap_parts = true;
    added->next = node->next;
    node->next = added;
    return added;
}

MarkupAttribute* markup_attribute_append(MarkupNode* node) {
    if (!node) return nullptr;
    MarkupAttribute* a = new_attribute(node);
    if (!a) return nullptr;
    MarkupAttribute** end = &node->attributes;
    while (*end) end = &(*end)->next;
    *end = a;
    return a;
}

void markup_file_free(MarkupFile* file) {
    if (!file) return;
    // A list the parse alone made lives in the arena: nothing to walk.
    if (!file->arena || file->arena->heap_parts) {
        for (MarkupNode* n = file->first; n;) {
            MarkupNode* next = n->next;
            free_node(n);
            n = next;
        }
    }
    arena_free(file->arena);
    markup_file_free(file->sections);
    delete[] file->name;
    delete file;
}

void markup_node_free(MarkupNode* node) {
    if (node) free_node(node);
}

void markup_node_set_text(MarkupNode* node, const char* text) {
    if (!node) return;
    char* copy = copy_text(text ? text : "");
    if (!copy) return;  // out of memory: the old text stays
    if (node->arena) node->arena->heap_parts = true;
    // A parsed text is part of the node's record and stays, with any
    // attributes cut from it; an earlier copy goes.
    if (node->owns_text) delete[] node->text;
    node->text = copy;
    node->owns_text = 1;
}

const char* markup_attribute_value(const MarkupNode* node, const char* name) {
    if (!node || !name) return nullptr;
    const char* value = nullptr;
    for (const MarkupAttribute* a = node->attributes; a; a = a->next)
        if (a->name && !std::strcmp(a->name, name)) value = a->value;
    return value;
}

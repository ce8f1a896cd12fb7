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
#include "markup/markup.h"

#include <cstring>
#include <new>
#include <vector>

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

// Reads a real file to its end. False when memory runs out.
bool read_host_file(VFile* f, std::vector<unsigned char>& out) {
    try {
        size_t used = 0;
        out.resize(65536);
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
    size_t counts[256] = {};
    for (size_t k = 0; k < size; ++k) counts[bytes[k]]++;
    int best = -1;
    size_t best_sum = 0;
    for (int row = 0; row < 3; ++row) {
        size_t sum = 0;
        for (unsigned char code : encoding_rows[row]) sum += counts[code];
        if (sum > best_sum) {
            best = row;
            best_sum = sum;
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
    uint32_t column = 0;  // characters delivered since the last line feed
    int tab_left = 0;     // spaces still owed by a tab
    int in_tag = 0, tag_open = 0, pre = 0;
    int space_seen = 0, line_break_seen = 0;
};

// The character reader: tabs become spaces up to the next stop, line ends
// become spaces outside preformatted text, then the encoding is converted.
inline int next_char(Tokenizer& t) {
    int c;
    if (t.tab_left > 0) {
        t.tab_left--;
        c = ' ';
    } else {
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
        return true;
    }
    if ((c == '\r' || c == '\n') && !t.in_tag) {
        t.space_seen = 1;
        t.line_break_seen = 1;
        return true;
    }
    return false;
}

// A node and the text it is parsed with share one allocation (the text right
// after the record): half the allocations of a parse, and the text sits next
// to its node. A text set later is a separate allocation.
MarkupNode* new_node(size_t text_bytes = 0) {
    void* block = ::operator new(sizeof(MarkupNode) + text_bytes, std::nothrow);
    if (!block) return nullptr;
    MarkupNode* node = new (block) MarkupNode;
    if (text_bytes) node->buffer = node->text = reinterpret_cast<char*>(node + 1);
    return node;
}

bool inline_buffer(const MarkupNode* node, const char* buffer) {
    return buffer == reinterpret_cast<const char*>(node + 1);
}

void free_node(MarkupNode* node) {
    for (MarkupAttribute* a = node->attributes; a;) {
        MarkupAttribute* next = a->next;
        delete a;
        a = next;
    }
    if (!inline_buffer(node, node->buffer)) delete[] node->buffer;
    delete[] node->attribute_buffer;
    node->~MarkupNode();
    ::operator delete(node);
}

void link_last(MarkupFile* file, MarkupNode* node) {
    if (file->last)
        file->last->next = node;
    else
        file->first = node;
    file->last = node;
}

// Appends a node holding the token tok[0..len). Null when memory runs out.
MarkupNode* append_token(MarkupFile* file, const char* tok, int len) {
    MarkupNode* node = new_node(size_t(len) + 1);
    if (!node) return nullptr;
    std::memcpy(node->buffer, tok, size_t(len));
    node->buffer[len] = 0;
    link_last(file, node);
    return node;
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
bool split_attributes(MarkupNode* node) {
    char* text = node->text;
    if (text[0] == '!') return true;  // a comment stays whole
    char* space = find_unquoted(text, ' ');
    if (!space || space == text) return true;
    *space = 0;
    char* rest = space + 1;
    for (;;) {
        MarkupAttribute* a = markup_attribute_append(node);
        if (!a) return false;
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
bool tokenize(Tokenizer& t, MarkupFile* file) {
    static char tok[MARKUP_TOKEN_SIZE];
    constexpr int longest = MARKUP_TOKEN_SIZE - 1;
    int i = 0;
    MarkupNode* last_text = nullptr;
    int at_token_start = 1;

    while (!source_eof(t.src)) {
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
        at_token_start = 0;
        if (!is_delimiter(t, c)) {
            // A token longer than the buffer keeps its first characters; the
            // rest, up to its delimiter, is cut off.
            if (i < longest) i++;
        } else {
            MarkupNode* node = append_token(file, tok, i);
            if (!node) return false;
            node->line_break = t.line_break_seen;
            node->space_after = t.space_seen;
            if (!t.in_tag) {
                node->type = NODE_TEXT;
                node->kind = t.pre ? KIND_PRE_LINE : KIND_WORD;
                last_text = node;
                if (std::memchr(tok, '&', size_t(i))) decode_entities(node->text);
            } else {
                node->type = NODE_TAG;
                if (node->buffer[0] == '/') {
                    node->kind = KIND_CLOSE;
                    node->text = node->buffer + 1;
                    if (!std::strcmp(node->text, "pre") || !std::strcmp(node->text, "PRE")) t.pre = 0;
                } else {
                    node->kind = KIND_OPEN;
                    if (!std::strcmp(node->text, "pre") || !std::strcmp(node->text, "PRE")) t.pre = 1;
                }
                if (!split_attributes(node)) return false;
                upper_case(node->text);
                for (MarkupAttribute* a = node->attributes; a; a = a->next) upper_case(a->name);
            }
            t.in_tag = (c == '<') ? 1 : 0;
            i = 0;
            at_token_start = 1;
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

int markup_parse(MarkupFile* file) {
    if (!file || !file->name) return 0;
    VFile* f = vfile_open(file->name, "rb");
    if (!f) return 0;

    Tokenizer t;
    std::vector<unsigned char> host_bytes;
    if (f->is_host) {
        if (!read_host_file(f, host_bytes)) {
            vfile_close(f);
            return 0;
        }
        t.src.bytes = host_bytes.data();
        t.src.size = host_bytes.size();
        t.src.host = true;
    } else {
        t.src.bytes = f->data;
        t.src.size = f->size > 0 ? size_t(f->size) : 0;
    }
    detect_encoding(t.src.bytes, t.src.size, t.convert);

    bool ok = tokenize(t, file);
    vfile_close(f);
    return ok ? 1 : 0;
}

MarkupNode* markup_node_append(MarkupFile* file) {
    if (!file) return nullptr;
    MarkupNode* node = new_node();
    if (!node) return nullptr;
    link_last(file, node);
    return node;
}

MarkupNode* markup_node_insert_after(MarkupNode* node) {
    if (!node) return nullptr;
    MarkupNode* added = new_node();
    if (!added) return nullptr;
    added->next = node->next;
    node->next = added;
    return added;
}

MarkupAttribute* markup_attribute_append(MarkupNode* node) {
    if (!node) return nullptr;
    MarkupAttribute* a = new (std::nothrow) MarkupAttribute;
    if (!a) return nullptr;
    if (node->last_attribute)
        node->last_attribute->next = a;
    else
        node->attributes = a;
    node->last_attribute = a;
    return a;
}

void markup_file_free(MarkupFile* file) {
    if (!file) return;
    for (MarkupNode* n = file->first; n;) {
        MarkupNode* next = n->next;
        free_node(n);
        n = next;
    }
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
    if (inline_buffer(node, node->buffer)) {
        // Part of the node itself: it stays, with any attributes cut from it.
    } else if (node->attributes && !node->attribute_buffer) {
        node->attribute_buffer = node->buffer;  // the attributes are pieces of it
    } else {
        delete[] node->buffer;
    }
    node->buffer = copy;
    node->text = copy;
}

const char* markup_attribute_value(const MarkupNode* node, const char* name) {
    if (!node || !name) return nullptr;
    const char* value = nullptr;
    for (const MarkupAttribute* a = node->attributes; a; a = a->next)
        if (a->name && !std::strcmp(a->name, name)) value = a->value;
    return value;
}

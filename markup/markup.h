// The tag-and-text markup of documents, screen definitions and history.log,
// parsed into a flat list of nodes: words, preformatted lines, opening and
// closing tags with their attributes. Polish letters of code page 852 and
// Mazovia files are converted to code page 1250 while reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Sprite;
struct MarkupFile;
struct MarkupArena;  // the big blocks a parse takes its nodes, texts and attributes from

constexpr int MARKUP_TOKEN_SIZE = 20240;  // one token's buffer, terminating zero included

enum : int32_t { NODE_TEXT = 1, NODE_TAG = 2 };
enum : int32_t { KIND_WORD = 0, KIND_OPEN = 3, KIND_CLOSE = 4, KIND_PRE_LINE = 6 };
enum : int32_t { ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_NONE = 4 };

struct MarkupAttribute {
    char* name = nullptr;   // upper case; a piece of the node's text buffer
    char* value = nullptr;  // text after '=', quotes kept; null without '='
    MarkupAttribute* next = nullptr;
    bool unquoted = false;  // the document engine's: a TITLE value that has lost its quotes
};

struct MarkupNode {
    // The record is kept small, as a long article has millions of them:
    // pointers first, then the 32-bit fields, then the one-byte ones.
    char* text = nullptr;  // the token (for a closing tag, one past the '/')
    MarkupNode* next = nullptr;
    MarkupAttribute* attributes = nullptr;  // first attribute
    // Layout fields, owned by the document engine.
    const char* link_target = nullptr;  // borrowed from the LINK tag's NAME value
    Sprite* picture = nullptr;
    Sprite* font = nullptr;
    MarkupArena* arena = nullptr;  // set on a parsed node: its record, text and attributes
                                   // live in the file's arena and go with the file
    int32_t width = 0, height = 0;
    int32_t x = 0, y = 0;
    uint32_t color = 0;
    int32_t section_offset = 0;
    // Where the node begins in its file, in bytes from the start: the '<' of
    // a tag, the first byte of a word or preformatted line (for an empty one,
    // the delimiter that ended it; the file's size for the empty node after
    // a real file). Set by the parser, 0 on nodes made later; the authors'
    // tools turn it into a line and a column. Offsets past 4 GiB wrap.
    uint32_t source_offset = 0;

    int8_t type = 0;         // NODE_TEXT or NODE_TAG
    int8_t kind = 0;         // KIND_*
    int8_t line_break = 0;   // 1: a line ended before the next token
    int8_t space_after = 0;  // 1: a blank followed
    int8_t align = ALIGN_NONE;
    int8_t has_position = 0; // 1 once the line building has given x and y
    int8_t transparent = 0;
    int8_t stay = 0;         // 1: on a STAY page, placed on the screen rather than in the document
    int8_t in_link = 0;
    // 1: `text` is a copy markup_node_set_text made, released with the node
    // or by the next markup_node_set_text. 0: a parsed node's text is part of
    // its record, in the arena (a parsed tag's attributes are pieces of it,
    // so it stays when the text is set again); a node made later has none.
    int8_t owns_text = 0;
};

struct MarkupFile {
    char* name = nullptr;  // owned copy
    MarkupNode* first = nullptr;
    MarkupNode* last = nullptr;
    // Fields of the document engine and the link dispatcher.
    int32_t layout_done = 0;
    int32_t saved_bottom = 0;
    MarkupFile* sections = nullptr;  // section-name list, a MarkupFile of its own
    MarkupArena* arena = nullptr;    // owned; made by the first parse
};

MarkupFile* markup_file_new(const char* name);
// Parses the file named by file->name (archive member, else real file) and
// appends its nodes. 1 on success, 0 when it cannot be opened.
int markup_parse(MarkupFile* file);
// What kept a parse from reading its file whole. Markup is never rejected,
// but a tag whose '>' is missing takes all the rest of the file (an archive
// member then loses it): authors want to be told where.
struct MarkupFault {
    bool found = false;
    size_t offset = 0;         // the byte where the trouble begins
    int line = 0, column = 0;  // of that byte, counted from 1 (a column is a byte)
    std::string reason;
};
// markup_parse, and `fault` (when not null) tells what kept the file from
// being read whole; found stays false when nothing did, or when the file
// cannot be opened (the result is 0 then).
int markup_parse_checked(MarkupFile* file, MarkupFault* fault);
// Parses `size` bytes held in memory as if they were an archive member
// (the viewer's own pages); file->name is only its name. 1 on success.
int markup_parse_bytes(MarkupFile* file, const char* bytes, size_t size);
MarkupNode* markup_node_append(MarkupFile* file);
MarkupNode* markup_node_insert_after(MarkupNode* node);
MarkupAttribute* markup_attribute_append(MarkupNode* node);
// Releases a file with its nodes, texts, attributes and section list. Only
// for files nothing refers to any more (the search releases what it parsed).
void markup_file_free(MarkupFile* file);

// Releases one node with its texts and attributes. For a node already taken
// out of its list (the document engine drops empty words); the caller fixes
// the links and the file's `last`. A parsed node's record, parsed text and
// attributes belong to its file's arena and go with the file; only a text
// set on it later is released here.
void markup_node_free(MarkupNode* node);

// Sets a node's text to an owned copy of `text`. The attributes of a parsed
// tag stay valid (their buffer is kept until the node is released).
void markup_node_set_text(MarkupNode* node, const char* text);
// Parses the file `name` like markup_parse, but keeps no list: each node is
// handed to `visit` as soon as it is finished (split, upper-cased, entities
// decoded), in list order, and is valid only during that call (its text and
// attributes are reused for the next node). The scan stops when `visit`
// returns true. 1 when the file was opened, 0 when it cannot be.
// A scanned node's text (and each attribute name and value) may be read up
// to MARKUP_SCAN_PADDING bytes past its terminating zero, for word-at-a-time
// comparisons; the bytes there are anything. A text node's space_after can
// still change after the call (a blank after the tag that follows it counts
// for it), as it does in the list.
constexpr int MARKUP_SCAN_PADDING = 16;
using MarkupVisitor = bool (*)(const MarkupNode* node, void* context);
// `wanted`, when given, sees the bytes of an archive member first (not those
// of a real file); when it answers false the member is not parsed.
using MarkupBytesCheck = bool (*)(const unsigned char* bytes, size_t size, void* context);
int markup_scan(const char* name, MarkupVisitor visit, void* context, MarkupBytesCheck wanted = nullptr);
// markup_scan of archive member `index` itself, without looking its name up
// in the directory (a lookup by name takes the first member whose name
// begins with it, which may be an earlier one). 0 when there is no such
// member.
int markup_scan_member(int index, MarkupVisitor visit, void* context, MarkupBytesCheck wanted = nullptr);
// markup_scan_member with the member's bytes taken as they are, without the
// code page conversion the parser chooses for the file, which looks at every
// byte of it. The conversion turns letters of code pages 852 and Mazovia
// into the same letters of 1250 and changes no other byte (no ASCII byte, no
// delimiter, not 0xFF), so the nodes are the same ones, and a byte of them
// differs only where the conversion would have changed it: a caller that
// looks only at ASCII gets the same answers. markup_member_conversion gives
// the conversion for what the caller keeps (table[b] is what byte b becomes).
int markup_scan_member_unconverted(int index, MarkupVisitor visit, void* context,
                                   MarkupBytesCheck wanted = nullptr);
void markup_member_conversion(int index, unsigned char table[256]);

// The nodes markup_parse makes of the file `name`, handed to `visit` one by
// one in list order, each as it will stay in the list (its space_after
// settled), without keeping the list: only the nodes since the last word are
// held at a time. A node is valid during its call only; its `next` is null.
// Stops when `visit` returns true. 1 when the file was opened, 0 when not.
int markup_parse_each(const char* name, MarkupVisitor visit, void* context);

// True (the default): running text is tokenized many bytes at a time.
// False: every byte goes through the character reader and the delimiter
// test one by one, the reference the tests hold the fast way against.
extern bool markup_fast_tokenizer;

// The value of the last attribute called `name` (upper case), or null.
const char* markup_attribute_value(const MarkupNode* node, const char* name);

// The node list in the text form of `zanto-pack parse`, one line per node:
// the kind letter (W word, L preformatted line, O opening tag, C closing tag,
// ? anything else), "sa=" and "lb=", the text in quotes; under a tag one line
// per attribute: two spaces, A, the quoted name and, unless the value is
// null, " = " and the quoted value. In quotes a byte 0x20..0x7E stands as
// itself except '"' and '\' (written \" and \\); any other byte is \xHH.
std::string markup_dump(const MarkupFile* file);
// One node's lines of that form, appended to `out`.
void markup_dump_node(const MarkupNode* node, std::string& out);
std::string markup_quote(const char* text);

// Parses arbitrary bytes, as an archive member or as a real file (bit 0 of
// the first input byte chooses), then walks the node list and checks what every
// consumer relies on: texts and attribute names are present and tokens stay
// within the token buffer. The fast tokenizer must give the list the
// character-by-character way gives, markup_parse_each exactly the list node
// by node, and markup_scan the same nodes in the same order (a text node's
// space_after may only still turn to 1 later), each node placed at the same
// offset in the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "markup/markup.h"
#include "vdisk/archive_write.h"
#include "vdisk/vdisk.h"

struct Scanned {
    const MarkupNode* expected;
};

static bool check_scanned(const MarkupNode* node, void* context) {
    Scanned& s = *static_cast<Scanned*>(context);
    const MarkupNode* e = s.expected;
    if (!e || node->type != e->type || node->kind != e->kind || node->line_break != e->line_break ||
        std::strcmp(node->text, e->text) != 0 || node->space_after > e->space_after ||
        node->source_offset != e->source_offset)
        std::abort();
    const MarkupAttribute* b = e->attributes;
    for (const MarkupAttribute* a = node->attributes; a; a = a->next, b = b->next) {
        if (!b || std::strcmp(a->name, b->name) != 0 || !a->value != !b->value ||
            (a->value && std::strcmp(a->value, b->value) != 0))
            std::abort();
    }
    if (b) std::abort();
    s.expected = e->next;
    return false;
}

static void write_file(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string doc(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Bit 1 repeats the input past the token buffer, so that long words,
    // lines and tags reach the cut.
    if ((data[0] & 2) && !doc.empty())
        while (doc.size() <= size_t(MARKUP_TOKEN_SIZE)) doc += doc;
    static const std::string base = "/tmp/zanto-fuzz-parser-" + std::to_string(getpid());
    std::string name;
    if (data[0] & 1) {
        write_file(base + ".res", archive_image({{"doc.zml", doc}}));
        if (!vdisk_mount((base + ".res").c_str())) std::abort();
        name = "doc.zml";
    } else {
        name = base + ".zml";
        write_file(name, doc);
    }
    MarkupFile* file = markup_file_new(name.c_str());
    if (!markup_parse(file)) std::abort();
    size_t nodes = 0;
    for (MarkupNode* n = file->first; n; n = n->next, ++nodes) {
        if (!n->text || std::strlen(n->text) >= size_t(MARKUP_TOKEN_SIZE)) std::abort();
        if (n->type != NODE_TEXT && n->type != NODE_TAG) std::abort();
        for (MarkupAttribute* a = n->attributes; a; a = a->next)
            if (!a->name || n->type != NODE_TAG) std::abort();
        // A node begins inside the file (the empty node after a real file at
        // its end), a tag at its '<'.
        if (n->source_offset > doc.size()) std::abort();
        if (n->type == NODE_TAG && doc[n->source_offset] != '<') std::abort();
    }
    // Every node ends at a delimiter, and each delimiter is one input byte
    // (or the one end of a real file).
    if (nodes > doc.size() + 1) std::abort();
    std::string fast = markup_dump(file);
    Scanned scanned{file->first};
    if (markup_scan(name.c_str(), check_scanned, &scanned) != 1 || scanned.expected) std::abort();
    // Node by node, the list itself: every field of the dump and the place.
    struct Each {
        const MarkupNode* expected;
        std::string dump;
    } each{file->first, {}};
    auto check_each = [](const MarkupNode* node, void* context) {
        Each& e = *static_cast<Each*>(context);
        if (!e.expected || node->next || node->source_offset != e.expected->source_offset) std::abort();
        e.dump.clear();
        markup_dump_node(node, e.dump);
        std::string want;
        markup_dump_node(e.expected, want);
        if (e.dump != want) std::abort();
        e.expected = e.expected->next;
        return false;
    };
    if (markup_parse_each(name.c_str(), check_each, &each) != 1 || each.expected) std::abort();
    markup_fast_tokenizer = false;
    MarkupFile* slow = markup_file_new(name.c_str());
    if (!markup_parse(slow)) std::abort();
    markup_fast_tokenizer = true;
    if (markup_dump(slow) != fast) std::abort();
    for (const MarkupNode *a = file->first, *b = slow->first; a || b; a = a->next, b = b->next)
        if (!a || !b || a->source_offset != b->source_offset) std::abort();
    markup_file_free(slow);
    markup_file_free(file);
    vdisk_unmount();
    return 0;
}

// The parsed documents of the viewer, owned in one place.
//
// Every document the link dispatcher parses belongs to the cache. The history
// entries, the shown document, the link areas (their targets are the LINK
// tags' NAME values) and the document engine only borrow from it. When the
// outermost document operation ends, the cache frees every document none of
// them uses any more, so the memory a reader's session takes stays bounded
// however many documents are opened.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

struct MarkupFile;

struct FreeDocument {
    void operator()(MarkupFile* file) const;
};

// The viewer owns one (viewer.documents).
struct DocumentCache {
    std::vector<std::unique_ptr<MarkupFile, FreeDocument>> files;
    int hold_depth = 0;  // DocumentCacheHold objects alive
};

// Takes `file` (made by markup_file_new; null is passed through) into the
// cache and returns it.
MarkupFile* document_cache_adopt(MarkupFile* file);

// Frees the documents nothing uses any more. A document stays while any of
// these refers to it: the shown document, the document of any of the history's
// entries (all of them, also those above the depth: history_find shows them
// again), a target among the link areas or any entry's saved link areas, an
// entry's section list, or the document engine (a layout in progress, the
// last placed word). Call it only when no layout is in progress and no caller
// up the stack holds a document; DocumentCacheHold does so.
void document_cache_collect();

// The documents alive in the cache.
size_t document_cache_size();

// Frees every document at once. For shutdown and tests, after everything
// that borrows has been forgotten.
void document_cache_clear();

// Held for the length of every operation that may parse, lay out or drop
// documents (open_link, history_back, history_home). These nest (an
// immediate link met during a layout opens another link); when the outermost
// hold ends no layout is in progress, and the cache collects.
struct DocumentCacheHold {
    DocumentCacheHold();
    ~DocumentCacheHold();
    DocumentCacheHold(const DocumentCacheHold&) = delete;
    DocumentCacheHold& operator=(const DocumentCacheHold&) = delete;
};

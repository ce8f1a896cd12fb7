// The document cache: owns every parsed document of the viewer and frees
// those nothing uses any more.
//
// Collection looks at every place that may hold a pointer into a document
// rather than trusting that an entry's saved link areas belong to its own
// document: immediate links met during a layout can open other documents
// re-entrantly, and then an entry may keep link areas of a document that is
// not (or no longer) its own. A link area's target is the very NAME value of
// the LINK tag it came from, so a document is still borrowed when one of its
// attribute values is among the targets.
#include "app/document_cache.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "app/links.h"
#include "app/viewer.h"
#include "display/sprite.h"
#include "document/document.h"
#include "markup/markup.h"

namespace {

void add_targets(std::unordered_set<const char*>& targets, const LinkArea* areas, int count, int max) {
    if (count > max) count = max;
    for (int i = 0; i < count; ++i)
        if (areas[i].target) targets.insert(areas[i].target);
}

bool holds_target(const MarkupFile* file, const std::unordered_set<const char*>& targets) {
    if (targets.empty()) return false;
    for (const MarkupNode* n = file->first; n; n = n->next)
        for (const MarkupAttribute* a = n->attributes; a; a = a->next)
            if (a->value && targets.count(a->value)) return true;
    return false;
}

// The pictures documents placed on the screen go with the last document that
// shows them, so that a long read does not gather every picture it met: the
// pictures of the documents still alive are kept, the others released. The
// pointers of documents prepared on an earlier screen are only compared,
// never followed.
void release_unused_pictures() {
    SpriteList* list = viewer.doc.screen.sprite_list;
    if (!list || list->document_bytes == 0) return;
    std::unordered_set<const void*> used;
    for (const auto& d : viewer.documents.files)
        for (const MarkupNode* n = d->first; n; n = n->next)
            if (n->picture) used.insert(n->picture);
    for (Sprite* s = list->head; s;) {
        Sprite* next = s->next;
        if (s->group >= 256 && s->surface && !used.count(s)) sprite_list_remove_document_picture(list, s);
        s = next;
    }
}

}  // namespace

void FreeDocument::operator()(MarkupFile* file) const { markup_file_free(file); }

MarkupFile* document_cache_adopt(MarkupFile* file) {
    if (file) viewer.documents.files.emplace_back(file);
    return file;
}

void document_cache_collect() {
    std::unordered_set<const MarkupFile*> used;
    if (viewer.doc.page.current_document) used.insert(viewer.doc.page.current_document);
    for (const HistoryEntry& e : viewer.history.entries)
        if (e.document) used.insert(e.document);

    // Most operations leave nothing behind: then the borrowed pointers need
    // not be gathered at all.
    bool candidates = false;
    for (const auto& d : viewer.documents.files)
        if (!used.count(d.get())) candidates = true;
    if (!candidates) return;

    std::unordered_set<const char*> targets;
    std::unordered_set<const MarkupFile*> section_lists;
    add_targets(targets, viewer.doc.page.link_areas, viewer.doc.page.link_area_count, LINK_AREA_MAX);
    for (const HistoryEntry& e : viewer.history.entries) {
        add_targets(targets, e.saved_links, e.saved_link_count, HISTORY_LINKS);
        if (e.sections) section_lists.insert(e.sections);
    }

    size_t kept = 0;
    for (size_t i = 0; i < viewer.documents.files.size(); ++i) {
        const MarkupFile* d = viewer.documents.files[i].get();
        const bool in_use = used.count(d) || (d->sections && section_lists.count(d->sections)) ||
                            holds_target(d, targets) || document_engine_uses(viewer.doc, d);
        if (!in_use) {
            viewer.documents.files[i].reset();
            continue;
        }
        if (kept != i) viewer.documents.files[kept] = std::move(viewer.documents.files[i]);
        ++kept;
    }
    const bool freed = kept != viewer.documents.files.size();
    viewer.documents.files.resize(kept);
    if (freed) release_unused_pictures();
}

size_t document_cache_size() { return viewer.documents.files.size(); }

void document_cache_clear() { viewer.documents.files.clear(); }

DocumentCacheHold::DocumentCacheHold() { ++viewer.documents.hold_depth; }

DocumentCacheHold::~DocumentCacheHold() {
    if (--viewer.documents.hold_depth == 0) document_cache_collect();
}

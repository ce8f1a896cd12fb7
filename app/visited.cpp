// The visited list: the names of the documents the reader has opened, read
// from history.log at start-up and written back at shutdown. The list keeps
// the file's order for writing; a set of its names answers "was this read?",
// which every tick of every drawing asks, in constant time however long the
// list (a magazine may ship a history.log of its own).
#include <cstring>

#include "app/shell.h"
#include "app/viewer.h"
#include "markup/markup.h"

void visited_load(const char* path) {
    viewer.visited = markup_file_new(path);
    markup_parse(viewer.visited);
    viewer.visited_names.clear();
    // Every node counts, as a walk of the list compares every node's text.
    for (MarkupNode* n = viewer.visited->first; n; n = n->next)
        if (n->text) viewer.visited_names.insert(n->text);
}

int visited_contains(const char* name) {
    if (!name || !viewer.visited) return 0;
    return viewer.visited_names.count(name) ? 1 : 0;
}

void visited_add(const char* name) {
    if (!viewer.visited || !name) return;
    MarkupNode* n = markup_node_append(viewer.visited);
    n->type = NODE_TEXT;
    n->kind = KIND_WORD;
    markup_node_set_text(n, name);
    viewer.visited_names.insert(name);
}

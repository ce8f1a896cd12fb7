// Program flags of the shell and the visited list: the names of the
// documents the reader has opened, read from history.log at start-up and
// written back at shutdown.
#include <cstring>

#include "app/shell.h"
#include "app/viewer.h"
#include "markup/markup.h"


int visited_contains(const char* name) {
    if (!name || !viewer.visited) return 0;
    for (MarkupNode* n = viewer.visited->first; n; n = n->next)
        if (n->text && std::strcmp(n->text, name) == 0) return 1;
    return 0;
}

void visited_add(const char* name) {
    if (!viewer.visited || !name) return;
    MarkupNode* n = markup_node_append(viewer.visited);
    n->type = NODE_TEXT;
    n->kind = KIND_WORD;
    markup_node_set_text(n, name);
}


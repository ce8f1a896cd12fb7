// The visited list: the names of the documents the reader has opened, read
// from history.log at start-up and written back at shutdown. The list keeps
// the file's order for writing; a set of its names answers "was this read?",
// which every tick of every drawing asks, in constant time however long the
// list (a magazine may ship a history.log of its own).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell.h"
#include "app/viewer.h"
#include "markup/markup.h"

namespace {

// A history.log beyond this is read only this far (a magazine's folder may
// ship a file of any size; every start would pay for all of it).
constexpr size_t HISTORY_LOG_LIMIT = size_t{4} << 20;

// The first HISTORY_LOG_LIMIT bytes of `path`, cut after the last whole
// line or word, or nothing when the file is within the limit.
bool read_head(const char* path, std::string* head) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) <= HISTORY_LOG_LIMIT) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    head->resize(HISTORY_LOG_LIMIT);
    head->resize(std::fread(head->data(), 1, HISTORY_LOG_LIMIT, f));
    std::fclose(f);
    const size_t end = head->find_last_of(" \t\r\n");
    head->resize(end == std::string::npos ? 0 : end + 1);
    return true;
}

}  // namespace

void visited_load(const char* path) {
    viewer.visited = markup_file_new(path);
    std::string head;
    if (read_head(path, &head)) {
        markup_parse_bytes(viewer.visited, head.data(), head.size());
        // Written back, the list would lose what was not read: the file is
        // left as it is.
        viewer.history_log_unreadable = true;
        std::fprintf(stderr,
                     "zanto: %s is larger than %zu MiB: only its first %zu MiB are read, and it is left as it is "
                     "(the documents read now are not kept)\n",
                     path, HISTORY_LOG_LIMIT >> 20, HISTORY_LOG_LIMIT >> 20);
    } else {
        markup_parse(viewer.visited);
    }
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

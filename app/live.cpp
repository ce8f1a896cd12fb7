// Live preview of an issue's source folder. The folder is mounted in place
// of the archive (vdisk_mount_folder), so every lookup follows the archive's
// rules; a reload mounts it again and rebuilds the screen and the history
// from the new bytes (history_reload).
//
// The watcher polls: once a second it lists the folder and compares each
// file's size, modification time and identity with what was read. That is a
// listing and a few dozen stats a second for an issue, needs no descriptor
// kept open, and sees a file saved by renaming over it as well as one
// written in place; an event interface would save little and would still
// need a poll for the editors whose saves it misses.
#include "app/live.h"

#include <cstdio>
#include <string>

#include "app/links.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "markup/markup.h"
#include "search/search.h"
#include "search/search_dialog.h"
#include "vdisk/vdisk.h"
#include "vdisk/vfile.h"

namespace {

constexpr int WATCH_TICKS = 40;  // one second of the 25 ms timer

// `text` as words of running text: the three characters markup reads
// specially are written as entities.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// `text` inside a quoted tag value: a quote would end the value and a '>'
// the tag, and tag values know no entities.
std::string tag_value(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '"' || c == '<' || c == '>') c = '\'';
    return out;
}

// The line of `bytes` that holds byte `offset`, cut in two at that byte:
// what comes before it and what follows it (at most a screen's width of
// each). Tabs become single spaces, so the cut stays where it is shown.
void line_around(const std::string& bytes, size_t offset, std::string* before, std::string* after) {
    constexpr size_t WIDTH = 60;
    size_t start = bytes.rfind('\n', offset == 0 ? 0 : offset - 1);
    start = start == std::string::npos || offset == 0 ? 0 : start + 1;
    size_t end = bytes.find('\n', offset);
    if (end == std::string::npos) end = bytes.size();
    if (offset - start > WIDTH) start = offset - WIDTH;
    if (end - offset > WIDTH) end = offset + WIDTH;
    auto clean = [](std::string s) {
        std::string out;
        for (char c : s)
            if (c == '\t') out += ' ';
            else if (c != '\r') out += c;
        return out;
    };
    *before = clean(bytes.substr(start, offset - start));
    *after = clean(bytes.substr(offset, end - offset));
}

// The member's bytes as the parser read them.
std::string member_bytes(const char* name) {
    std::string bytes;
    VFile* f = vfile_open(name, "rb");
    if (!f) return bytes;
    char buffer[4096];
    int got;
    while ((got = vfile_read(buffer, 1, int(sizeof buffer), f)) > 0) bytes.append(buffer, size_t(got));
    vfile_close(f);
    return bytes;
}

// Fills `document` (empty) with the page that tells the author what failed.
int fault_page(MarkupFile* document, const std::string& name, const std::string& where, const std::string& reason, const std::string& before,
               const std::string& after) {
    std::string page = "<TITLE NAME=\"Cannot show " + tag_value(name) + "\">\n<COLOR TEXT=#FFD060 LINK=#FFD060>\n<P>\n" +
                       escaped(where) + "\n<P>\n" + escaped(reason) + "\n";
    if (!before.empty() || !after.empty())
        page += "<P>\n<PRE>" + escaped(before) + "<COLOR TEXT=#FF7060>" + escaped(after) + "</PRE>\n";
    page += "<P>\n";  // the last word of a member needs a delimiter after it
    return markup_parse_bytes(document, page.data(), page.size());
}

// Search results point at the directory's names, which a reload replaces.
void forget_search_results() {
    search_state.results.clear();
    search_state.search_labels.clear();
    search_state.flist = 0;
}

}  // namespace

int live_parse_document(MarkupFile* document) {
    if (!document || !document->name) return 0;
    const std::string name = document->name;
    MarkupFile* probe = markup_file_new(document->name);
    MarkupFault fault;
    const int parsed = probe ? markup_parse_checked(probe, &fault) : 0;
    if (parsed && !fault.found) {
        // The document gets the parsed nodes; the probe, emptied, goes.
        std::swap(*document, *probe);
        markup_file_free(probe);
        return 1;
    }
    markup_file_free(probe);
    // Not opened: the archive's rules found no file (the first whose name
    // begins with the name, in any case) and neither did the working folder.
    std::string where = name, before, after;
    std::string reason = "no file of the folder " + vdisk_folder() + " has a name that begins with " + name;
    if (parsed) {
        where = name + ", line " + std::to_string(fault.line) + ", column " + std::to_string(fault.column);
        reason = fault.reason;
        line_around(member_bytes(name.c_str()), fault.offset, &before, &after);
    }
    if (parsed)
        std::fprintf(stderr, "zanto: %s:%d:%d: %s\n", name.c_str(), fault.line, fault.column, reason.c_str());
    else
        std::fprintf(stderr, "zanto: %s: %s\n", name.c_str(), reason.c_str());
    return fault_page(document, name, where, reason, before, after);
}

void live_reload() {
    if (vdisk_folder().empty() || viewer.screen_path.empty()) return;
    if (viewer.input.cover_state != 0 || search_dialog_is_open() || viewer.documents.hold_depth > 0) return;
    std::string error;
    if (!vdisk_remount_folder(&error)) {
        std::fprintf(stderr, "zanto: cannot read %s again: %s; the pages shown stay as they were\n",
                     vdisk_folder().c_str(), error.c_str());
        return;
    }
    forget_search_results();
    const std::string screen = viewer.screen_path;
    if (!screen_exists(screen.c_str())) {
        // Loading a screen that is not there ends the run; the author is
        // more likely renaming it. What is shown stays until it is back.
        std::fprintf(stderr, "zanto: the screen %s is no longer in %s; the pages shown stay as they were\n",
                     screen.c_str(), vdisk_folder().c_str());
        return;
    }
    // A screen definition the parser cannot read whole would end the run
    // (a sprite the screen needs is lost with the rest of the file): the
    // author is most likely still writing it.
    MarkupFile* definition = markup_file_new(screen.c_str());
    MarkupFault fault;
    markup_parse_checked(definition, &fault);
    markup_file_free(definition);
    if (fault.found) {
        std::fprintf(stderr, "zanto: %s:%d:%d: %s; the screen shown stays as it was\n", screen.c_str(), fault.line,
                     fault.column, fault.reason.c_str());
        return;
    }
    viewer.reloading = true;
    history_reload(screen.c_str());
    viewer.reloading = false;
}

void live_watch_check() {
    viewer.watch_ticks = 0;
    if (viewer.watch && vdisk_folder_changed()) live_reload();
}

void live_timer_tick() {
    if (!viewer.watch || ++viewer.watch_ticks < WATCH_TICKS) return;
    live_watch_check();
}

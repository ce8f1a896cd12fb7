// Live preview: the viewer showing an issue straight from its source folder
// (zanto --source DIR), for authors. F5 reads the folder again and shows
// the same place anew; with --watch a change to any file of the folder does
// so by itself. A document the parser cannot read whole is shown as a page
// saying what failed and where.
#pragma once

struct MarkupFile;

// F5: with a source folder mounted, reads it again (new files appear, gone
// ones go) and loads the current screen and every document of the history
// anew, keeping the depth, each entry's scroll position and selected link.
// With an archive it does nothing: an archive is read once and checked by
// its checksum, so there is nothing new to read. A reload that cannot run
// now (the cover is running, the search dialog is open, a document operation
// is under way) is left to the watcher, or to the next F5.
void live_reload();
// Every timer tick: with --watch, the watcher looks at the folder once a
// second (every 40th tick of the 25 ms timer) and reloads when it changed.
void live_timer_tick();
// The watcher looks at the folder now (script mode's `wait`, during which
// real time passes but no tick arrives).
void live_watch_check();
// Parses `document` (made by markup_file_new, not parsed yet) from the
// source folder. When its file is missing, or the parser cannot read it
// whole, the document becomes a page that says what failed and where (file,
// line, column, reason), and the same goes to standard error. 0 only when
// not even that page could be made.
int live_parse_document(MarkupFile* document);

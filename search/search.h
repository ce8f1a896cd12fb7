// The article search: every ".zml" member of the archive is parsed and its
// text (or its authors) compared with the reader's search text. No index is
// kept; the archive is small and lives in memory.
#pragma once
#include <string>
#include <vector>

// The search's state: the options in force and the result list of the last
// search. The search module owns the one instance; search_reset puts it back.
struct SearchState {
    // The three option states (stored as "bta", "btb", "btc").
    int by_author = 1;    // 0/1: compare the NAME of AUTHOR tags
    int by_content = 0;   // 0/1: compare the text of the articles
    int whole_words = 2;  // 0 contains, 1 equals, 2 no content search
    // The result list of the last search. Item k of `search_labels` (UTF-8,
    // as shown) opens `results[k]` when k < `flist`; the "not found" line is
    // a label without a result. The targets point into the archive
    // directory, which lives for the whole run, or to the fixed name of the
    // hidden entry.
    std::vector<std::string> search_labels;
    std::vector<const char*> results;
    int flist = 0;
};
extern SearchState search_state;

// The search text is cut to this many characters, as the text box holds.
constexpr int SEARCH_TEXT_MAX = 255;
// The hidden word and what its entry opens.
extern const char SEARCH_HIDDEN_WORD[];   // "quiet nooks"
extern const char SEARCH_HIDDEN_TARGET[]; // "index.hdp"

// Articles whose raw bytes cannot hold the search text are not parsed (the
// result is the same; tests turn this off to compare). Default true.
extern bool search_skip_by_raw_bytes;
// Articles are scanned by their directory index (the member their name
// opens, found once per search for every entry) instead of being looked up
// by name one by one (the result is the same; tests turn this off to
// compare). Default true.
extern bool search_by_directory_index;
// With the directory index, a search text of ASCII alone scans the articles
// without their code page conversion, which cannot change whether it hits;
// the title of a hit is converted (the result is the same; tests turn this
// off to compare). Default true.
extern bool search_ascii_without_conversion;

// Runs a search for `text` (UTF-8, as typed) and fills the result list.
// The text is turned into code page 1250, the articles' encoding; a text
// that code page cannot hold matches nothing.
void search_articles(const char* text, int by_author, int by_content, int whole_words);

// Empties the result list and puts the options back to their start values.
void search_reset();

// Code page 1250 <-> UTF-8. cp1250_from_utf8 returns false (and leaves
// `out` unspecified) when the text is not valid UTF-8 or holds a character
// code page 1250 has no byte for.
bool cp1250_from_utf8(const std::string& utf8, std::string* out);
std::string utf8_from_cp1250(const char* text);

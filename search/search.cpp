// The article search. Every directory entry whose name holds ".zml" is
// parsed anew and its nodes walked once; an article is listed at its first
// hit, under the title met so far. The parsed files are released at once:
// the labels are copied and the targets point into the archive directory.
#include "search/search.h"

#include <cstring>

#include "common/strings.h"
#include "markup/markup.h"
#include "vdisk/vdisk.h"

int by_author = 1;
int by_content = 0;
int whole_words = 2;

std::vector<std::string> search_labels;
std::vector<const char*> results;
int flist = 0;

const char SEARCH_HIDDEN_WORD[] = "quiet nooks";
const char SEARCH_HIDDEN_TARGET[] = "index.hdp";

namespace {

// The text box holds at most SEARCH_TEXT_MAX characters; anything typed past
// them is not part of the search text.
std::string cut_to_box(const char* text) {
    std::string s(text);
    int characters = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (++characters > SEARCH_TEXT_MAX) {
            s.resize(i);
            break;
        }
    }
    return s;
}

// A TITLE or AUTHOR name: a value that begins with a quote loses its first
// and its last character (a lone quote leaves nothing).
std::string strip_quotes(const char* value) {
    size_t n = std::strlen(value);
    if (n == 0 || value[0] != '"') return std::string(value, n);
    if (n == 1) return std::string();
    return std::string(value + 1, n - 2);
}

inline unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// `text` begins with `pattern` (length `n`), ASCII letters in any case: the
// same answer as find_substring_ci(pattern, text) == 0, without scanning the
// rest of the text when the start differs.
bool starts_with_ci(const char* text, const char* pattern, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        unsigned char t = text[k];
        if (!t || fold(t) != fold(static_cast<unsigned char>(pattern[k]))) return false;
    }
    return true;
}

struct Query {
    const char* text;  // code page 1250
    size_t length;
    int by_author, by_content, whole_words;
};

bool text_node_hits(const Query& q, const char* node_text) {
    switch (q.whole_words) {
    case 0:
        return find_substring_ci(q.text, node_text) >= 0;
    case 1:
        // Starts with the search text and is exactly as long.
        return starts_with_ci(node_text, q.text, q.length) && node_text[q.length] == '\0';
    default:
        return false;
    }
}

// Walks one parsed article; returns whether it hits, with the title met
// before its first hit (empty when none).
bool article_hits(const Query& q, const MarkupFile* file, std::string* title, bool* has_title) {
    for (const MarkupNode* node = file->first; node; node = node->next) {
        if (!node->text) continue;
        if (node->type == NODE_TEXT) {
            if (q.by_content == 1 && text_node_hits(q, node->text)) return true;
            continue;
        }
        if (node->type != NODE_TAG) continue;
        if (std::strcmp(node->text, "TITLE") == 0) {
            for (const MarkupAttribute* a = node->attributes; a; a = a->next) {
                if (a->value && a->name && std::strcmp(a->name, "NAME") == 0) {
                    *title = strip_quotes(a->value);
                    *has_title = true;
                }
            }
        } else if (q.by_author == 1 && std::strcmp(node->text, "AUTHOR") == 0) {
            for (const MarkupAttribute* a = node->attributes; a; a = a->next) {
                if (a->value && a->name && std::strcmp(a->name, "NAME") == 0) {
                    std::string name = strip_quotes(a->value);
                    if (starts_with_ci(name.c_str(), q.text, q.length)) return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

void search_reset() {
    search_labels.clear();
    results.clear();
    flist = 0;
    by_author = 1;
    by_content = 0;
    whole_words = 2;
}

void search_articles(const char* text, int author, int content, int whole) {
    search_labels.clear();
    results.clear();
    flist = 0;

    std::string typed = cut_to_box(text ? text : "");
    if (typed.empty()) return;

    if (typed == SEARCH_HIDDEN_WORD) {
        search_labels.push_back(typed + " =)");
        results.push_back(SEARCH_HIDDEN_TARGET);
        flist = 1;
        return;
    }

    // The articles are in code page 1250; a text it cannot hold (or that is
    // not UTF-8 at all) can equal nothing in them, so no article is walked.
    std::string wanted;
    if (cp1250_from_utf8(typed, &wanted) && (author == 1 || content == 1)) {
        Query q{wanted.c_str(), wanted.size(), author, content, whole};
        int count = vdisk_entry_count();
        for (int i = 0; i < count; ++i) {
            const DirectoryEntry* entry = vdisk_entry(i);
            if (!entry || find_substring(".zml", entry->name) < 0) continue;
            MarkupFile* file = markup_file_new(entry->name);
            if (!file) continue;
            markup_parse(file);  // an article that cannot be read has no nodes and no hits
            std::string title;
            bool has_title = false;
            if (article_hits(q, file, &title, &has_title)) {
                search_labels.push_back(utf8_from_cp1250(has_title ? title.c_str() : entry->name));
                results.push_back(entry->name);
                ++flist;
            }
            markup_file_free(file);
        }
    }

    if (search_labels.empty()) search_labels.push_back("'" + typed + "' not found :(");
}

// The article search on arbitrary articles and search texts: it must never
// crash, and skipping articles by their raw bytes must never change the
// result. Input: the search text up to the first newline (any bytes, UTF-8
// or not), then the bytes of two articles separated by a zero byte; the
// first input byte chooses the options.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "search/search.h"
#include "tests/foundation/fixture.h"
#include "vdisk/vdisk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int options = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t newline = rest.find('\n');
    if (newline == std::string::npos) return 0;
    std::string text = rest.substr(0, newline);
    std::string articles = rest.substr(newline + 1);
    size_t zero = articles.find('\0');
    std::vector<fixture::Member> members = {
        {"f1.zml", articles.substr(0, zero)},
        {"f2.zml", zero == std::string::npos ? std::string() : articles.substr(zero + 1)},
    };
    static const std::string path = "/tmp/zanto-fuzz-search-" + std::to_string(getpid()) + ".res";
    std::string archive = fixture::archive(members);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(archive.data(), 1, archive.size(), f);
    std::fclose(f);
    if (vdisk_mount(path.c_str()) != 1) return 0;

    int author = options & 1, content = (options >> 1) & 1, whole = (options >> 2) % 3;
    search_skip_by_raw_bytes = false;
    search_articles(text.c_str(), author, content, whole);
    std::vector<std::string> labels = search_state.search_labels;
    std::vector<const char*> targets = search_state.results;
    search_skip_by_raw_bytes = true;
    search_articles(text.c_str(), author, content, whole);
    if (labels != search_state.search_labels || targets != search_state.results) std::abort();
    vdisk_unmount();
    return 0;
}

// The article search on arbitrary articles and search texts: it must never
// crash, and neither skipping articles by their raw bytes nor scanning them
// by directory index must change the result. Input: the search text up to
// the first newline (any bytes, UTF-8 or not), then the bytes of three
// articles separated by zero bytes; the first input byte chooses the options
// and the second the members' names, some of which open each other.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "search/search.h"
#include "tests/foundation/fixture.h"
#include "vdisk/vdisk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int options = data[0];
    static const char* const kNames[][3] = {
        {"f1.zml", "f2.zml", "f3.zml"},     {"A.ZML", "a.zml", "a.zml.old"}, {"a.zml.old", "a.zml", "A.zml"},
        {"ab.zml", "AB.zml", "ab.zml"},     {"a.zml", "a.zmlb", "A.ZMLB"},   {"x.ZML", "x.zml", "X.zml"},
    };
    const char* const* names = kNames[data[1] % std::size(kNames)];
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    size_t newline = rest.find('\n');
    if (newline == std::string::npos) return 0;
    std::string text = rest.substr(0, newline);
    std::string articles = rest.substr(newline + 1);
    std::vector<fixture::Member> members;
    for (int k = 0; k < 3; ++k) {
        size_t zero = articles.find('\0');
        members.push_back({names[k], articles.substr(0, zero)});
        articles = zero == std::string::npos ? std::string() : articles.substr(zero + 1);
    }
    static const std::string path = "/tmp/zanto-fuzz-search-" + std::to_string(getpid()) + ".res";
    std::string archive = fixture::archive(members);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(archive.data(), 1, archive.size(), f);
    std::fclose(f);
    if (vdisk_mount(path.c_str()) != 1) return 0;

    int author = options & 1, content = (options >> 1) & 1, whole = (options >> 2) % 3;
    search_skip_by_raw_bytes = false;
    search_by_directory_index = false;
    search_articles(text.c_str(), author, content, whole);
    std::vector<std::string> labels = search_state.search_labels;
    std::vector<const char*> targets = search_state.results;
    for (int way = 1; way < 4; ++way) {
        search_skip_by_raw_bytes = way & 1;
        search_by_directory_index = way & 2;
        search_articles(text.c_str(), author, content, whole);
        if (labels != search_state.search_labels || targets != search_state.results) std::abort();
    }
    vdisk_unmount();
    return 0;
}

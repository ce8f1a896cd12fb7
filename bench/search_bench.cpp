// The article search over a full archive (512 articles, 8 MiB) against
// `grep -ril` over the same articles unpacked, timed in the same run.
// Target: the search takes at most three times grep's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/grep_run.h"
#include "search/search.h"
#include "tests/foundation/fixture.h"
#include "vdisk/vdisk.h"

namespace {

constexpr int kArticles = 512;
constexpr size_t kArticleBytes = 8u * 1024 * 1024 / kArticles;  // 16 KiB each

// An article of running text: words of 2 to 10 letters, a paragraph tag
// every 60 words, a title and an author at the top; every 64th article
// holds the two words looked for, "Needlework" and "Igłą" (code page 1250).
std::string make_article(int index, std::mt19937& rng) {
    std::string s = "<TITLE NAME=\"Article " + std::to_string(index) + "\"><AUTHOR NAME=\"Jan Writer" +
                    std::to_string(index) + "\">\n<P>";
    std::uniform_int_distribution<int> length(2, 10), letter(0, 25);
    int words = 0;
    while (s.size() + 40 < kArticleBytes) {
        if (index % 64 == 0 && words == 1000) s += "Needlework Ig\xB3\xB9 ";
        int n = length(rng);
        for (int k = 0; k < n; ++k) s += char('a' + letter(rng));
        s += ++words % 60 == 0 ? "</P>\n<P>" : " ";
    }
    s += "</P>\n";
    s.resize(kArticleBytes, '\n');
    return s;
}

using benchgrep::process_cpu;
using benchgrep::run_grep;
using benchgrep::Times;

// range(0): 0 searches "needle", 1 "igłą" (Polish letters, grep given
// their code page 1250 bytes): articles that cannot hold them are skipped
// from their raw bytes. 2 searches "writer", which every article's AUTHOR
// holds but no text does: every article is parsed and none hits, the worst
// case, which is the parser's speed.
void BM_SearchVsGrep(benchmark::State& state) {
    const int which = int(state.range(0));
    const char* wanted = which == 0 ? "needle" : which == 1 ? "igłą" : "writer";
    const char* grep_pattern = which == 0 ? "needle" : which == 1 ? "ig\xB3\xB9" : "writer";
    const int expected = which == 2 ? 0 : kArticles / 64;
    fixture::ScratchDir dir;
    std::filesystem::create_directory(dir.path / "articles");
    std::mt19937 rng(7);
    std::vector<fixture::Member> members;
    for (int i = 0; i < kArticles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "art%03d.zml", i);
        members.push_back({name, make_article(i, rng)});
        dir.write(std::string("articles/") + name, members.back().bytes);
    }
    std::string archive = dir.write("zanto.res", fixture::archive(members));
    if (vdisk_mount(archive.c_str()) != 1) {
        state.SkipWithError("the archive did not mount");
        return;
    }
    Times search, grep;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpu = process_cpu();
        search_articles(wanted, 0, 1, 0);
        search.cpu += process_cpu() - cpu;
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        search.wall += t;
        Times g = run_grep((dir.path / "articles").string(), grep_pattern);
        grep.wall += g.wall;
        grep.cpu += g.cpu;
    }
    // "i" finds "I" (ASCII folds), "łą" are written in their own case: both
    // programs find the same eight articles.
    if (search_state.flist != expected) state.SkipWithError("the search found the wrong articles");
    double n = double(state.iterations());
    state.counters["search_ms"] = 1000 * search.wall / n;
    state.counters["grep_ms"] = 1000 * grep.wall / n;
    state.counters["ratio"] = search.wall / grep.wall;
    state.counters["cpu_ratio"] = search.cpu / grep.cpu;
    state.counters["MiB/s"] = 8.0 / (search.wall / n);
    vdisk_unmount();
}

}  // namespace

BENCHMARK(BM_SearchVsGrep)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

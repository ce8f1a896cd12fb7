// The article search over real-looking magazines against `grep -ril` over
// the same articles unpacked, timed in the same run (CPU time). Articles mix
// English and Polish (code page 1250) running text with paragraphs, links,
// a title and AUTHOR tags. Each magazine is built twice from the same bytes:
// N articles, and 4N members each holding a quarter of one, so the cost of
// the member count alone shows. Targets: every kind of search at most grep's
// CPU time; 4N members at most 1.2 times the time of N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/grep_run.h"
#include "search/search.h"
#include "tests/foundation/fixture.h"
#include "vdisk/vdisk.h"

namespace {

constexpr size_t kQuarterBytes = 4096;  // an article is 16 KiB, four quarters

const char* const kEnglish[] = {"the", "of", "and", "magazine", "river", "winter", "people", "about", "which",
                                "screen", "music", "because", "history", "small", "city", "reader", "was",
                                "between", "would", "letter", "story", "garden", "morning", "through"};
// Code page 1250: "łąka", "że", "się", "jest", "miasto", "zima", "ćma", "źródło", "Łódź", "pióro".
const char* const kPolish[] = {"\xB3\xB9ka", "\xBF" "e", "si\xEA", "jest", "miasto", "zima", "\xE6ma",
                               "\x9F" "r\xF3" "d\xB3o", "\xA3\xF3" "d\x9F", "pi\xF3ro", "w", "na", "nie"};
const char* const kFirst[] = {"Jan", "Anna", "Piotr", "Maria", "Tomasz", "Ewa", "John", "Agnieszka"};
const char* const kLast[] = {"Kowalski", "Nowak", "Smith", "Wi\x9Bniewska", "Lis", "Brown", "W\xF3jcik"};

// Quarter q of article a: the first quarter holds the title and the
// authors; every 64th article holds "Needlework" and "igłą" in its third
// quarter; every 16th is by "Agnieszka Wróbel" (every article by someone
// else too, so her first name is common).
std::string make_quarter(int a, int q, std::mt19937& rng) {
    std::string s;
    if (q == 0) {
        s += "<TITLE NAME=\"Article " + std::to_string(a) + "\">\n";
        s += std::string("<AUTHOR NAME=\"") + kFirst[rng() % std::size(kFirst)] + " " + kLast[rng() % std::size(kLast)] +
             "\">\n";
        if (a % 16 == 5) s += "<AUTHOR NAME=\"Agnieszka Wr\xF3" "bel\">\n";
    }
    s += "<P>";
    int words = 0;
    bool polish = a % 2 == 1;
    while (s.size() + 80 < kQuarterBytes) {
        if (q == 2 && a % 64 == 7 && words == 300) s += "Needlework ig\xB3\xB9 ";
        if (words % 97 == 50) s += "<LINK NAME=\"art" + std::to_string(rng() % 512) + ".zml\">";
        s += polish && rng() % 3 ? kPolish[rng() % std::size(kPolish)] : kEnglish[rng() % std::size(kEnglish)];
        if (words % 97 == 52) s += "</LINK>";
        s += ++words % 60 == 0 ? "</P>\n<P>" : " ";
    }
    s += "</P>\n";
    s.resize(kQuarterBytes, '\n');
    return s;
}

struct Magazine {
    std::unique_ptr<fixture::ScratchDir> dir;
    std::string archive;  // path
    std::string unpacked;  // folder of the members
};

// `articles` articles in `members` members (articles or 4 × articles).
Magazine& magazine(int articles, bool quarters) {
    static std::map<std::pair<int, bool>, Magazine> made;
    Magazine& m = made[{articles, quarters}];
    if (m.dir) return m;
    m.dir = std::make_unique<fixture::ScratchDir>();
    std::filesystem::create_directory(m.dir->path / "articles");
    std::mt19937 rng(11);
    std::vector<fixture::Member> members;
    for (int a = 0; a < articles; ++a) {
        std::string whole;
        for (int q = 0; q < 4; ++q) {
            std::string part = make_quarter(a, q, rng);
            if (quarters) {
                char name[40];
                std::snprintf(name, sizeof name, "art%d_%d.zml", a, q);
                members.push_back({name, part});
            } else {
                whole += part;
            }
        }
        if (!quarters) members.push_back({"art" + std::to_string(a) + ".zml", whole});
    }
    for (const fixture::Member& mem : members) m.dir->write("articles/" + mem.name, mem.bytes);
    m.archive = m.dir->write("zanto.res", fixture::archive(members));
    m.unpacked = (m.dir->path / "articles").string();
    return m;
}

using benchgrep::process_cpu;

// grep's CPU time (user + system) over the unpacked articles.
double grep_cpu(const std::string& dir, const char* pattern) { return benchgrep::run_grep(dir, pattern).cpu; }

struct Kind {
    const char* name;
    const char* typed;  // UTF-8, as the reader types it
    const char* grep;   // the same in code page 1250
    int author, content, whole;
};
const Kind kKinds[] = {
    {"rare word", "needlework", "needlework", 0, 1, 0},
    {"Polish word", "igłą", "ig\xB3\xB9", 0, 1, 0},
    {"word in every article", "the", "the", 0, 1, 0},
    {"author full name", "Agnieszka Wróbel", "Agnieszka Wr\xF3" "bel", 1, 0, 2},
    {"author first name", "Agnieszka", "Agnieszka", 1, 0, 2},
};

// range(0): the kind of search; range(1): the article count; range(2): 1
// for four members per article.
void BM_MagazineSearch(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    Magazine& m = magazine(int(state.range(1)), state.range(2) != 0);
    if (vdisk_mount(m.archive.c_str()) != 1) {
        state.SkipWithError("the archive did not mount");
        return;
    }
    double search = 0, grep = 0;
    for (auto _ : state) {
        double cpu = process_cpu();
        search_articles(kind.typed, kind.author, kind.content, kind.whole);
        double t = process_cpu() - cpu;
        state.SetIterationTime(t);
        search += t;
        grep += grep_cpu(m.unpacked, kind.grep);
    }
    double n = double(state.iterations());
    state.SetLabel(kind.name);
    state.counters["found"] = search_state.flist;
    state.counters["search_ms"] = 1000 * search / n;
    state.counters["grep_ms"] = 1000 * grep / n;
    state.counters["cpu_ratio"] = search / grep;
    vdisk_unmount();
}

}  // namespace

BENCHMARK(BM_MagazineSearch)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {512, 4096}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

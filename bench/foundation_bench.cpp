// The archive mount should cost little more than reading the file and
// checksumming it (target: at most 1.2 times BM_ReadAndCrc32). The parser's
// throughput bounds the search, which walks every article through it.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <time.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "markup/markup.h"
#include "vdisk/archive_write.h"
#include "vdisk/vdisk.h"

namespace {

std::string temp_path(const char* what) { return "/tmp/zanto-bench-" + std::to_string(getpid()) + "-" + what; }

void write_file(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// 8 MiB of members: 64 pictures of 128 KiB of noise.
const std::string& archive_8mib() {
    static const std::string path = [] {
        std::mt19937 rng(1);
        std::vector<ArchiveMember> members;
        for (int i = 0; i < 64; ++i) {
            std::string bytes(128 << 10, '\0');
            for (char& c : bytes) c = char(rng());
            members.push_back({"picture" + std::to_string(i) + ".jpg", bytes});
        }
        std::string p = temp_path("8mib.res");
        write_file(p, archive_image(members));
        return p;
    }();
    return path;
}

void BM_Mount(benchmark::State& state) {
    const std::string& path = archive_8mib();
    for (auto _ : state) {
        if (!vdisk_mount(path.c_str())) state.SkipWithError("mount failed");
        vdisk_unmount();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (8 << 20));
}
BENCHMARK(BM_Mount)->Unit(benchmark::kMillisecond);

// The floor: read the same file into a fresh block and run zlib's crc32 over it.
void read_and_crc32(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::unique_ptr<unsigned char[]> block(new unsigned char[size]);
    size_t got = std::fread(block.get(), 1, size_t(size), f);
    std::fclose(f);
    benchmark::DoNotOptimize(crc32_z(0xFFFFFFFFu, block.get(), got - 4));
}

void BM_ReadAndCrc32(benchmark::State& state) {
    const std::string& path = archive_8mib();
    for (auto _ : state) read_and_crc32(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * (8 << 20));
}
BENCHMARK(BM_ReadAndCrc32)->Unit(benchmark::kMillisecond);

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Both, alternately, in one loop: the counter `ratio` is the mount's CPU time
// over the floor's, which a busy machine disturbs less than two separate runs.
void BM_MountOverFloor(benchmark::State& state) {
    const std::string& path = archive_8mib();
    double mount = 0, floor = 0;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        vdisk_mount(path.c_str());
        vdisk_unmount();
        double t1 = cpu_seconds();
        read_and_crc32(path);
        floor += cpu_seconds() - t1;
        mount += t1 - t0;
    }
    state.counters["ratio"] = floor > 0 ? mount / floor : 0;
}
BENCHMARK(BM_MountOverFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A 1 MiB article: paragraphs of words with Polish letters in Windows-1250,
// inline tags with attributes, links, entities and a preformatted block.
std::string article_1mib() {
    static const char* words[] = {"magazyn", "czytelnik", "\xB3\xF3" "d\xBA", "gra", "demo", "scena",
                                  "muzyka", "tekst", "&quot;zanto&quot;", "i", "w", "na", "programowanie"};
    std::mt19937 rng(2);
    std::string s = "<title name=\"Article\" author=\"Someone\">\n<font name=\"font1\">\n";
    while (s.size() < (1u << 20)) {
        s += "<p align=justify>";
        for (int w = 0; w < 120; ++w) {
            if (rng() % 40 == 0) s += "<link name=\"index.hdp#s" + std::to_string(rng() % 100) + "\">";
            s += words[rng() % (sizeof words / sizeof *words)];
            if (rng() % 40 == 0) s += "</link>";
            s += rng() % 12 == 0 ? "\n" : " ";
        }
        s += "</p>\n";
        if (rng() % 10 == 0) s += "<pre>\n  code\tline one\n  code line two\n</pre>\n";
    }
    return s;
}

void BM_Parse(benchmark::State& state) {
    static const std::string article = article_1mib();
    std::string path = temp_path("article.res");
    write_file(path, archive_image({{"article.zml", article}}));
    if (!vdisk_mount(path.c_str())) state.SkipWithError("mount failed");
    size_t nodes = 0;
    MarkupFile* once = markup_file_new("article.zml");
    markup_parse(once);
    for (MarkupNode* n = once->first; n; n = n->next) ++nodes;
    markup_file_free(once);
    // A parse and its release, as the search does for every article.
    for (auto _ : state) {
        MarkupFile* file = markup_file_new("article.zml");
        markup_parse(file);
        benchmark::DoNotOptimize(file->last);
        markup_file_free(file);
    }
    vdisk_unmount();
    std::remove(path.c_str());
    state.counters["nodes"] = double(nodes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(article.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// The same article through markup_scan, as the search walks it: every node
// is made and handed over, none is kept.
void BM_Scan(benchmark::State& state) {
    static const std::string article = article_1mib();
    std::string path = temp_path("article.res");
    write_file(path, archive_image({{"article.zml", article}}));
    if (!vdisk_mount(path.c_str())) state.SkipWithError("mount failed");
    size_t nodes = 0;
    auto count = [](const MarkupNode*, void* context) {
        ++*static_cast<size_t*>(context);
        return false;
    };
    for (auto _ : state) {
        nodes = 0;
        markup_scan("article.zml", count, &nodes);
        benchmark::DoNotOptimize(nodes);
    }
    vdisk_unmount();
    std::remove(path.c_str());
    state.counters["nodes"] = double(nodes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(article.size()));
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

struct Cleanup {
    ~Cleanup() { std::remove(temp_path("8mib.res").c_str()); }
} cleanup;

}  // namespace

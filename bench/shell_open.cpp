// Opening a 200 KB article through the link dispatcher: parsing, preparing,
// laying out and the first drawing, against one frame at 60 Hz (16.7 ms).
// The fixture magazine's screen is loaded from plain files in a temporary
// folder, on SDL's dummy video driver.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/document_cache.h"
#include "app/links.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/window.h"
#include "common/shown.h"
#include "document/document.h"
#include "markup/markup.h"
#include "tests/shell/fixture_files.h"

namespace {

// An article of about 200 KB: paragraphs of words with a link now and then,
// a section every few paragraphs, alignment changes.
std::string big_article() {
    std::string text = "<TITLE NAME=Big>\n<J>\n";
    const char* words[] = {"zanto", "magazine", "article", "reader", "page", "link", "text", "font",
                           "screen", "picture", "music", "history"};
    int n = 0;
    while (text.size() < 200 * 1024) {
        if (n % 40 == 0) text += "<SECTION NAME=#s" + std::to_string(n) + ">";
        if (n % 7 == 0) text += "<LINK NAME=a.zml>";
        for (int w = 0; w < 12; w++) {
            text += words[(n + w * 5) % 12];
            text += ' ';
        }
        if (n % 7 == 0) text += "</LINK>";
        text += "<P>\n";
        n++;
    }
    return text + "</J>\n";
}

struct Magazine {
    std::string dir;
    Magazine() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        char templ[] = "/tmp/zanto-bench-XXXXXX";
        dir = mkdtemp(templ);
        write_fixture_files(dir.c_str());
        FILE* f = std::fopen((dir + "/big.zml").c_str(), "wb");
        std::string article = big_article();
        std::fwrite(article.data(), 1, article.size(), f);
        std::fclose(f);
        if (chdir(dir.c_str()) != 0) std::abort();
        links_install_hooks();
        visited = markup_file_new("visited");
        window_class_register();
        load_screen("main.sdl");
    }
    ~Magazine() { std::filesystem::remove_all(dir); }
};

void BM_OpenArticle200K(benchmark::State& state) {
    static Magazine magazine;
    for (auto _ : state) {
        // Every pass opens the article anew: parse, prepare, layout, draw.
        history_forget_documents();
        history_depth = 1;
        open_link("big.zml");
        draw_document();
        benchmark::DoNotOptimize(link_area_count);
        state.PauseTiming();
        // Nothing uses the article any more: the cache frees it.
        history_forget_documents();
        current_document = nullptr;
        link_area_count = 0;
        document_cache_collect();
        state.ResumeTiming();
    }
    // Time of one opening as a share of one frame at 60 Hz (1.0 = 16.7 ms).
    state.counters["of_60Hz_frame"] = benchmark::Counter(
        1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenArticle200K)->Unit(benchmark::kMillisecond);

}  // namespace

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
#include "app/viewer.h"
#include "app/window.h"
#include "document/document.h"
#include "markup/markup.h"
#include "tests/kit/kit.h"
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
    kit::TempDir folder{"zanto-bench", std::filesystem::temp_directory_path()};
    std::string dir = folder.path.string();
    Magazine() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        write_fixture_files(dir.c_str());
        folder.write("big.zml", big_article());
        if (chdir(dir.c_str()) != 0) std::abort();
        links_install_hooks();
        viewer.visited = markup_file_new("visited");
        window_class_register();
        load_screen("main.sdl");
    }
};

void BM_OpenArticle200K(benchmark::State& state) {
    static Magazine magazine;
    for (auto _ : state) {
        // Every pass opens the article anew: parse, prepare, layout, draw.
        history_forget_documents();
        viewer.history.depth = 1;
        open_link("big.zml");
        draw_document(viewer.doc);
        benchmark::DoNotOptimize(viewer.doc.page.link_area_count);
        state.PauseTiming();
        // Nothing uses the article any more: the cache frees it.
        history_forget_documents();
        viewer.doc.page.current_document = nullptr;
        viewer.doc.page.link_area_count = 0;
        viewer.doc.line.last_text_node = nullptr;  // the engine's last word was the article's
        document_cache_collect();
        state.ResumeTiming();
    }
    // Time of one opening as a share of one frame at 60 Hz (1.0 = 16.7 ms).
    state.counters["of_60Hz_frame"] = benchmark::Counter(
        1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenArticle200K)->Unit(benchmark::kMillisecond);

}  // namespace

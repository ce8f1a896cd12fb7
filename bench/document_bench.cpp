// Speed of the document engine: preparing and laying out a 1 MiB article,
// drawing a viewport full of text against plainly copying the viewport's
// bytes (the drawing should cost at most four such copies), and one Page
// Down in a short and in a very long article (the long one should cost at
// most twice the short one: drawing visits only what the viewport shows).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "document/document.h"
#include "display/display.h"
#include "display/font.h"
#include "display/sprite.h"
#include "document/document.h"
#include "markup/markup.h"
#include "tests/kit/document_area.h"
#include "tests/kit/kit.h"

namespace {

// The engine's state, one for the whole run.
DocumentView dv;

// Glyphs 6 wide and 14 high with a letter-like pattern (about half ink),
// each followed by a blank column.
uint32_t font_pixel(int x, int y) {
    const int gx = x % 7;
    if (gx == 6) return 0;
    return ((gx + y) % 3 != 0) ? 0xFFFFFF : 0;
}
uint32_t back_pixel(int x, int y) { return uint32_t(x * 0x010203 + y * 0x030201) & 0xFFFFFF; }

// A screen of 800 x 600 with a 600 x 440 document area at (100, 80), its
// pictures in a scratch folder that goes at exit with the world.
struct World {
    kit::TempDir folder{"zanto-document-bench", std::filesystem::temp_directory_path()};
    World() {
        if (chdir(folder.path.c_str()) != 0) std::abort();
        write_bmp24("font1.bmp", kit::canvas_of(106 * 7, 14, font_pixel));
        write_bmp24("tlo0.bmp", kit::canvas_of(800, 600, back_pixel));
        display_init(800, 600, 0);
        dv.screen.sprite_list = sprite_list_create();
        font_add(dv.screen.sprite_list, "font1.bmp", "font1.bmp");
        kit::set_document_area(dv.screen.viewport, 100, 80, 600, 440);
        dv.screen.back_sprite = sprite_add_bitmap(dv.screen.sprite_list, "tlo0.bmp", "back", 100, 80, 0, 256);
        kit::frame_to_document_area(dv.screen.viewport, dv.screen.back_sprite);
    }
};

World& world() {
    static World w;
    return w;
}

const char* const WORDS[] = {"magazine", "the", "reader", "of", "zanto", "scrolls", "through", "articles",
                             "with", "pictures", "and", "links", "Polish", "letters", "index", "page"};

// An article of about `bytes` bytes: paragraphs of words, with colours,
// links, line ends and a justified block now and then.
std::string article(size_t bytes) {
    std::string s = "<TITLE NAME=\"A long article\"><COLOR TEXT=#E0E0E0 LINK=#FFD040>";
    unsigned r = 12345;
    int paragraph = 0;
    while (s.size() < bytes) {
        s += (paragraph % 4 == 3) ? "<J>" : "<P>";
        for (int i = 0; i < 80; ++i) {
            r = r * 1103515245u + 12345u;
            const char* w = WORDS[(r >> 16) % 16];
            if (i % 23 == 5) s += std::string("<LINK NAME=page") + std::to_string(i) + ".zml>" + w + "</LINK> ";
            else s += std::string(w) + " ";
        }
        s += (paragraph % 4 == 3) ? "</J>" : "</P>";
        if (paragraph % 10 == 0) s += "<SECTION NAME=#p" + std::to_string(paragraph) + ">";
        ++paragraph;
        s += "\n";
    }
    return s;
}

MarkupFile* parse(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    MarkupFile* file = markup_file_new(name.c_str());
    markup_parse(file);
    return file;
}

void BM_PrepareAndLayout1MiB(benchmark::State& state) {
    world();
    const std::string text = article(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        MarkupFile* file = parse("article.zml", text);
        state.ResumeTiming();
        prepare_document(dv, file);
        dv.page.current_document = file;
        file->layout_done = 0;
        layout_document(dv);
        benchmark::DoNotOptimize(dv.page.document_bottom);
        state.PauseTiming();
        dv.page.current_document = nullptr;
        dv.page.link_area_count = 0;
        document_forget_screen(dv);  // the last word is about to be freed
        dv.screen.back_sprite = sprite_find_by_name(dv.screen.sprite_list, "back");
        markup_file_free(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PrepareAndLayout1MiB)->Unit(benchmark::kMillisecond);

// Copying the viewport's bytes into the frame buffer, row by row.
void copy_viewport(const std::vector<uint32_t>& source) {
    uint32_t* frame = display.frame_buffer.pixels.data();
    const int stride = display.frame_buffer.width;
    for (int y = dv.screen.viewport.top; y <= dv.screen.viewport.bottom; ++y)
        std::memcpy(frame + size_t(y) * stride + dv.screen.viewport.left, source.data() + size_t(y) * stride + dv.screen.viewport.left,
                    size_t(dv.screen.viewport.width) * 4);
}

void BM_CopyViewport(benchmark::State& state) {
    world();
    const std::vector<uint32_t> source(800 * 600, 0x123456);
    for (auto _ : state) {
        copy_viewport(source);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyViewport)->Unit(benchmark::kMicrosecond);

// Drawing a viewport full of text (a document a little longer than the
// viewport, scrolled a line at a time). The counter `copies` says how many
// viewport copies one drawing costs, both timed in this run.
void BM_DrawViewportOfText(benchmark::State& state) {
    world();
    MarkupFile* file = parse("screenful.zml", article(6000));
    prepare_document(dv, file);
    dv.page.current_document = file;
    file->layout_done = 0;
    layout_document(dv);
    dv.page.redraw_pending = 1;
    draw_document(dv);  // the first drawing sorts the nodes by colour

    int scroll = 0;
    for (auto _ : state) {
        scroll = (scroll + 14) % 200;
        dv.page.scroll_position = scroll;
        dv.page.redraw_pending = 1;
        draw_document(dv);
        benchmark::ClobberMemory();
    }

    // The same number of plain copies, timed now for the ratio.
    const std::vector<uint32_t> source(800 * 600, 0x123456);
    const int rounds = 2000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        copy_viewport(source);
        benchmark::ClobberMemory();
    }
    const double copy = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        scroll = (scroll + 14) % 200;
        dv.page.scroll_position = scroll;
        dv.page.redraw_pending = 1;
        draw_document(dv);
    }
    const double draw = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    state.counters["copies"] = draw / copy;
    state.counters["document_bottom"] = dv.page.document_bottom;
    dv.page.current_document = nullptr;
}
BENCHMARK(BM_DrawViewportOfText)->Unit(benchmark::kMicrosecond);

// ---- One Page Down ----------------------------------------------------------------

// A real-looking article of about `bytes` bytes: a title, headings in
// another colour, paragraphs of words (justified, centred, flush left), links
// now and then, floating pictures beside some paragraphs, sections, and a
// contents line with a dot leader at the start.
std::string magazine_article(size_t bytes) {
    std::string s = "<TITLE NAME=\"Across the whole issue\"><COLOR TEXT=#E0E0E0 LINK=#FFD040>";
    s += "<P>Contents<DOTS>page 2</DOTS><B>";
    unsigned r = 424242;
    auto next = [&r]() { return r = r * 1103515245u + 12345u, (r >> 16) & 0x7FFF; };
    int paragraph = 0;
    while (s.size() < bytes) {
        if (paragraph % 12 == 0) {
            s += "<SECTION NAME=#part" + std::to_string(paragraph) + "><COLOR TEXT=#FF8040><C>Part " +
                 std::to_string(paragraph / 12 + 1) + " of the story</C><COLOR TEXT=#E0E0E0>";
        }
        if (paragraph % 5 == 2) s += (paragraph % 10 == 2) ? "<IMG NAME=pic.bmp ALIGN=left>" : "<IMG NAME=pic.bmp ALIGN=right>";
        const bool justified = paragraph % 3 == 1;
        s += justified ? "<J>" : "<P>";
        const int words = 40 + int(next() % 80);
        for (int i = 0; i < words; ++i) {
            const char* w = WORDS[next() % 16];
            if (next() % 19 == 0) s += std::string("<LINK NAME=page") + std::to_string(next() % 50) + ".zml>" + w + " " + WORDS[next() % 16] + "</LINK> ";
            else s += std::string(w) + " ";
        }
        s += justified ? "</J>" : "</P>";
        ++paragraph;
        s += "\n";
    }
    return s;
}

// A Page Down: the scroll position moves by the viewport's height and the
// document is drawn again, from the top once the end has been reached. Every
// layout and the first drawing (which sorts the nodes by colour) happen
// before the timing.
void BM_PageDown(benchmark::State& state) {
    world();
    static Sprite* tick = nullptr;
    if (!tick) {
        write_bmp24("pic.bmp", kit::canvas_of(120, 90, back_pixel));
        write_bmp24("ptaszek.bmp", kit::canvas_of(6, 5, [](int x, int y) { return (x + y) % 2 ? 0x00FF00u : 0u; }));
        tick = sprite_add_bitmap(dv.screen.sprite_list, "ptaszek.bmp", "ptaszek.bmp", 1000, 0, 1, 255);
    }
    dv.screen.tick_sprite = tick;
    const size_t bytes = size_t(state.range(0)) * 1024;
    MarkupFile* file = parse("pagedown.zml", magazine_article(bytes));
    prepare_document(dv, file);
    dv.page.current_document = file;
    file->layout_done = 0;
    layout_document(dv);
    // A few pages visited, so the ticks are looked up as in the viewer.
    dv.hooks.visited_contains = [](const char* target) {
        return int(std::strcmp(target, "page3.zml") == 0 || std::strcmp(target, "page17.zml") == 0);
    };
    // The first drawing sorts the nodes by colour and makes the drawing index.
    dv.page.redraw_pending = 1;
    const auto t0 = std::chrono::steady_clock::now();
    draw_document(dv);
    const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    const int step = dv.screen.viewport.height;
    const int last = dv.page.document_bottom - dv.screen.viewport.bottom;
    int scroll = 0;
    for (auto _ : state) {
        scroll = scroll + step > last ? 0 : scroll + step;
        dv.page.scroll_position = scroll;
        dv.page.redraw_pending = 1;
        draw_document(dv);
        benchmark::ClobberMemory();
    }
    state.counters["document_bottom"] = dv.page.document_bottom;
    state.counters["first_drawing_ms"] = first;
    dv.hooks.visited_contains = nullptr;
    dv.screen.tick_sprite = nullptr;
    dv.page.current_document = nullptr;
    dv.page.link_area_count = 0;
    document_forget_screen(dv);  // the last word is about to be freed
    dv.screen.back_sprite = sprite_find_by_name(dv.screen.sprite_list, "back");
    markup_file_free(file);
}
BENCHMARK(BM_PageDown)->Arg(10)->Arg(1024)->Arg(16 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace

// The display's per-frame work against a plain copy of the same number of
// bytes, side by side in one run so the ratios are read from one output:
//   - an unkeyed full-screen frame_blit (800 x 600) against memcpy of the frame;
//   - a keyed one over a picture that is half transparent;
//   - text_draw of a page of text (40 lines of 90 characters) against memcpy
//     of the bytes its glyphs cover;
//   - presenting the frame (texture upload and draw, dummy video driver).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/display.h"
#include "display/font.h"
#include "display/sprite.h"
#include "platform/platform.h"
#include "tests/kit/kit.h"

namespace {

constexpr int W = 800, H = 600;

std::vector<uint32_t> noise(size_t n, unsigned seed, bool half_black)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> v(n);
    for (auto& p : v) {
        p = random() & 0xFFFFFF;
        if (half_black && (random() & 1))
            p &= 0x030303;  // within the key range
    }
    return v;
}

void setup_display()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    display_init(W, H, 0);
}

void BM_MemcpyFrame(benchmark::State& state)
{
    std::vector<uint32_t> a = noise(W * H, 1, false), b(W * H);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * W * H * 4);
}
BENCHMARK(BM_MemcpyFrame);

void blit_bench(benchmark::State& state, int keyed)
{
    setup_display();
    std::vector<uint32_t> pixels = noise(W * H, 2, keyed != 0);
    Surface* surface = surface_create(pixels.data(), W, H, keyed);
    for (auto _ : state) {
        frame_blit(0, 0, surface, Rect{0, 0, W, H}, keyed);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * W * H * 4);
    surface_release(surface);
}

void BM_FrameBlitUnkeyed(benchmark::State& state) { blit_bench(state, 0); }
BENCHMARK(BM_FrameBlitUnkeyed);

void BM_FrameBlitKeyed(benchmark::State& state) { blit_bench(state, 1); }
BENCHMARK(BM_FrameBlitKeyed);

// A font of all 106 glyphs, 12 pixels high, 4 to 8 pixels wide, written to a
// temporary BMP (fonts are read through the file access layer).
Sprite* make_font(SpriteList* list)
{
    const int h = 12;
    std::vector<int> widths;
    int width = 1;
    for (int g = 0; g < 106; ++g) {
        widths.push_back(4 + g % 5);
        width += widths.back() + 1;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * h, 0);
    int x = 1;
    for (int w : widths) {
        for (int c = x; c < x + w; ++c)
            for (int r = 0; r < h; ++r)
                if ((r + c) % 3 != 0 || r == 0)
                    pixels[static_cast<size_t>(r) * width + c] = 0xFFFFFF;
        x += w + 1;
    }
    std::string path = "/tmp/zanto-bench-font-" + std::to_string(getpid()) + ".bmp";
    kit::write_file(path, kit::bmp_bytes(Canvas{width, h, pixels}, {.file_size = false}));
    Sprite* font = font_add(list, path.c_str(), "font");
    std::remove(path.c_str());
    return font;
}

std::vector<std::string> page_lines()
{
    const char* words[] = {"Zanto", "magazyn", "ekranu", "tekst", "strona", "czcionka", "obrazek", "numer", "3"};
    std::vector<std::string> lines;
    for (int l = 0; l < 40; ++l) {
        std::string line;
        for (int w = l; line.size() < 90; ++w) {
            line += words[w % 9];
            line += ' ';
        }
        line.resize(90);
        lines.push_back(line);
    }
    return lines;
}

// Bytes of frame buffer the glyphs of the page cover.
int64_t page_glyph_bytes(Sprite* font, const std::vector<std::string>& lines)
{
    int64_t n = 0;
    for (const std::string& line : lines)
        for (unsigned char c : line)
            if (glyph_table[c] < font->frame_count)
                n += int64_t{font->frame_w[glyph_table[c]]} * font->frame_h[glyph_table[c]] * 4;
    return n;
}

void BM_TextDrawPage(benchmark::State& state)
{
    setup_display();
    SpriteList* list = sprite_list_create();
    Sprite* font = make_font(list);
    std::vector<std::string> lines = page_lines();
    for (auto _ : state) {
        for (size_t l = 0; l < lines.size(); ++l)
            text_draw(font, lines[l].c_str(), 8, 8 + static_cast<int>(l) * 14, 0xE0E0E0, display.screen_rect);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * page_glyph_bytes(font, lines));
    sprite_list_destroy(list);
}
BENCHMARK(BM_TextDrawPage);

// The reference for the page: memcpy of the same number of bytes.
void BM_MemcpyPageBytes(benchmark::State& state)
{
    setup_display();
    SpriteList* list = sprite_list_create();
    Sprite* font = make_font(list);
    const size_t bytes = static_cast<size_t>(page_glyph_bytes(font, page_lines()));
    sprite_list_destroy(list);
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyPageBytes);

// Alternating colours: every text_draw retints the font from its mask.
void BM_TextDrawAlternatingColours(benchmark::State& state)
{
    setup_display();
    SpriteList* list = sprite_list_create();
    Sprite* font = make_font(list);
    std::vector<std::string> lines = page_lines();
    for (auto _ : state) {
        for (size_t l = 0; l < lines.size(); ++l)
            text_draw(font, lines[l].c_str(), 8, 8 + static_cast<int>(l) * 14, l % 2 ? 0xFF0000 : 0x00FF00,
                      display.screen_rect);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * page_glyph_bytes(font, lines));
    sprite_list_destroy(list);
}
BENCHMARK(BM_TextDrawAlternatingColours);

void BM_Present(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setup_display();
    if (!platform_init() || !platform_window_create(W, H, false, "bench")) {
        state.SkipWithError("no video");
        return;
    }
    for (auto _ : state)
        display_present();
    state.SetBytesProcessed(state.iterations() * W * H * 4);
    platform_shutdown();
}
BENCHMARK(BM_Present);

// Full screen on the dummy driver's 1024 x 768 desktop, for frames of
// 256 x 192 (4 times: nearest-neighbour only), 320 x 240 (3.2 times: 3 times
// nearest-neighbour into a second texture, then linear) and 800 x 600
// (1.28 times: linear only).
void BM_PresentFullScreen(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    display_reset();
    display_make_frame_buffer(width, height);
    if (!platform_init() || !platform_window_create(width, height, true, "bench")) {
        state.SkipWithError("no video");
        return;
    }
    for (auto _ : state)
        display_present();
    platform_shutdown();
    display_reset();
}
BENCHMARK(BM_PresentFullScreen)->Args({256, 192})->Args({320, 240})->Args({800, 600});

}  // namespace

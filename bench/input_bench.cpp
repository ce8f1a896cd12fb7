// One tick of the cover dissolve (480,000 pixels, in place) against one copy
// of an 800 x 600 frame buffer, run side by side so the ratio is read from
// one run. The aim: a dissolve tick costs at most twice the copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "app/input.h"
#include "app/viewer.h"
#include "display/display.h"
#include "display/sprite.h"

namespace {

constexpr int W = 800, H = 600;

struct Pictures {
    std::vector<uint32_t> frame, background, copy;
    Image plasma;
    Pictures() : frame(W * H), background(W * H), copy(W * H) {
        std::mt19937 random(7);
        plasma.width = W;
        plasma.height = H;
        plasma.pixels.resize(W * H);
        for (auto& p : plasma.pixels) p = random() & 0xFFFFFF;
        for (auto& p : background) p = random() & 0xFFFFFF;
        for (auto& p : frame) p = random() & 0xFFFFFF;
    }
};

Pictures& pictures() {
    static Pictures p;
    return p;
}

void BM_FrameBufferCopy(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        std::memcpy(p.copy.data(), p.frame.data(), p.frame.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_FrameBufferCopy);

// Fading in: the background comes in where the plasma is below the threshold.
// The threshold walks through its 65 steps as it does on the screen.
void BM_DissolveTickFadeIn(benchmark::State& state) {
    Pictures& p = pictures();
    int threshold = 0;
    for (auto _ : state) {
        cover_dissolve_in(p.frame.data(), W, H, p.background.data(), W, H, p.plasma, threshold);
        benchmark::ClobberMemory();
        threshold = threshold >= 256 ? 0 : threshold + 4;
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_DissolveTickFadeIn);

// Fading out: black comes in the same way.
void BM_DissolveTickFadeOut(benchmark::State& state) {
    Pictures& p = pictures();
    int threshold = 0;
    for (auto _ : state) {
        cover_dissolve_out(p.frame.data(), W, H, p.plasma, threshold);
        benchmark::ClobberMemory();
        threshold = threshold >= 256 ? 0 : threshold + 4;
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_DissolveTickFadeOut);

// The whole fade-in tick as the timer runs it: the background found by name,
// both surfaces locked, the pass, the stage bookkeeping.
void BM_CoverTimerTick(benchmark::State& state) {
    Pictures& p = pictures();
    display.frame_buffer.width = W;
    display.frame_buffer.height = H;
    display.frame_buffer.pixels = p.frame;
    viewer.doc.screen.sprite_list = sprite_list_create();
    Sprite* tlo = sprite_alloc(viewer.doc.screen.sprite_list);
    std::strcpy(tlo->name, "tlo0");
    tlo->surface = surface_create(p.background.data(), W, H, 0);
    viewer.input.cover_picture = std::make_unique<Image>(p.plasma);
    viewer.input.cover_active = 1;
    int threshold = 0;
    for (auto _ : state) {
        viewer.input.cover_state = 1;
        viewer.input.dissolve_threshold = threshold;
        input_timer_tick();
        benchmark::ClobberMemory();
        threshold = threshold >= 252 ? 0 : threshold + 4;
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    sprite_list_destroy(viewer.doc.screen.sprite_list);
    viewer.doc.screen.sprite_list = nullptr;
    viewer_reset();
    display_reset();
}
BENCHMARK(BM_CoverTimerTick);

}  // namespace

// What playing a module costs. Background music runs the whole time the
// magazine is read, so its share of one core must stay small (under 3 % at
// 44,100 Hz).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <string>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/platform.h"
#include "tiny_xm.h"

namespace {

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A module that keeps `channels` notes sounding at once.
bool start_module(int rate, int channels) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!platform_audio_open(rate)) return false;
    TinyXmOptions options;
    options.channels = channels;
    auto xm = make_tiny_xm(options);
    return platform_music_play_memory(xm.data(), xm.size());
}

// Rendering one second of sound on this thread; its CPU time per iteration is
// the share of one core the mixer needs for that many voices. (The output's
// own callback keeps rendering in real time meanwhile, on its thread.)
void BM_render_one_second(benchmark::State& state) {
    const int rate = int(state.range(0));
    const int channels = int(state.range(1));
    if (!start_module(rate, channels)) {
        state.SkipWithError("no audio output");
        return;
    }
    std::vector<int16_t> buffer(size_t(rate) * 2);
    double cpu = thread_cpu_seconds();
    for (auto _ : state) {
        platform_music_render(buffer.data(), size_t(rate));
        benchmark::DoNotOptimize(buffer.data());
    }
    // Each iteration is one second of sound.
    state.counters["core_share_percent"] =
        100.0 * (thread_cpu_seconds() - cpu) / double(state.iterations());
    platform_audio_close();
}
BENCHMARK(BM_render_one_second)
    ->Args({44100, 2})->Args({44100, 8})->Args({44100, 16})->Args({22050, 8})->Args({11025, 8})
    ->Unit(benchmark::kMillisecond);

// The demo magazine's own modules (made by the build), the music a reader
// actually hears.
void BM_render_demo_module(benchmark::State& state, const char* name) {
    std::string path = std::string(ZANTO_BINARY_DIR) + "/magazine/members/" + name;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!platform_audio_open(44100) || !platform_music_play_file(path.c_str())) {
        platform_audio_close();
        state.SkipWithError("the demo magazine's module was not built");
        return;
    }
    std::vector<int16_t> buffer(44100 * 2);
    double cpu = thread_cpu_seconds();
    for (auto _ : state) {
        platform_music_render(buffer.data(), 44100);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["core_share_percent"] =
        100.0 * (thread_cpu_seconds() - cpu) / double(state.iterations());
    platform_audio_close();
}
BENCHMARK_CAPTURE(BM_render_demo_module, liczby, "liczby.xm")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_render_demo_module, snieg, "snieg.xm")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_render_demo_module, wieczor, "wieczor.xm")->Unit(benchmark::kMillisecond);

// The whole path as the viewer runs it: SDL's audio thread calling back in
// real time for three seconds; the process's CPU time over the wall time.
void BM_play_in_real_time(benchmark::State& state) {
    const int channels = int(state.range(0));
    for (auto _ : state) {
        if (!start_module(44100, channels)) {
            state.SkipWithError("no audio output");
            return;
        }
        double cpu = process_cpu_seconds();
        auto wall = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        double used = process_cpu_seconds() - cpu;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        platform_audio_close();
        state.counters["core_share_percent"] = 100.0 * used / seconds;
    }
}
BENCHMARK(BM_play_in_real_time)->Arg(8)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

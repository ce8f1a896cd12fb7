/*
 * Supports the music tests with four helpers: RMS loudness of 16-bit samples, reading a raw
 * capture file whole, writing bytes to a file, and polling the delivered-frame counter until
 * enough frames pass or 20 seconds run out.
 */
#include "audio_capture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/audio.h"

double rms(const int16_t* samples, size_t count) {
    if (count == 0) return 0;
    double sum = 0;
    // Squaring in double avoids integer overflow; {3, -4} gives sqrt(25 / 2), about 3.54.
    for (size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

double rms(const std::vector<int16_t>& samples) { return rms(samples.data(), samples.size()); }

std::vector<int16_t> read_capture(const std::string& path) {
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return samples;
    int16_t chunk[4096];
    size_t got;
    // Counts whole samples, so a trailing odd byte is dropped.
    while ((got = std::fread(chunk, sizeof(int16_t), 4096, file)) > 0)
        samples.insert(samples.end(), chunk, chunk + got);
    std::fclose(file);
    return samples;
}

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and a failing close also yields false.
    return std::fclose(file) == 0 && ok;
}

bool wait_for_frames(uint64_t since, uint64_t frames) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (platform_audio_frames_delivered() < since + frames) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

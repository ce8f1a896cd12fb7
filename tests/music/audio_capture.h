// Helpers of the music tests: measuring sound, capturing SDL's output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Root mean square of 16-bit samples (0 for none).
double rms(const int16_t* samples, size_t count);
double rms(const std::vector<int16_t>& samples);

// Reads a capture of SDL's disk audio driver: raw 16-bit samples.
std::vector<int16_t> read_capture(const std::string& path);

// Waits (up to 20 seconds of a busy machine) until SDL's audio callback has
// handed `frames` more frames to the output than `since`; false on giving up.
bool wait_for_frames(uint64_t since, uint64_t frames);

// Writes bytes to a file; true when all were written.
bool write_file(const std::string& path, const std::vector<unsigned char>& bytes);

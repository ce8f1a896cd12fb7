// Shared by the display fuzz targets: a private working folder, the input
// written to a file there (pictures and screen definitions are read through
// the file access layer), and fatal errors turned into exceptions so that a
// refused input ends the run of one input, not the fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzFatal {};

// Once per process: makes a fresh temporary folder (removed at exit),
// installs the throwing fatal error hook and a 64 x 48 display.
void fuzz_display_setup();
// Enters the temporary folder for the run of one input and goes back
// afterwards (libFuzzer reads its corpus by relative paths between runs).
struct FuzzFolder {
    FuzzFolder();
    ~FuzzFolder();
    int previous;
};
// Writes `size` bytes to `name` in the current folder.
void fuzz_write(const std::string& name, const uint8_t* data, size_t size);

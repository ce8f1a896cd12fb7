// Small tracker modules made in code for the music tests and benchmarks: a
// valid FastTracker 2 module (.xm) with one looping square-wave instrument.
#pragma once
#include <string>
#include <vector>

struct TinyXmOptions {
    int channels = 2;          // every channel holds one note on row 0
    bool notes = true;         // false: a valid module that plays only silence
    int rows = 16;
    std::string title = "tiny";
};

std::vector<unsigned char> make_tiny_xm(const TinyXmOptions& options = {});

// Small helpers of the authors' tests: running the programs of the build,
// reading files and screenshots.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // the exit status, or -1 when the program did not end normally
    std::string out, err;
};

// Runs the build's program NAME with the arguments (no shell), from the
// current folder.
RunResult run_program(const std::string& name, const std::vector<std::string>& args);
// Runs a shell command line.
RunResult run_shell(const std::string& command);
// The build's viewer in script mode in `dir`, with its settings there and
// SDL's dummy drivers.
RunResult run_viewer(const std::filesystem::path& dir, const std::string& script);

std::string read_file(const std::filesystem::path& path);
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
Shot load_shot(const std::filesystem::path& png);

/*
 * Runs the build's programs through the shell and reads back what they leave. run_program and
 * run_viewer build a command line with every word quoted and hand it to run_shell, which gathers
 * the exit status and both output streams. read_file, lines_starting and load_shot turn those
 * results and the files the programs write into strings, matching lines and RGB pixels for the
 * tests to compare.
 */
#include "tests/magazine/author_tools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

// Wraps `s` in single quotes so the shell takes it as one word with nothing expanded; a quote
// inside closes the word, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Output goes through files, so that the test sees both streams whole. CTest
// runs the tests side by side in one folder, each in a process of its own, so
// the files carry the process's number.
RunResult run_shell(const std::string& command) {
    // The process number and this counter give each call its own pair of files, so two runs in one
    // test never read each other's output.
    static int count = 0;
    std::string base = "run-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    // The parentheses group the whole command, so both redirections catch every part of a line
    // such as "cd x && ./build.sh".
    int raw = std::system(("( " + command + " ) >" + base + ".out 2>" + base + ".err").c_str());
    RunResult r;
    // A program ended by a signal, or a shell that could not be started, gives -1, so a test
    // cannot mistake it for an exit status.
    r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(base + ".out");
    r.err = read_file(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

RunResult run_program(const std::string& name, const std::vector<std::string>& args) {
    std::string command = quoted(std::string(ZANTO_BINARY_DIR) + "/" + name);
    for (const std::string& a : args) command += " " + quoted(a);
    return run_shell(command);
}

RunResult run_viewer(const fs::path& dir, const std::string& script) {
    return run_shell("cd " + quoted(dir.string()) + " && ZANTO_CONFIG_DIR=" + quoted(dir.string()) +
                     " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                     quoted(std::string(ZANTO_BINARY_DIR) + "/zanto") + " --script " + quoted(script));
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

Shot load_shot(const fs::path& png) {
    Shot s;
    int n = 0;
    // Asks stb for three channels whatever the file holds; a file that cannot be read leaves the
    // Shot at width 0 with no pixels.
    unsigned char* p = stbi_load(png.c_str(), &s.width, &s.height, &n, 3);
    if (!p) return s;
    s.rgb.assign(p, p + size_t(s.width) * s.height * 3);
    stbi_image_free(p);
    return s;
}

// Helpers of the shell's tests: files, and waiting for a file that another
// process writes. Temporary folders are the kit's TempDir.
#pragma once
#include <string>

#include "tests/kit/kit.h"

void write_file(const std::string& path, const std::string& contents, bool executable = false);
bool read_file(const std::string& path, std::string* contents);
bool file_exists(const std::string& path);
// Polls for `path` for up to `seconds`; true when it appeared with content.
bool wait_for_file(const std::string& path, double seconds);

// One field of a script's state line ("doc", "depth", ...); "?" when the
// line has none.
std::string field(const std::string& state, const std::string& name);

// Changes the working directory for the life of the object.
struct ScopedCwd {
    std::string old;
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
};

// Sets (or unsets, for null) an environment variable for the life of the object.
struct ScopedEnv {
    std::string name, old;
    bool had = false;
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
};

// Runs `program` with `args` in `dir` (extra environment `env`, "NAME=VALUE"
// each), waits for it, and returns its exit status (-1 when it did not exit
// normally). Standard output and error are collected.
struct RunResult {
    int status = -1;
    std::string out, err;
    long peak_kib = 0;  // the program's peak resident size
};
#include <vector>
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const std::vector<std::string>& env = {});

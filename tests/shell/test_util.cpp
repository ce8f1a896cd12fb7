/*
 * Helpers for the shell tests: they write, read and check files, poll for a file another process
 * fills, pick one field out of a state line, change the working directory or an environment
 * variable for a scope, and run a program. run_program forks, sends the child's standard output
 * and error to .run-out and .run-err in the run folder, waits, then reads both back and deletes
 * them.
 */
#include "tests/shell/test_util.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// If the file cannot be opened, the test run aborts; the mode is set after writing, so an existing
// file also ends up 0755 or 0644.
void write_file(const std::string& path, const std::string& contents, bool executable) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
    chmod(path.c_str(), executable ? 0755 : 0644);
}

// contents is cleared only after the file opens, so a failed read leaves it untouched.
bool read_file(const std::string& path, std::string* contents) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    contents->clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) contents->append(buffer, n);
    std::fclose(f);
    return true;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The leading space keeps one name from matching the end of another; for "state doc=a.zml depth=2"
// and "depth", p moves past " depth=" and the value runs to the end, giving "2".
std::string field(const std::string& state, const std::string& name) {
    size_t p = state.find(" " + name + "=");
    if (p == std::string::npos) return "?";
    p += name.size() + 2;
    size_t e = state.find(' ', p);
    return state.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// An empty file counts as not there yet, which suits scripts that write a .tmp and move it into
// place; the file is checked every 10 ms.
bool wait_for_file(const std::string& path, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string contents;
    while (std::chrono::steady_clock::now() < end) {
        if (read_file(path, &contents) && !contents.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

ScopedCwd::ScopedCwd(const std::string& dir) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) old = buffer;
    if (chdir(dir.c_str()) != 0) std::abort();
}

ScopedCwd::~ScopedCwd() {
    if (!old.empty() && chdir(old.c_str()) != 0) std::abort();
}

// Whether the variable existed is remembered, so the destructor either restores its old value or
// unsets it.
ScopedEnv::ScopedEnv(const char* n, const char* value) : name(n) {
    const char* v = std::getenv(n);
    had = v != nullptr;
    if (v) old = v;
    if (value)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

ScopedEnv::~ScopedEnv() {
    if (had)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}


// The child exits with 126 when it cannot enter dir or redirect its output, and with 127 when
// execv fails; argv[0] is the program path. A failed fork returns status -1 with nothing
// collected.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const std::vector<std::string>& env) {
    RunResult result;
    std::string out_path = dir + "/.run-out", err_path = dir + "/.run-err";
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        FILE* o = std::freopen(out_path.c_str(), "wb", stdout);
        FILE* e = std::freopen(err_path.c_str(), "wb", stderr);
        if (!o || !e) _exit(126);
        for (const std::string& v : env) putenv(const_cast<char*>(v.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 is retried until it reports the child; its resource usage gives the peak resident
    // size.
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    result.peak_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    read_file(out_path, &result.out);
    read_file(err_path, &result.err);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return result;
}

// What the search benchmarks hold the search against: `grep -ril` over the
// same articles unpacked, and the benchmark process's own CPU time.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <string>

namespace benchgrep {

// The CPU time this process has used, in seconds.
inline double process_cpu() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Times {
    double wall = 0, cpu = 0;  // seconds; cpu is grep's user + system time
};

// One `grep -ril PATTERN DIR`, in the C locale so that it compares the code
// page 1250 bytes as bytes; its output goes nowhere. Zero times when grep
// cannot be started.
inline Times run_grep(const std::string& dir, const char* pattern) {
    const char* argv[] = {"grep", "-ril", pattern, dir.c_str(), nullptr};
    const char* env[] = {"LC_ALL=C", "PATH=/usr/bin:/bin", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Times t;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int spawned = posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char**>(argv), const_cast<char**>(env));
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return t;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return t;
}

}  // namespace benchgrep

// Starting programs and handing URLs to the desktop.
//
// Nothing here goes through a shell: the program is executed directly with
// its arguments as separate strings, so no text from a document can change
// what is run. A program named by a link is looked for in the working
// directory only ("./TARGET", or the name without ".exe"), never through
// PATH, and never above the working directory. URLs go to xdg-open as one
// argument.
//
// Nothing is ever waited for: a short-lived middle process starts the
// program and ends at once, so the program is adopted by init and the viewer
// has no child left to reap. A pipe that closes on exec tells whether the
// program could be started.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool is_executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool ends_with(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// A name stays inside the working directory: no ".." component.
bool stays_inside(const std::string& name) {
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t slash = name.find('/', pos);
        if (slash == std::string::npos) slash = name.size();
        if (name.compare(pos, slash - pos, "..") == 0 && slash - pos == 2) return false;
        pos = slash + 1;
    }
    return true;
}

std::string find_on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t colon = dirs.find(':', pos);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(pos, colon - pos);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        if (is_executable_file(candidate)) return candidate;
        pos = colon + 1;
    }
    return {};
}

void write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= size_t(n);
    }
}

// Starts `path` with `args` (args[0] included) and returns without waiting
// for it. true when the program was executed.
bool spawn_detached(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;

    pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0) {
        // Only async-signal-safe calls from here on.
        close(report[0]);
        setsid();  // the program does not end with the viewer's terminal session
        pid_t program = fork();
        if (program < 0) {
            int e = errno;
            write_all(report[1], &e, sizeof e);
            _exit(1);
        }
        if (program > 0) _exit(0);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGCHLD, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The program gets standard input, output and error, nothing else of ours.
        if (report[1] > 3) close_range(3, unsigned(report[1]) - 1, 0);
        close_range(unsigned(report[1]) + 1, ~0u, 0);
        execv(path.c_str(), argv.data());
        int e = errno;
        write_all(report[1], &e, sizeof e);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    return n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string platform_resolve_program(const char* target) {
    if (!target || !*target) return {};
    std::string name = target;
    if (!stays_inside(name)) return {};
    std::string direct = "./" + name;
    if (is_executable_file(direct)) return direct;
    if (ends_with(name, ".exe")) {
        std::string bare = "./" + name.substr(0, name.size() - 4);
        if (name.size() > 4 && is_executable_file(bare)) return bare;
    }
    return {};
}

bool platform_open_url(const char* url) {
    if (!url || !*url) return false;
    std::string opener = find_on_path("xdg-open");
    if (opener.empty()) return false;
    return spawn_detached(opener, {"xdg-open", url});
}

bool platform_start_program(const char* target, const char* argument) {
    std::string path = platform_resolve_program(target);
    if (path.empty()) return false;
    std::vector<std::string> args{path};
    if (argument) args.push_back(argument);
    return spawn_detached(path, args);
}

std::string platform_own_executable() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

bool platform_start_self(const std::vector<std::string>& arguments) {
    std::string self = platform_own_executable();
    if (self.empty()) return false;
    std::vector<std::string> args{self};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return spawn_detached(self, args);
}

bool platform_start_file(const std::string& path, const char* argument) {
    if (path.empty() || !is_executable_file(path)) return false;
    std::vector<std::string> args{path};
    if (argument) args.push_back(argument);
    return spawn_detached(path, args);
}

// ---- The reader's folders ----------------------------------------------------

std::string platform_user_dir_from(const std::string& text, const std::string& key, const std::string& home) {
    // Lines read KEY="VALUE", the value either absolute or "$HOME/...";
    // "#" starts a comment. The last line naming the key counts.
    std::string found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#') continue;
        if (line.compare(i, key.size(), key) != 0) continue;
        i += key.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i >= line.size() || line[i] != '=') continue;
        i++;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i >= line.size() || line[i] != '"') continue;
        // Up to the closing quote; a backslash quotes the next character.
        std::string unquoted;
        bool closed = false;
        for (size_t k = i + 1; k < line.size(); k++) {
            if (line[k] == '"') {
                closed = true;
                break;
            }
            if (line[k] == '\\' && k + 1 < line.size()) k++;
            unquoted += line[k];
        }
        if (!closed) continue;
        if (unquoted.compare(0, 5, "$HOME") == 0 && (unquoted.size() == 5 || unquoted[5] == '/'))
            unquoted = home + unquoted.substr(5);
        else if (unquoted.empty() || unquoted[0] != '/')
            continue;  // only absolute folders and folders under $HOME are meant
        while (unquoted.size() > 1 && unquoted.back() == '/') unquoted.pop_back();
        found = unquoted;
    }
    return found;
}

std::string platform_pictures_dir() {
    const char* home_env = std::getenv("HOME");
    std::string home = home_env && *home_env ? home_env : "/";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string dirs = (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::string text;
    if (FILE* f = std::fopen(dirs.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20)) text.append(buffer, n);
        std::fclose(f);
    }
    std::string dir = platform_user_dir_from(text, "XDG_PICTURES_DIR", home);
    return dir.empty() ? home + "/Pictures" : dir;
}

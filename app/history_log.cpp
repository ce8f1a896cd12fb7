// Where history.log lives and how it is written back.
//
// The list stays beside the magazine (the working directory) whenever it can
// be kept there: the folder is writable, or history.log is there and
// writable, or it is a symbolic link. Otherwise (a magazine installed in a
// read-only folder) it lives in the magazine's state folder,
// $XDG_STATE_HOME/zanto/KEY/history.log; a list shipped beside such a
// magazine is read as the starting list until the state folder has its own.
//
// Writing goes through a temporary file that is renamed over the list, so a
// crash never leaves it half written. Where that cannot be done the file is
// written in place (truncated, then written): a symbolic link (the link is
// kept and its target written) and a writable file in a read-only folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/viewer.h"
#include "markup/markup.h"
#include "platform/platform.h"

namespace {

const char* const BESIDE = "history.log";

// Tells on standard error that history.log was not written: the old list
// stays, and without a word the reader's ticks would vanish unexplained.
void not_written(const std::string& path, int error) {
    std::fprintf(stderr, "zanto: cannot write %s: %s\n", path.c_str(), std::strerror(error ? error : EIO));
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The list's bytes: each name followed by CR LF.
std::string contents() {
    std::string out;
    if (!viewer.visited) return out;
    for (MarkupNode* n = viewer.visited->first; n; n = n->next) {
        // Reading a file that ends with a line break gives a last, empty
        // node: it is no name, and writing it would add a blank line.
        if (!n->text || !n->text[0]) continue;
        out += n->text;
        out += "\r\n";
    }
    return out;
}

// Writes all of `bytes` to `fd`, flushes them to the disk and closes it;
// 0, or the errno of the first failure.
int write_and_close(int fd, const std::string& bytes) {
    int error = 0;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (!error && fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    return error;
}

// Truncates the file (following a symbolic link) and writes it; 0 or errno.
int write_in_place(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return errno;
    return write_and_close(fd, bytes);
}

// A temporary beside the list, renamed over it; 0 or errno. `no_folder` is
// set when the temporary could not be made (the folder is not writable).
int write_atomically(const std::string& path, const std::string& bytes, bool* no_folder) {
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *no_folder = true;
        return errno;
    }
    fchmod(fd, 0644);
    int error = write_and_close(fd, bytes);
    if (!error && std::rename(name.data(), path.c_str()) != 0) error = errno;
    if (error) unlink(name.data());
    return error;
}

}  // namespace

std::string history_log_choose() {
    struct stat st;
    const bool there = lstat(BESIDE, &st) == 0;
    if (there && (S_ISLNK(st.st_mode) || access(BESIDE, W_OK) == 0)) return BESIDE;
    if (access(".", W_OK) == 0) return BESIDE;
    return platform_state_dir() + "/" + BESIDE;
}

void history_log_load(const std::string& path) {
    struct stat st;
    // A list the magazine ships beside it starts the state folder's list.
    if (path != BESIDE && stat(path.c_str(), &st) != 0 && stat(BESIDE, &st) == 0)
        visited_load(BESIDE);
    else
        visited_load(path.c_str());
}

bool history_log_unreadable(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;
    std::fclose(f);
    return false;
}

void history_log_write(const std::string& path) {
    const std::string bytes = contents();
    const std::string folder = folder_of(path);
    if (folder != "." && !platform_make_dirs(folder)) {
        not_written(path, errno);
        return;
    }
    struct stat st;
    const bool there = lstat(path.c_str(), &st) == 0;
    int error = 0;
    if (there && S_ISLNK(st.st_mode)) {
        error = write_in_place(path, bytes);
    } else {
        bool no_folder = false;
        error = write_atomically(path, bytes, &no_folder);
        if (error && no_folder && there && S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0)
            error = write_in_place(path, bytes);
    }
    if (error) not_written(path, error);
}

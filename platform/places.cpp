// Where the reader's files live: the key that tells one magazine from
// another, the per-magazine state folder, and the folder of the viewer's own
// executable.
//
// A magazine is known by the canonical absolute path of its archive. The key
// is the name of the folder that holds the archive, cut down to letters,
// digits, '.', '-' and '_' (others become '_', at most 32 bytes), a '-', and
// the 64-bit FNV-1a hash of the canonical path in 16 hexadecimal digits:
// "/usr/share/zanto/demo/zanto.res" gives "demo-" and the hash. The name lets
// a reader find a magazine's folder by eye; the hash keeps two magazines in
// folders of the same name apart.
#include "platform/platform.h"

#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

std::string magazine_key;  // empty: no magazine chosen (tests, tools)

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    return {};
}

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : "";
}

std::string home() {
    std::string h = env_or_empty("HOME");
    return h.empty() ? "." : h;
}

}  // namespace

std::string platform_canonical_archive_path(const std::string& archive_path) {
    std::string path = canonical(archive_path);
    if (!path.empty()) return path;
    // No archive (yet): the path it would have in its canonical folder.
    size_t slash = archive_path.find_last_of('/');
    std::string base = slash == std::string::npos ? archive_path : archive_path.substr(slash + 1);
    std::string folder = canonical(folder_of(archive_path));
    if (folder.empty()) return archive_path;
    return (folder == "/" ? "" : folder) + "/" + base;
}

std::string platform_magazine_key(const std::string& archive_path) {
    const std::string path = platform_canonical_archive_path(archive_path);
    std::string name = folder_of(path);
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::string readable;
    for (unsigned char c : name) {
        if (readable.size() == 32) break;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        readable.push_back(plain ? char(c) : '_');
    }
    // A name of dots alone would read as "this folder" or "the one above".
    if (readable.find_first_not_of('.') == std::string::npos) readable = "magazine";
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return readable + "-" + digits;
}

void platform_set_magazine_key(const std::string& key) { magazine_key = key; }

const std::string& platform_magazine_key_in_use() { return magazine_key; }

std::string platform_state_dir() {
    std::string base = env_or_empty("XDG_STATE_HOME");
    if (base.empty()) base = home() + "/.local/state";
    base += "/zanto";
    if (!magazine_key.empty()) base += "/" + magazine_key;
    return base;
}

std::string platform_own_folder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = 0;
    return folder_of(buffer);
}

bool platform_make_dirs(const std::string& dir) {
    if (dir.empty()) return false;
    size_t pos = 0;
    while (pos <= dir.size()) {
        size_t slash = dir.find('/', pos);
        if (slash == std::string::npos) slash = dir.size();
        std::string partial = dir.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        pos = slash + 1;
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

#ifdef __EMSCRIPTEN__
// A page is closed or reloaded without warning; its files live in memory
// and are kept in the browser's storage by the page.
bool platform_ends_unannounced() { return true; }
void platform_keep_files() { EM_ASM({ Module.zantoSaveStorage(); }); }
#else
bool platform_ends_unannounced() { return false; }
void platform_keep_files() {}
#endif

// The settings store: a small text file that plays the part of the system
// registry key SOFTWARE\Zanto.
//
//   [SOFTWARE\Zanto]
//   name=value
//   ...
//
// Values keep the order in which they were first written. Names and values
// may hold any bytes: in names every byte outside 0x21..0x7E and each of
// '%', '=', '[', ']' is written as %HH; in values every byte outside
// 0x20..0x7E and '%'. A line therefore never breaks, a name never runs into
// its value, and nothing a document writes can reach outside the file. Every
// write replaces the whole file atomically: a temporary file in the same
// folder, flushed to the disk, then renamed over the old one.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cctype>
#include <ctime>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

const char* const HEADER = "[SOFTWARE\\Zanto]";
const char* const FILE_NAME = "settings.ini";

using Entries = std::vector<std::pair<std::string, std::string>>;

bool name_byte_plain(unsigned char c) {
    return c >= 0x21 && c <= 0x7E && c != '%' && c != '=' && c != '[' && c != ']';
}

bool value_byte_plain(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '%'; }

std::string encode(const std::string& text, bool (*plain)(unsigned char)) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (plain(c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Other programs may write the file by hand: a '%' that does not begin a
// valid escape stands for itself.
std::string decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
            hex_digit(text[i + 2]) >= 0) {
            out.push_back(char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string file_path() { return settings_store_dir() + "/" + FILE_NAME; }

// Reading takes at most this much of the file: a settings file is a few
// hundred bytes, and one a magazine or a mishap made huge must not cost a
// start gigabytes and seconds. Writing reads it whole, so nothing is lost.
constexpr size_t READ_LIMIT = 4 << 20;

bool read_file(const std::string& path, std::string* contents, size_t limit = SIZE_MAX) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    contents->clear();
    while (contents->size() < limit && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        contents->append(buffer, std::min(n, limit - contents->size()));
    bool ok = !std::ferror(f);
    if (ok && contents->size() >= limit && std::fgetc(f) != EOF) {
        static bool told = false;  // once a run is enough
        if (!told)
            std::fprintf(stderr, "zanto: %s is larger than %zu MiB; only its beginning is read\n", path.c_str(),
                         limit >> 20);
        told = true;
    }
    std::fclose(f);
    return ok;
}

Entries parse(const std::string& contents) {
    Entries entries;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = contents.find('\n', pos);
        if (end == std::string::npos) end = contents.size();
        std::string line = contents.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '[') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        entries.emplace_back(decode(line.substr(0, eq)), decode(line.substr(eq + 1)));
    }
    return entries;
}

// On failure errno tells why: the first call that failed set it.
bool write_atomically(const std::string& path, const std::string& contents) {
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    fchmod(fd, 0644);
    const char* p = contents.data();
    size_t left = contents.size();
    int error = 0;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(name.data(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(name.data());
        errno = error;
    }
#ifdef __EMSCRIPTEN__
    // In a browser the files live in memory and are kept in its storage by
    // the page: the new file is saved there at once.
    if (!error) EM_ASM({ Module.zantoSaveStorage(); });
#endif
    return !error;
}

std::string format(const Entries& entries) {
    std::string out = HEADER;
    out += '\n';
    for (const auto& [name, value] : entries) {
        out += encode(name, name_byte_plain);
        out += '=';
        out += encode(value, value_byte_plain);
        out += '\n';
    }
    return out;
}

// The folder every magazine's store lives under, and the one store of the
// time before each magazine had its own.
std::string shared_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/zanto";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/zanto";
}

bool config_dir_named() {
    const char* dir = std::getenv("ZANTO_CONFIG_DIR");
    return dir && *dir;
}

}  // namespace

std::string settings_store_dir() {
    if (config_dir_named()) return std::getenv("ZANTO_CONFIG_DIR");
    const std::string& key = platform_magazine_key_in_use();
    return key.empty() ? shared_dir() : shared_dir() + "/" + key;
}

bool settings_store_read_shared(std::vector<std::pair<std::string, std::string>>* entries) {
    if (config_dir_named() || platform_magazine_key_in_use().empty()) return false;
    std::string contents;
    if (!read_file(shared_dir() + "/" + FILE_NAME, &contents, READ_LIMIT)) return false;
    *entries = parse(contents);
    return true;
}

bool settings_store_create_software() { return platform_make_dirs(settings_store_dir()); }

bool settings_store_key_exists() {
    struct stat st;
    return stat(file_path().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool settings_store_create_key() {
    if (!settings_store_create_software()) return false;
    if (settings_store_key_exists()) return true;
    return write_atomically(file_path(), format(Entries{}));
}

bool settings_store_read(const std::string& name, std::string* value) {
    std::vector<std::pair<std::string, std::string>> entries;
    if (!settings_store_read_all(&entries)) return false;
    for (const auto& [n, v] : entries) {
        if (n == name) {
            *value = v;
            return true;
        }
    }
    return false;
}

bool settings_store_read_all(std::vector<std::pair<std::string, std::string>>* entries) {
    std::string contents;
    if (!read_file(file_path(), &contents, READ_LIMIT)) return false;
    *entries = parse(contents);
    return true;
}

bool settings_store_write(const std::string& name, const std::string& value) {
    const std::string path = file_path();
    std::string contents;
    bool written = read_file(path, &contents);  // the key must exist
    if (written) {
        Entries entries = parse(contents);
        bool replaced = false;
        for (auto& entry : entries) {
            if (entry.first == name) {
                entry.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) entries.emplace_back(name, value);
        written = write_atomically(path, format(entries));
    }
    // The reader carries on with the value unsaved; standard error is the
    // one place that can tell why it will be gone next time.
    if (!written)
        std::fprintf(stderr, "zanto: cannot save the setting %s in %s: %s\n", name.c_str(), path.c_str(),
                     std::strerror(errno));
    return written;
}

int platform_remove_stale_temporaries(const std::string& folder, const std::string& base, int min_age_seconds) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    const time_t now = time(nullptr);
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
            continue;
        bool ours = true;
        for (size_t i = base.size() + 1; i < name.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(name[i]))) ours = false;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (!ours || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime < min_age_seconds) continue;
        if (unlink(path.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

void settings_store_remove_stale_temporaries() {
    platform_remove_stale_temporaries(settings_store_dir(), FILE_NAME, 60);
}

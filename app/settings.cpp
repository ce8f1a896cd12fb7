// The reader's settings: read from the settings store into fixed texts and
// numbers that the rest of the viewer reads, written one value at a time by
// reg:// links.
#include "app/settings.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell.h"
#include "app/viewer.h"
#include "platform/platform.h"

namespace {

// A read asks for at most this many bytes, as the registry was asked: a
// longer value cannot be read and leaves its text as it was.
constexpr size_t READ_LIMIT = 255;

// The store as read once: every value a reading needs comes from one read
// of the file, not one read a value.
struct Stored {
    std::vector<std::pair<std::string, std::string>> entries;
    bool key = false;  // the file could be read
};

Stored read_store() {
    Stored s;
    s.key = settings_store_read_all(&s.entries);
    return s;
}

// A value as the store holds it (its first line); empty when it has none.
std::optional<std::string> stored_value(const Stored& store, const char* name) {
    if (!store.key) return std::nullopt;
    for (const auto& [n, v] : store.entries)
        if (n == name) return v;
    return std::nullopt;
}

void read_value(const Stored& store, const char* name, char* buffer) {
    if (!viewer.settings.settings_key) return;
    std::optional<std::string> value = stored_value(store, name);
    if (!value || value->size() > READ_LIMIT) return;
    // The text ends at the first zero byte or at the end of the data.
    size_t n = value->find('\0');
    if (n == std::string::npos) n = value->size();
    std::memcpy(buffer, value->data(), n);
    buffer[n] = 0;
}

}  // namespace

int decimal_value(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;  // saturate
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return int(value);
}

namespace {

// A magazine without a store of its own starts from the one store of the
// time before each magazine had its own (~/.config/zanto/settings.ini),
// when that store's screens are screens of this magazine: it was most
// likely made for it. A store naming screens this magazine lacks is left
// alone, so the magazine's first run goes through its own settings screen.
// The shared store is only read, never changed or removed.
void adopt_shared_store() {
    std::vector<std::pair<std::string, std::string>> entries;
    if (!settings_store_read_shared(&entries)) return;
    bool panel = false, cover = false;
    for (const auto& [name, value] : entries) {
        if (name != "panel" && name != "cover") continue;
        if (!screen_exists(value.c_str())) return;
        (name == "panel" ? panel : cover) = true;
    }
    if (!panel || !cover || !settings_store_create_key()) return;
    std::vector<std::string> written;
    for (const auto& [name, value] : entries) {
        // A name written twice counts by its first line, as reading takes it.
        bool seen = false;
        for (const std::string& w : written) seen = seen || w == name;
        if (seen) continue;
        written.push_back(name);
        settings_store_write(name, value);
    }
}

}  // namespace

int settings_key_open() {
    settings_store_create_software();
    if (!settings_store_key_exists()) adopt_shared_store();
    if (!settings_store_key_exists()) return 0;
    viewer.settings.settings_key = 1;
    return 1;
}

int settings_key_create() {
    Settings& settings = viewer.settings;
    settings.settings_key = settings_store_create_key() ? 1 : 0;
    return settings.settings_key;
}

void settings_read() {
    Settings& settings = viewer.settings;
    const Stored store = read_store();
    read_value(store, "panel", settings.panel_screen);
    read_value(store, "fullscreen", settings.fullscreen_text);
    settings.fullscreen = decimal_value(settings.fullscreen_text);
    read_value(store, "samplerate", settings.samplerate_text);
    read_value(store, "cover", settings.cover_screen);
    if (std::strcmp(settings.samplerate_text, "nosound") == 0) {
        viewer.sound_enabled = 0;
    } else {
        settings.sample_rate = decimal_value(settings.samplerate_text);
        if (settings.sample_rate != 44100 && settings.sample_rate != 22050 && settings.sample_rate != 11025) viewer.sound_enabled = 0;
    }
    read_value(store, "music", settings.music_file);
}

SearchOptionTexts settings_search_options() {
    const Stored store = read_store();
    return {stored_value(store, "bta"), stored_value(store, "btb"), stored_value(store, "btc")};
}

int settings_write(const char* name, const char* value) {
    if (!viewer.settings.settings_key) return 0;
    return settings_store_write(name, value) ? 1 : 0;
}

int settings_matching(const char* value) {
    Settings& settings = viewer.settings;
    const char* texts[] = {settings.cover_screen, settings.panel_screen, settings.music_file, settings.samplerate_text, settings.fullscreen_text};
    int n = 0;
    for (const char* t : texts)
        if (std::strcmp(t, value) == 0) n++;
    return n;
}

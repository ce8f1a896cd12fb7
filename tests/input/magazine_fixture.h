// A small magazine made in code for the end-to-end tests of keys, mouse and
// cover: 320 x 240 screens, a long index with links placed where the tests
// need them, a STAY page, the help and music pages, and a plasma picture of
// flat grey blocks. The viewer runs on it in script mode.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

constexpr int SCREEN_W = 320, SCREEN_H = 240;

// The panel's viewport and buttons (screen pixels).
constexpr int VIEW_X = 20, VIEW_Y = 20, VIEW_W = 200, VIEW_H = 160;
struct Button {
    const char* name;
    int x, y;
};
constexpr int BUTTON_W = 24, BUTTON_H = 20;
constexpr Button BUTTONS[] = {
    {"up", 240, 20},    {"down", 240, 50}, {"left", 240, 80},  {"right", 240, 110},
    {"menu", 240, 140}, {"help", 240, 170}, {"music", 280, 20}, {"exit", 280, 50},
    {"move", 280, 200},
};
// The page bar of the screen "bar.sdl" (the panel with a bar), below the viewport.
constexpr int BAR_X = 20, BAR_Y = 200, BAR_W = 100, BAR_H = 6;
// A point inside a button.
void button_point(const char* name, int* x, int* y);

// Picture contents (0x00RRGGBB).
uint32_t cover_background(int x, int y);
uint32_t panel_background(int x, int y);
uint32_t plasma_level(int x, int y);  // grey level of the plasma before JPEG coding

// Writes the magazine's files into `dir`/src and packs them into
// `dir`/zanto.res with zanto-pack. Returns false (with a message in
// `error`) when something could not be made.
bool make_magazine(const std::string& dir, std::string* error);

// Writes the settings store into `dir`/config.
void write_settings(const std::string& dir, const std::string& panel, const std::string& cover);

struct ViewerRun {
    int status = -1;
    std::string out, err;
    // Output lines that start with `prefix`.
    std::vector<std::string> lines(const std::string& prefix) const;
};

// Runs `zanto --script` on `script` in `dir` with the argument text `mode`
// ("" for the cover, "nocover", "setup").
ViewerRun run_viewer(const std::string& dir, const std::string& script, const std::string& mode);
// The same with more environment variables.
ViewerRun run_viewer(const std::string& dir, const std::string& script, const std::string& mode,
                     const std::vector<std::pair<std::string, std::string>>& more_env);

// A `state` line's field, e.g. field(line, "scroll").
std::string field(const std::string& state_line, const std::string& name);
int int_field(const std::string& state_line, const std::string& name);

struct Link {
    int index, left, top, right, bottom, selected, stay;
    std::string target;
};
std::vector<Link> parse_links(const std::vector<std::string>& lines);

// A fresh folder under the test's build folder.
std::string fresh_dir(const std::string& name);

// Reads a PNG written by `shot` as 0x00RRGGBB pixels.
bool read_png(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels);

}  // namespace fixture

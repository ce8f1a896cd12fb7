/*
 * Builds a small test magazine and runs the viewer against it. make_magazine generates the
 * pictures, screen descriptions and documents into dir/src, then packs them with zanto-pack into
 * dir/zanto.res. write_settings fills dir/config, which run_viewer hands to the viewer through
 * ZANTO_CONFIG_DIR while running it in dir under a script, with dummy SDL drivers, capturing its
 * stdout and stderr. The remaining helpers pull "link" lines and name=value fields out of that
 * output and load PNGs into 0xRRGGBB pixels, the same packing the shared colour functions use, so
 * tests can compare rendered pixels with expected ones.
 */
#include "magazine_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/kit/kit.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace fixture {

// Returns the centre of the named button, e.g. a button at x 10 with BUTTON_W 40 gives x 30; an
// unknown name gives -1, -1.
void button_point(const char* name, int* x, int* y) {
    for (const Button& b : BUTTONS)
        if (std::strcmp(b.name, name) == 0) {
            *x = b.x + BUTTON_W / 2;
            *y = b.y + BUTTON_H / 2;
            return;
        }
    *x = *y = -1;
}

// Never black (black is the transparent colour of keyed sprites), different
// in every pixel of a row and from the panel's.
uint32_t cover_background(int x, int y) {
    // The 0x010101 sets the low bit of every channel, so no channel is ever zero: at (10, 20) red
    // is 50|1 = 0x33, green 60|1 = 0x3D and blue 0x80|1 = 0x81.
    return 0x010101u | (uint32_t)((x * 5) & 0xFF) << 16 | (uint32_t)((y * 3) & 0xFF) << 8 | 0x80u;
}

uint32_t panel_background(int x, int y) {
    // The low six bits of x and y are ORed into green and blue, so the pattern repeats every 64
    // pixels; (5, 70) gives 0x203546.
    return 0x203040u | (uint32_t)(x & 0x3F) << 8 | (uint32_t)(y & 0x3F);
}

// Flat 8 x 8 blocks (the JPEG coding unit) of grey levels 2, 6, ..., 254,
// mixed so that every threshold step shows up all over the picture.
uint32_t plasma_level(int x, int y) {
    int bx = x / 8, by = y / 8;
    // (17, 9) lies in block (2, 1): (14 + 13) % 64 = 27, and 27 * 4 + 2 = 110. The results stay in
    // 2..254.
    return (uint32_t)(((bx * 7 + by * 13) % 64) * 4 + 2);
}

namespace {

// Reports the stream state after the write, so a failed open or write returns false.
bool write_text(const fs::path& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return bool(f);
}

// The pictures: BMPs as the kit writes them, JPEGs at quality 100.
bool write_bmp(const fs::path& path, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
    return write_text(path, kit::bmp_bytes(kit::canvas_of(w, h, pixel)));
}

bool write_jpeg(const fs::path& path, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
    // The qualified name calls the global write_jpeg rather than this function itself.
    return ::write_jpeg(path.string(), kit::canvas_of(w, h, pixel), 100);
}

// Every screen shares the same background, viewport, title area and BUTTONS row, and differs only
// in the document it opens first.
std::string panel_sdl(const char* start) {
    std::ostringstream s;
    s << "<BITMAP FILE=panelbg.bmp NAME=tlo0 X=0 Y=0>\n"
      << "<EMPTY NAME=viewport X=" << VIEW_X << " Y=" << VIEW_Y << " W=" << VIEW_W << " H=" << VIEW_H << ">\n"
      << "<EMPTY NAME=title X=20 Y=2 W=200 H=14>\n";
    for (const Button& b : BUTTONS)
        s << "<BUTTON FILE=button.bmp NAME=" << b.name << " X=" << b.x << " Y=" << b.y << ">\n";
    s << "<STARTDOC FILE=" << start << ">\n";
    return s.str();
}

std::string repeat(const std::string& text, int count) {
    std::string s;
    for (int i = 0; i < count; i++) s += text;
    return s;
}

int run_command(const std::vector<std::string>& args, const std::string& dir, const std::string& out_path,
                const std::string& err_path, const std::vector<std::pair<std::string, std::string>>& env) {
    // Returns the child's exit status, or -1 when fork or waitpid fails, -2 on timeout, and 128
    // plus the signal number when the child is killed by a signal.
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Inside the child, 126 marks a failed chdir or open and 127 a failed exec, so the parent
        // can tell setup failures apart.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        // The overwrite flag of 1 lets later entries in env replace earlier ones and any inherited
        // value.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does no PATH search, so args[0] must be a path to the binary.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // A viewer that hangs must fail the test, not the whole run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
        // WNOHANG polling every 5 ms lets the deadline be checked while the child runs.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A status that is neither an exit nor a signal yields 128.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string.
    s << f.rdbuf();
    return s.str();
}

}  // namespace

bool make_magazine(const std::string& dir, std::string* error) {
    fs::path src = fs::path(dir) / "src";
    fs::create_directories(src);
    // Combining with &= still attempts every file after a failure, and a single message covers
    // them all.
    bool ok = true;

    // Pictures.
    ok &= write_bmp(src / "panelbg.bmp", SCREEN_W, SCREEN_H, panel_background);
    ok &= write_bmp(src / "coverbg.bmp", SCREEN_W, SCREEN_H, cover_background);
    ok &= write_jpeg(src / "plazma.jpg", SCREEN_W, SCREEN_H, [](int x, int y) {
        uint32_t v = plasma_level(x, y);
        return v << 16 | v << 8 | v;
    });
    // Two frames: released above pressed.
    ok &= write_bmp(src / "button.bmp", BUTTON_W, BUTTON_H * 2,
                    [](int, int y) { return y < BUTTON_H ? 0x4040C0u : 0xC04040u; });
    // A 6 x 6 all-green BMP.
    ok &= write_bmp(src / "ptaszek.bmp", 6, 6, [](int, int) { return 0x00FF00u; });
    // A 200 x 2 all-red JPEG.
    ok &= write_jpeg(src / "linia.jpg", 200, 2, [](int, int) { return 0xFF0000u; });
    // The regular font: 256 strips of 16 rows, 8 pixels wide.
    ok &= write_bmp(src / "dosfont.bmp", 8, 256 * 16, [](int x, int y) {
        // Each 16-row strip draws a grey box in columns 1..6 and rows 3..12 on black.
        return (x > 0 && x < 7 && (y % 16) > 2 && (y % 16) < 13) ? 0xC0C0C0u : 0u;
    });
    // The document font: 106 white glyphs of 4 columns, each followed by a
    // black column; 10 rows high, so a line of text is 10 pixels.
    ok &= write_bmp(src / "font1.bmp", 106 * 5, 10,
                    [](int x, int y) { return (x % 5 < 4 && y > 0 && y < 9) ? 0xFFFFFFu : 0u; });

    // Screens.
    ok &= write_text(src / "panel.sdl", panel_sdl("index.zml"));
    ok &= write_text(src / "stay.sdl", panel_sdl("stay.zml"));
    ok &= write_text(src / "setup.sdl", panel_sdl("setupmain.zml"));
    // The panel with a page bar below the viewport: two frames, the bar's
    // empty look above its full one.
    ok &= write_bmp(src / "bar.bmp", BAR_W, BAR_H * 2, [](int, int y) { return y < BAR_H ? 0x202020u : 0xE0E000u; });
    // The same index panel with a PROGRESSBAR line appended after the start document.
    ok &= write_text(src / "bar.sdl", panel_sdl("index.zml") + "<PROGRESSBAR NAME=page FILE=bar.bmp X=" +
                                          std::to_string(BAR_X) + " Y=" + std::to_string(BAR_Y) + ">\n");
    // The cover: its document area lies beyond the screen, so nothing but the
    // dissolve ever draws on it. An empty area over the whole screen catches
    // presses as a sprite of the cover's list.
    ok &= write_text(src / "cover.sdl",
                     "<BITMAP FILE=coverbg.bmp NAME=tlo0 X=0 Y=0>\n"
                     "<EMPTY NAME=viewport X=2000 Y=0 W=10 H=10>\n"
                     "<EMPTY NAME=title X=2000 Y=0 W=10 H=10>\n"
                     "<EMPTY NAME=zone X=0 Y=0 W=320 H=240>\n"
                     "<STARTDOC FILE=coverdoc.zml>\n");

    // Documents. The index: link 0 on the first line (y 20..30), nine
    // paragraph steps, link 1 on the line at y 174..184, across the
    // viewport's bottom edge (180); link 2 at y 216..226, in view one page
    // down; then a long tail and link 3 on the last line (1784..1794).
    ok &= write_text(src / "index.zml",
                     "<TITLE NAME=Index>\n<LINK NAME=b.zml>first</LINK>\n" + repeat("<P>\n", 9) +
                         "<LINK NAME=c.zml>second</LINK>\n" + repeat("<P>\n", 2) +
                         "<LINK NAME=c.zml>third</LINK>\n" + repeat("<P>\n", 98) +
                         "<LINK NAME=c.zml>last</LINK>\n");
    // Each document below is a TITLE, PAGE, LINK, P or B tag, plus text where needed.
    ok &= write_text(src / "b.zml", "<TITLE NAME=B>\n<LINK NAME=index.zml>home</LINK>\n<P>\n"
                                    "<LINK NAME=c.zml>other</LINK>\n");
    ok &= write_text(src / "c.zml", "<TITLE NAME=C>\nplain text\n");
    ok &= write_text(src / "stay.zml", "<PAGE STAY=1>\n<LINK NAME=b.zml>fixed</LINK>\n");
    ok &= write_text(src / "help.zml", "<TITLE NAME=Help>\nhelp\n");
    ok &= write_text(src / "setuphelp.zml", "<TITLE NAME=Setuphelp>\nsetup help\n");
    ok &= write_text(src / "music.zml", "<TITLE NAME=Music>\nmusic\n");
    ok &= write_text(src / "error.zml", "<TITLE NAME=Error>\nerror\n");
    ok &= write_text(src / "coverdoc.zml", "<B>\n");
    ok &= write_text(src / "setupmain.zml", "<LINK NAME=b.zml>settings</LINK>\n");
    ok &= write_text(src / "setupdef.zml", "<B>\n");
    if (!ok) {
        *error = "cannot write the fixture files";
        return false;
    }

    std::string archive = (fs::path(dir) / "zanto.res").string();
    // zanto-pack runs in the current directory, and its stderr becomes the error text on failure.
    int status = run_command({ZANTO_BINARY_DIR "/zanto-pack", "create", archive, src.string()}, "",
                             dir + "/pack.out", dir + "/pack.err", {});
    if (status != 0) {
        *error = "zanto-pack failed: " + read_all(dir + "/pack.err");
        return false;
    }
    return true;
}

void write_settings(const std::string& dir, const std::string& panel, const std::string& cover) {
    fs::path config = fs::path(dir) / "config";
    fs::create_directories(config);
    // The write result is ignored. The settings pick the panel and cover screens, leave music
    // empty, turn fullscreen off and set samplerate to nosound.
    write_text(config / "settings.ini", "[SOFTWARE\\Zanto]\npanel=" + panel + "\ncover=" + cover +
                                            "\nmusic=\nfullscreen=0\nsamplerate=nosound\n");
}

std::vector<std::string> ViewerRun::lines(const std::string& prefix) const {
    std::vector<std::string> result;
    std::istringstream s(out);
    std::string line;
    // A line shorter than the prefix compares unequal, and an empty prefix keeps every line.
    while (std::getline(s, line))
        if (line.compare(0, prefix.size(), prefix) == 0) result.push_back(line);
    return result;
}

ViewerRun run_viewer(const std::string& dir, const std::string& script, const std::string& mode) {
    // The same run with no extra environment.
    return run_viewer(dir, script, mode, {});
}

ViewerRun run_viewer(const std::string& dir, const std::string& script, const std::string& mode,
                     const std::vector<std::pair<std::string, std::string>>& more_env) {
    ViewerRun run;
    write_text(fs::path(dir) / "script.txt", script);
    std::vector<std::string> args = {ZANTO_BINARY_DIR "/zanto", "--script", "script.txt"};
    // The mode is passed as a trailing argument only when it is non-empty.
    if (!mode.empty()) args.push_back(mode);
    std::vector<std::pair<std::string, std::string>> env = {
        {"ZANTO_CONFIG_DIR", dir + "/config"}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
    // more_env comes after the defaults, so a caller can override any of them.
    env.insert(env.end(), more_env.begin(), more_env.end());
    // Running in dir makes the relative "script.txt" resolve to the file written above.
    run.status = run_command(args, dir, dir + "/viewer.out", dir + "/viewer.err", env);
    run.out = read_all(dir + "/viewer.out");
    run.err = read_all(dir + "/viewer.err");
    return run;
}

std::string field(const std::string& line, const std::string& name) {
    // The leading space stops "xname=" from matching name. A key at the very start of the line is
    // never found.
    std::string key = " " + name + "=";
    size_t at = line.find(key);
    if (at == std::string::npos) return "<missing>";
    at += key.size();
    size_t end = line.find(' ', at);
    // Takes the value up to the next space: " y=" in "link x=3 y=4" gives "4".
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int int_field(const std::string& line, const std::string& name) {
    std::string v = field(line, name);
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // Returns -99999 for a missing field ("<missing>" stops strtol at '<'), an empty value or
    // trailing non-digits.
    return (end && *end == 0 && !v.empty()) ? (int)n : -99999;
}

std::vector<Link> parse_links(const std::vector<std::string>& lines) {
    std::vector<Link> links;
    for (const std::string& line : lines) {
        Link l{};
        char target[1024] = {};
        // At least the seven numbers must parse. The target, stopped at whitespace and at most
        // 1023 characters, stays empty when absent; "link 0 10 20 50 30 1 0 b.zml" fills all
        // eight.
        if (std::sscanf(line.c_str(), "link %d %d %d %d %d %d %d %1023s", &l.index, &l.left, &l.top, &l.right,
                        &l.bottom, &l.selected, &l.stay, target) >= 7) {
            l.target = target;
            links.push_back(l);
        }
    }
    return links;
}

std::string fresh_dir(const std::string& name) {
    fs::path p = fs::current_path() / "input_fixtures" / name;
    // Clears any earlier contents, so each test starts from an empty directory under the working
    // directory.
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

bool read_png(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels) {
    int channels = 0;
    // Requesting 3 channels makes stb_image convert every PNG to RGB, so the packing below always
    // reads three bytes per pixel in row-major order.
    unsigned char* data = stbi_load(path.c_str(), width, height, &channels, 3);
    if (!data) return false;
    pixels->resize((size_t)*width * *height);
    for (size_t i = 0; i < pixels->size(); i++)
        (*pixels)[i] = (uint32_t)data[i * 3] << 16 | (uint32_t)data[i * 3 + 1] << 8 | data[i * 3 + 2];
    stbi_image_free(data);
    return true;
}

}  // namespace fixture

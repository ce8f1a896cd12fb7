// zanto-picture: draws the pictures of a magazine issue from nothing but
// arithmetic and DejaVu text.
//
//   zanto-picture KIND OUT [ARG...]
//
// A name ending in .jpg is written as a JPEG, anything else as the reader's
// 24-bit BMP. Pictures that a screen or a document shows with transparency
// (T=1, I=1) must be BMP files: JPEG blurs pure black, which is the
// transparent colour. KIND is one of the kinds listed by `zanto-picture
// --help`.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/imagekit.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr double PI = 3.14159265358979323846;

// A small deterministic noise so that every build makes the same bytes.
uint32_t hash32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}
double noise(int x, int y, uint32_t seed) {
    return (hash32(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed) & 0xFFFF) / 65535.0;
}

const std::string SANS = "DejaVuSans.ttf";
const std::string SANS_BOLD = "DejaVuSans-Bold.ttf";
const std::string SERIF_BOLD = "DejaVuSerif-Bold.ttf";

void text(Canvas& c, const std::string& font, int size, uint32_t colour, int x, int baseline,
          const std::string& s) {
    text_draw_utf8(c, TextStyle{dejavu_path(font), size, colour, false}, x, baseline, s);
}
int measure(const std::string& font, int size, const std::string& s) {
    return text_measure(TextStyle{dejavu_path(font), size, 0, false}, s);
}
void text_centred(Canvas& c, const std::string& font, int size, uint32_t colour, int cx, int baseline,
                  const std::string& s) {
    text(c, font, size, colour, cx - measure(font, size, s) / 2, baseline, s);
}
// Text with a dark shadow one pixel down and right, for lettering on pictures.
void text_shadowed(Canvas& c, const std::string& font, int size, uint32_t colour, int x, int baseline,
                   const std::string& s) {
    text(c, font, size, 0x000000, x + 2, baseline + 2, s);
    text(c, font, size, colour, x, baseline, s);
}

// Options given as --NAME VALUE after the positional arguments. Generators
// read them by name (a repeated option gives several values); main refuses
// an option that the chosen kind did not read, so a misspelt one is never
// silently ignored.
std::map<std::string, std::vector<std::string>> options;
std::map<std::string, bool> options_read;

std::vector<std::string> option_list(const std::string& name, std::vector<std::string> fallback) {
    options_read[name] = true;
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}
std::string option(const std::string& name, const std::string& fallback) {
    return option_list(name, {fallback}).back();
}
uint32_t option_colour(const std::string& name, uint32_t fallback) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", fallback);
    return uint32_t(std::strtoul(option(name, text).c_str(), nullptr, 16));
}

// The largest size up to `size`, and not below `smallest`, at which `s` is
// at most `room` pixels wide, so that an author's longer title still fits
// where the demo's did.
int size_to_fit(const std::string& font, int size, const std::string& s, int room, int smallest = 8) {
    while (size > smallest && measure(font, size, s) > room) size--;
    return size;
}

// The plasma field, 0..1, from four interfering waves.
double plasma_value(double x, double y) {
    double v = std::sin(x / 37.0) + std::sin(y / 23.0 + x / 61.0) +
               std::sin(std::hypot(x - 520, y - 260) / 29.0) +
               std::sin(std::hypot(x - 160, y - 470) / 47.0 + 1.3);
    return (v + 4) / 8;
}

// plazma.jpg: the cover dissolve reveals pixels in order of their blue value,
// darkest first. The blue channel is equalised so that every step of the
// dissolve brings in about the same number of pixels; red and green paint the
// field in warm colours for whoever looks at the picture itself.
Canvas make_plasma(int w, int h) {
    std::vector<double> v(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) v[size_t(y) * w + x] = plasma_value(x, y);
    std::vector<int> histogram(4096, 0);
    for (double d : v) histogram[std::min(4095, int(d * 4095))]++;
    std::vector<double> rank(4096);
    int running = 0;
    for (int i = 0; i < 4096; i++) {
        running += histogram[i];
        rank[i] = double(running) / double(v.size());
    }
    Canvas c = canvas_new(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double t = v[size_t(y) * w + x];
            double r = rank[std::min(4095, int(t * 4095))];
            int blue = int(r * 251);  // below 252, so the last dissolve step (256) takes every pixel
            int red = int(128 + 127 * std::sin(t * 2 * PI * 2));
            int green = int(128 + 127 * std::sin(t * 2 * PI * 3 + 1));
            c.pixels[size_t(y) * w + x] = rgb(red, green, blue);
        }
    return c;
}

// A dark backdrop: vertical gradient with a fine grain.
Canvas backdrop(int w, int h, uint32_t top, uint32_t bottom, uint32_t seed) {
    Canvas c = canvas_new(w, h);
    for (int y = 0; y < h; y++) {
        uint32_t row = mix(top, bottom, double(y) / (h - 1));
        for (int x = 0; x < w; x++) {
            double n = (noise(x, y, seed) - 0.5) * 10;
            c.pixels[size_t(y) * w + x] = rgb(red_of(row) + int(n), green_of(row) + int(n), blue_of(row) + int(n));
        }
    }
    return c;
}

void bevel(Canvas& c, int x, int y, int w, int h, uint32_t light, uint32_t dark) {
    canvas_fill_rect(c, x, y, w, 1, light);
    canvas_fill_rect(c, x, y, 1, h, light);
    canvas_fill_rect(c, x, y + h - 1, w, 1, dark);
    canvas_fill_rect(c, x + w - 1, y, 1, h, dark);
}

// The panel of the magazine: title strip, document area, a column for the
// buttons, the page bar's groove. Its layout matches panel.sdl.
Canvas make_panel(const std::string& heading, uint32_t top, uint32_t bottom, uint32_t paper) {
    Canvas c = backdrop(800, 600, top, bottom, 11);
    // Thin plasma ribbon across the top, a reminder of the cover.
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 800; x++) {
            double t = plasma_value(x * 2, y * 9);
            c.pixels[size_t(y) * 800 + x] = rgb(int(128 + 127 * std::sin(t * 4 * PI)),
                                                int(128 + 127 * std::sin(t * 6 * PI + 1)), 160);
        }
    const std::string title = option("title", "ZANTO");
    const int title_size = size_to_fit(SERIF_BOLD, 26, title, 110, 20);
    text_shadowed(c, SERIF_BOLD, title_size, option_colour("title-colour", 0xF2D27A), 40, 40, title);
    // A title longer than the demo's pushes the heading to the right.
    const int title_width = measure(SERIF_BOLD, title_size, title);
    const int heading_x = title_width > 110 ? 40 + title_width + 16 : 160;
    text(c, SANS, 12, 0x9AA3C8, heading_x, 38, heading);
    // Title strip and document area, a little lighter than the frame.
    canvas_fill_rect(c, 36, 52, 608, 30, mix(paper, 0x000000, 0.15));
    bevel(c, 36, 52, 608, 30, 0x050710, 0x3A4470);
    canvas_fill_rect(c, 36, 86, 608, 468, paper);
    // A faint squared paper under the text, so that transparent pictures
    // show what lies behind them.
    for (int y = 88; y < 552; y++)
        for (int x = 38; x < 642; x++)
            if ((x - 38) % 24 == 0 || (y - 88) % 24 == 0)
                c.pixels[size_t(y) * 800 + x] = mix(paper, 0x6070A0, 0.12);
    bevel(c, 36, 86, 608, 468, 0x050710, 0x3A4470);
    // Groove of the page bar.
    canvas_fill_rect(c, 38, 560, 604, 12, 0x05060C);
    // The column of buttons.
    canvas_fill_rect(c, 656, 52, 120, 502, mix(top, paper, 0.5));
    bevel(c, 656, 52, 120, 502, 0x3A4470, 0x050710);
    text_centred(c, SANS, 10, 0x7880A8, 716, 250, option("scroll", "scroll"));
    text_centred(c, SANS, 10, 0x7880A8, 716, 352, option("page", "page"));
    text(c, SANS, 10, 0x59608A, 40, 590, option("footer", "F7 search   H help   M music   Esc back   Q quit"));
    return c;
}

Canvas make_cover() {
    Canvas c = canvas_new(800, 600);
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            double t = plasma_value(x * 0.7 + 90, y * 0.7 + 40);
            double glow = std::exp(-std::pow(std::hypot(x - 400, y - 250) / 330.0, 2));
            uint32_t base = rgb(int(40 + 90 * t), int(20 + 40 * t), int(80 + 120 * (1 - t)));
            c.pixels[size_t(y) * 800 + x] = mix(base, 0xFFB347, glow * 0.35);
        }
    const std::string title = option("title", "ZANTO");
    const int title_size = size_to_fit(SERIF_BOLD, 118, title, 760);
    text_centred(c, SERIF_BOLD, title_size, 0x000000, 404, 254, title);
    text_centred(c, SERIF_BOLD, title_size, option_colour("title-colour", 0xFFF1C8), 400, 250, title);
    text_centred(c, SANS_BOLD, 20, 0xFFFFFF, 400, 292,
                 option("subtitle", "an electronic magazine  \xE2\x80\xA2  magazyn elektroniczny"));
    text_centred(c, SANS, 16, 0xFFE8B0, 400, 322,
                 option("issue", "issue 1  \xE2\x80\xA2  winter  \xE2\x80\xA2  numer 1  \xE2\x80\xA2  zima"));
    const std::vector<std::string> lines = option_list("line", {
        "Plasma by numbers: how the cover comes in",
        "Dots, columns and floating pictures",
        "Dwa kody, jedna gazeta: o polskich literach",
        "Music made from sine waves",
    });
    int y = 420;
    for (const std::string& l : lines) {
        text_shadowed(c, SANS_BOLD, 17, 0xFFFFFF, 120, y, "\xE2\x96\xB8 " + l);
        y += 30;
    }
    text(c, SANS, 11, 0xE0D0FF, 600, 585, option("hint", "click or press Esc to enter"));
    return c;
}

Canvas make_setup() {
    Canvas c = backdrop(800, 600, 0x20301E, 0x0A100A, 23);
    const std::string title = option("title", "ZANTO");
    const int title_size = size_to_fit(SERIF_BOLD, 26, title, 110, 20);
    text_shadowed(c, SERIF_BOLD, title_size, 0xBFE8A0, 40, 40, title);
    const int title_width = measure(SERIF_BOLD, title_size, title);
    const int heading_x = title_width > 110 ? 40 + title_width + 16 : 160;
    text(c, SANS, 12, 0xA8C8A0, heading_x, 38, option("heading", "settings  \xE2\x80\xA2  ustawienia"));
    canvas_fill_rect(c, 36, 52, 608, 30, 0x0D140C);
    bevel(c, 36, 52, 608, 30, 0x040604, 0x3C5A38);
    canvas_fill_rect(c, 36, 86, 608, 468, 0x0C120B);
    bevel(c, 36, 86, 608, 468, 0x040604, 0x3C5A38);
    canvas_fill_rect(c, 38, 560, 604, 12, 0x040604);
    canvas_fill_rect(c, 656, 52, 120, 502, 0x121C11);
    bevel(c, 656, 52, 120, 502, 0x3C5A38, 0x040604);
    text(c, SANS, 10, 0x6A8A66, 40, 590,
         option("footer", "Click a value to choose it; the tick shows what is chosen now."));
    return c;
}

// Two frames stacked: released above, pressed below.
Canvas make_button(const std::string& label, int w, int h, uint32_t face) {
    Canvas c = canvas_new(w, h * 2);
    for (int frame = 0; frame < 2; frame++) {
        int oy = frame * h;
        for (int y = 0; y < h; y++) {
            double t = double(y) / (h - 1);
            uint32_t row = frame == 0 ? mix(mix(face, 0xFFFFFF, 0.25), mix(face, 0, 0.35), t)
                                      : mix(mix(face, 0, 0.45), mix(face, 0xFFFFFF, 0.1), t);
            canvas_fill_rect(c, 0, oy + y, w, 1, row);
        }
        if (frame == 0) bevel(c, 0, oy, w, h, mix(face, 0xFFFFFF, 0.6), mix(face, 0, 0.7));
        else bevel(c, 0, oy, w, h, mix(face, 0, 0.7), mix(face, 0xFFFFFF, 0.4));
        int shift = frame;  // the label sinks with the button
        int size = h * 11 / 20;
        int asc = 0, desc = 0;
        text_metrics(TextStyle{dejavu_path(SANS_BOLD), size, 0, false}, &asc, &desc);
        int baseline = oy + (h + asc - desc) / 2 + shift;
        text_centred(c, SANS_BOLD, size, 0x000000, w / 2 + 1 + shift, baseline + 1, label);
        text_centred(c, SANS_BOLD, size, frame ? 0xFFE9A8 : 0xFFFFFF, w / 2 + shift, baseline, label);
    }
    return c;
}

// The page bar: the empty groove above the full bar.
Canvas make_progress(int w, int h) {
    Canvas c = canvas_new(w, h * 2);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            c.pixels[size_t(y) * w + x] = (x / 4 + y) % 2 ? 0x151A2E : 0x1B2138;
            double t = double(x) / (w - 1);
            uint32_t full = mix(0x3C6BD8, 0xF2D27A, t);
            double shade = 1.0 - std::abs(y - (h - 1) / 2.0) / h;
            c.pixels[size_t(y + h) * w + x] = mix(0, full, 0.55 + 0.45 * shade);
        }
    return c;
}

// The tick beside visited links: drawn keyed, so black is transparent.
Canvas make_tick() {
    Canvas c = canvas_new(7, 8);
    const char* shape[] = {
        "......#",
        ".....##",
        ".....#.",
        "#...##.",
        "##..#..",
        ".####..",
        "..##...",
        "...#...",
    };
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 7; x++)
            if (shape[y][x] == '#') c.pixels[size_t(y) * 7 + x] = y < 4 ? 0x8CF078 : 0x4CC048;
    return c;
}

// The underline of the selected link: its leftmost columns are used.
Canvas make_underline() {
    Canvas c = canvas_new(800, 2);
    for (int x = 0; x < 800; x++) {
        double t = 0.5 + 0.5 * std::sin(x / 9.0);
        c.pixels[size_t(x)] = mix(0xF2D27A, 0xFF8A3C, t);
        c.pixels[size_t(800 + x)] = mix(0x8A6A2A, 0x803C10, t);
    }
    return c;
}

Canvas make_sunset(int w, int h) {
    Canvas c = canvas_new(w, h);
    int horizon = h * 3 / 5;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t p;
            if (y < horizon) {
                double t = double(y) / horizon;
                p = mix(mix(0x1A1850, 0xD0507A, t), 0xFFB040, t * t);
                double d = std::hypot(x - w * 0.62, y - horizon + 8);
                if (d < h / 9.0) p = mix(0xFFF4C0, 0xFFD060, d / (h / 9.0));
                double hill = horizon - 18 - 14 * std::sin(x / 23.0) - 9 * std::sin(x / 7.3 + 2);
                if (y > hill) p = mix(0x201028, 0x301830, noise(x, y, 5));
            } else {
                int my = 2 * horizon - y;  // the mirrored sky, rippled
                int mx = x + int(3 * std::sin(y / 2.5));
                mx = std::max(0, std::min(w - 1, mx));
                my = std::max(0, my);
                p = mix(c.pixels[size_t(my) * w + mx], 0x102040, 0.35 + 0.3 * double(y - horizon) / (h - horizon));
            }
            c.pixels[size_t(y) * w + x] = p;
        }
    return c;
}

// The Mandelbrot set near the seahorse valley, coloured by a smooth
// escape count: deep blue far out, through violet to gold at the edge.
Canvas make_fractal(int w, int h) {
    Canvas c = canvas_new(w, h);
    const double scale = 0.03 / w;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double cr = -0.7435 + (x - w / 2.0) * scale, ci = 0.1314 + (y - h / 2.0) * scale;
            double zr = 0, zi = 0;
            int n = 0;
            const int limit = 400;
            for (; n < limit && zr * zr + zi * zi < 256; n++) {
                double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
            }
            uint32_t p = 0x000000;
            if (n < limit) {
                double smooth = n + 1 - std::log(std::log(std::sqrt(zr * zr + zi * zi))) / std::log(2.0);
                double t = 0.5 - 0.5 * std::cos(smooth / 5.0);
                p = t < 0.5 ? mix(0x0A0E3A, 0x9040C0, t * 2) : mix(0x9040C0, 0xFFD070, (t - 0.5) * 2);
            }
            c.pixels[size_t(y) * w + x] = p;
        }
    return c;
}

// A ringed planet among stars on pure black, for transparent pictures.
Canvas make_planet(int w, int h) {
    Canvas c = canvas_new(w, h, 0);
    for (int i = 0; i < w * h / 90; i++) {
        uint32_t r = hash32(uint32_t(i) * 2654435761u + 7);
        int x = int(r % uint32_t(w)), y = int((r >> 12) % uint32_t(h));
        int b = 120 + int(r >> 25);
        c.pixels[size_t(y) * w + x] = rgb(b, b, std::min(255, b + 30));
    }
    double cx = w / 2.0, cy = h / 2.0, rad = h / 3.2;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double dx = x - cx, dy = y - cy;
            // the ring, a tilted ellipse in front of and behind the ball
            double e = std::hypot(dx / (rad * 2.1), (dy + dx * 0.25) / (rad * 0.5));
            bool ring = e > 0.78 && e < 1.0;
            bool ball = std::hypot(dx, dy) < rad;
            bool front = dy + dx * 0.25 > 0;
            if (ball && !(ring && front)) {
                double light = std::max(0.15, 1.0 - std::hypot(dx + rad * 0.4, dy + rad * 0.4) / (rad * 1.8));
                double band = 0.5 + 0.5 * std::sin(dy / 4.0 + std::sin(dx / 9.0));
                c.pixels[size_t(y) * w + x] = mix(0x000000, mix(0xC07838, 0xF0D0A0, band), light);
            } else if (ring) {
                c.pixels[size_t(y) * w + x] = mix(0x706050, 0xE8D8B8, 0.5 + 0.5 * std::sin(e * 40));
            }
        }
    for (uint32_t& p : c.pixels)
        if (p != 0 && red_of(p) < 4 && green_of(p) < 4 && blue_of(p) < 4) p = 0x040404;  // no accidental holes
    return c;
}

// A small keyed badge, for pictures placed inline like a word.
Canvas make_badge(const std::string& label, uint32_t colour) {
    int w = measure(SANS_BOLD, 11, label) + 12;
    Canvas c = canvas_new(w, 16, 0);
    for (int y = 1; y < 15; y++)
        for (int x = 1; x < w - 1; x++) {
            bool corner = (y == 1 || y == 14) && (x == 1 || x == w - 2);
            if (!corner) c.pixels[size_t(y) * w + x] = mix(colour, 0x000000, y / 30.0);
        }
    text_centred(c, SANS_BOLD, 11, 0xFFFFFF, w / 2, 12, label);
    for (uint32_t& p : c.pixels)
        if (p != 0 && p < 0x040404) p = 0x040404;
    return c;
}

Canvas make_note() {
    Canvas c = canvas_new(14, 16, 0);
    text(c, "DejaVuSans.ttf", 15, 0xF2D27A, 0, 14, "\xE2\x99\xAB");
    return c;
}

// The program's icon: the panel's night blue in a rounded square, the
// plasma ribbon across its top, the title's gold "Z", and the page bar.
// Drawn four times as large and averaged down, so that the edges and the
// letter are smooth at every size; the corners outside the square are
// transparent. The result is RGBA, `size` x `size`, top row first.
std::vector<uint8_t> make_icon(int size) {
    const int k = 4, n = size * k;
    Canvas c = canvas_new(n, n);
    std::vector<double> cover(size_t(n) * n, 0.0);  // inside the rounded square
    const double margin = n * 0.06, radius = n * 0.2, lo = margin, hi = n - margin;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            double px = x + 0.5, py = y + 0.5;
            double dx = std::max({lo + radius - px, 0.0, px - (hi - radius)});
            double dy = std::max({lo + radius - py, 0.0, py - (hi - radius)});
            bool inside = px >= lo && px < hi && py >= lo && py < hi && std::hypot(dx, dy) <= radius;
            if (!inside) continue;
            cover[size_t(y) * n + x] = 1.0;
            double t = (py - lo) / (hi - lo);
            uint32_t p = mix(0x2A3563, 0x0B0E1A, t);
            // The ribbon of the panel's top edge, a reminder of the cover.
            if (py < lo + n * 0.13) {
                double v = plasma_value(px * 800.0 / n * 2, py * 600.0 / n * 3);
                p = rgb(int(128 + 127 * std::sin(v * 4 * PI)), int(128 + 127 * std::sin(v * 6 * PI + 1)), 160);
            }
            // A rim, lighter than the face.
            double edge = std::min({px - lo, hi - px, py - lo, hi - py});
            if (std::hypot(dx, dy) > radius - n * 0.025 || edge < n * 0.025) p = mix(p, 0x5A66A0, 0.6);
            c.pixels[size_t(y) * n + x] = p;
        }
    // The page bar near the bottom, blue to gold as in the magazine.
    int bar_y = int(n * 0.78), bar_h = std::max(1, int(n * 0.05)), bar_x = int(n * 0.2), bar_w = int(n * 0.6);
    for (int x = 0; x < bar_w; x++)
        canvas_fill_rect(c, bar_x + x, bar_y, 1, bar_h, mix(0x3C6BD8, 0xF2D27A, double(x) / std::max(1, bar_w - 1)));
    int letter = int(n * 0.56);
    int asc = 0, desc = 0;
    text_metrics(TextStyle{dejavu_path(SERIF_BOLD), letter, 0, false}, &asc, &desc);
    int baseline = int(n * 0.47) + asc * 2 / 5;
    text_centred(c, SERIF_BOLD, letter, 0x000000, n / 2 + n / 60, baseline + n / 60, "Z");
    text_centred(c, SERIF_BOLD, letter, 0xF2D27A, n / 2, baseline, "Z");
    // Average each k x k block, the colour weighted by its coverage.
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < k; sy++)
                for (int sx = 0; sx < k; sx++) {
                    size_t i = size_t(y * k + sy) * n + size_t(x * k + sx);
                    double w = cover[i];
                    r += w * red_of(c.pixels[i]);
                    g += w * green_of(c.pixels[i]);
                    b += w * blue_of(c.pixels[i]);
                    a += w;
                }
            uint8_t* out = &rgba[(size_t(y) * size + x) * 4];
            out[0] = uint8_t(a > 0 ? std::lround(r / a) : 0);
            out[1] = uint8_t(a > 0 ? std::lround(g / a) : 0);
            out[2] = uint8_t(a > 0 ? std::lround(b / a) : 0);
            out[3] = uint8_t(std::lround(a * 255 / (k * k)));
        }
    return rgba;
}

// `zanto-picture icon OUT.png [SIZE]`: the icon as a PNG with transparency.
int write_icon(int argc, char** argv) {
    int size = argc > 3 ? std::atoi(argv[3]) : 256;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "zanto-picture: icon: SIZE must be 8 to 1024 pixels, not %s\n", argv[3]);
        return 2;
    }
    std::vector<uint8_t> rgba = make_icon(size);
    if (!stbi_write_png(argv[2], size, size, 4, rgba.data(), size * 4)) {
        std::fprintf(stderr, "zanto-picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

struct Kind {
    const char* help;
    std::function<Canvas(int argc, char** argv)> make;
};

std::string arg(int argc, char** argv, int i, const char* fallback) {
    return i < argc ? argv[i] : fallback;
}
int iarg(int argc, char** argv, int i, int fallback) {
    return i < argc ? std::atoi(argv[i]) : fallback;
}

const std::map<std::string, Kind>& kinds() {
    static const std::map<std::string, Kind> k = {
        {"plasma", {"[W H]  the cover's dissolve order in the blue channel (800 x 600)",
                    [](int n, char** a) { return make_plasma(iarg(n, a, 3, 800), iarg(n, a, 4, 600)); }}},
        {"cover", {"the cover screen's background, 800 x 600; options --title, --title-colour,\n"
                   "            --subtitle, --issue, --line (once per headline), --hint",
                   [](int, char**) { return make_cover(); }}},
        {"panel", {"[HEADING TOP BOTTOM PAPER]  the main screen's background, 800 x 600;\n"
                   "            options --title, --title-colour, --scroll, --page (labels), --footer",
                   [](int n, char** a) {
                       auto colour = [&](int i, const char* d) { return uint32_t(std::strtoul(arg(n, a, i, d).c_str(), nullptr, 16)); };
                       return make_panel(arg(n, a, 3, "issue 1  \xE2\x80\xA2  numer 1"), colour(4, "1C2340"),
                                         colour(5, "0B0E1A"), colour(6, "0E1220"));
                   }}},
        {"setup", {"the settings screen's background, 800 x 600; options --title, --heading, --footer",
                   [](int, char**) { return make_setup(); }}},
        {"button", {"LABEL [W H RRGGBB]  a two-frame button, released above pressed",
                    [](int n, char** a) {
                        return make_button(arg(n, a, 3, "?"), iarg(n, a, 4, 104), iarg(n, a, 5, 28),
                                           uint32_t(std::strtoul(arg(n, a, 6, "3C4A8C").c_str(), nullptr, 16)));
                    }}},
        {"progress", {"[W H]  a two-frame page bar, empty above full",
                      [](int n, char** a) { return make_progress(iarg(n, a, 3, 600), iarg(n, a, 4, 8)); }}},
        {"tick", {"the 7 x 8 tick beside visited links (BMP, shown keyed)", [](int, char**) { return make_tick(); }}},
        {"underline", {"the 800 x 2 underline of the selected link", [](int, char**) { return make_underline(); }}},
        {"sunset", {"[W H]  a sunset over water", [](int n, char** a) { return make_sunset(iarg(n, a, 3, 240), iarg(n, a, 4, 160)); }}},
        {"fractal", {"[W H]  a corner of the Mandelbrot set",
                     [](int n, char** a) { return make_fractal(iarg(n, a, 3, 200), iarg(n, a, 4, 200)); }}},
        {"planet", {"[W H]  a ringed planet on pure black (BMP, for I=1)",
                    [](int n, char** a) { return make_planet(iarg(n, a, 3, 200), iarg(n, a, 4, 130)); }}},
        {"badge", {"LABEL [RRGGBB]  a small keyed badge for inline use",
                   [](int n, char** a) {
                       return make_badge(arg(n, a, 3, "NEW"), uint32_t(std::strtoul(arg(n, a, 4, "C03030").c_str(), nullptr, 16)));
                   }}},
        {"note", {"a 14 x 16 keyed music note", [](int, char**) { return make_note(); }}},
    };
    return k;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const char* const usage_head =
    "usage: zanto-picture KIND OUT [ARG...] [--OPTION VALUE...]\n"
    "       zanto-picture import IN OUT [--size WxH] [--crop WxH[+X+Y]] [--keyed] [--quality N]\n"
    "The output comes first after KIND (zanto-picture button b_exit.bmp exit), and\n"
    "after IN for import. OUT must end in .jpg (a JPEG) or .bmp (the viewer's\n"
    "24-bit BMP); pictures shown with black transparent must be BMP files.\n"
    "\n"
    "import reads a PNG, JPEG, BMP or GIF (its first frame); alpha is laid over\n"
    "black. --size WxH scales it (W or H 0 keeps the proportions), --crop WxH\n"
    "then cuts a piece of that size (centred, or at +X+Y from the top left),\n"
    "--keyed makes its transparent pixels pure black and lifts the others off\n"
    "black, for pictures shown keyed; --quality is the JPEG quality (90).\n"
    "\n"
    "Kinds:\n";

void print_usage(FILE* to) {
    std::fputs(usage_head, to);
    for (auto& [name, kind] : kinds()) std::fprintf(to, "  %-9s %s\n", name.c_str(), kind.help);
    std::fprintf(to, "  %-9s %s\n", "icon", "OUT.png [SIZE]  the program's icon, SIZE x SIZE (256), a PNG with transparency");
}

// A usage error names the problem and the argument order; the whole list
// of kinds only when no arguments were given at all.
int usage(const std::string& problem) {
    if (problem.empty()) {
        print_usage(stderr);
        return 2;
    }
    std::fprintf(stderr, "zanto-picture: %s\n", problem.c_str());
    std::string head = usage_head;
    std::fputs(head.substr(0, head.find("The output")).c_str(), stderr);
    std::fputs("'zanto-picture --help' lists the kinds and their options.\n", stderr);
    return 2;
}

// Lower-case extension test: only names the viewer reads as pictures.
bool picture_name(const std::string& path) {
    std::string lower = path;
    for (char& ch : lower) ch = char(std::tolower((unsigned char)ch));
    return ends_with(lower, ".jpg") || ends_with(lower, ".bmp");
}

bool jpeg_name(const std::string& path) {
    std::string lower = path;
    for (char& ch : lower) ch = char(std::tolower((unsigned char)ch));
    return ends_with(lower, ".jpg");
}

// "WxH" into two numbers of at least 0 (at least 1 when `positive`), with an
// optional "+X+Y" after it when `at` is given.
bool parse_size(const std::string& text, int* w, int* h, bool positive, int* x = nullptr, int* y = nullptr) {
    int used = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", w, h, &used) != 2) return false;
    if (*w < 0 || *h < 0 || *w > 20000 || *h > 20000 || (positive && (*w < 1 || *h < 1))) return false;
    if (size_t(used) == text.size()) return true;
    int more = 0;
    if (!x || std::sscanf(text.c_str() + used, "+%d+%d%n", x, y, &more) != 2) return false;
    return size_t(used + more) == text.size() && *x >= 0 && *y >= 0;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

int import_picture(const std::string& in, const std::string& out, int quality) {
    Canvas c;
    std::string error;
    if (!canvas_load(in, c, error, option_list("keyed", {}).size() > 0)) {
        std::fprintf(stderr, "zanto-picture: %s: cannot read it as a picture: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    int w = 0, h = 0, x = -1, y = -1;
    std::string size = option("size", "");
    if (!size.empty()) {
        if (!parse_size(size, &w, &h, false) || (w == 0 && h == 0)) return usage("--size wants WxH, e.g. 800x600 or 400x0");
        c = canvas_resize(c, w, h);
    }
    std::string crop = option("crop", "");
    if (!crop.empty()) {
        if (!parse_size(crop, &w, &h, true, &x, &y)) return usage("--crop wants WxH or WxH+X+Y, e.g. 800x600");
        if ((x < 0 ? w : x + w) > c.width || (y < 0 ? h : y + h) > c.height) {
            std::fprintf(stderr, "zanto-picture: %s: the piece %s does not lie inside the %d x %d picture\n",
                         in.c_str(), crop.c_str(), c.width, c.height);
            return 1;
        }
        c = canvas_crop(c, w, h, x, y);
    }
    bool ok = jpeg_name(out) ? write_jpeg(out, c, quality) : write_bmp24(out, c);
    if (!ok) {
        std::fprintf(stderr, "zanto-picture: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d x %d\n", out.c_str(), c.width, c.height);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Positional arguments first, then --NAME VALUE options (--keyed alone).
    std::vector<char*> positional;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return print_usage(stdout), 0;
        if (i > 0 && a.rfind("--", 0) == 0 && a.size() > 2) {
            std::string name = a.substr(2);
            if (name == "keyed") {
                options[name].push_back("1");
                continue;
            }
            if (i + 1 >= argc) return usage("option " + a + " needs a value");
            options[name].push_back(argv[++i]);
            continue;
        }
        positional.push_back(argv[i]);
    }
    int n = int(positional.size());
    char** a = positional.data();
    if (n < 2) return usage("");
    std::string kind = a[1];
    if (kind == "import") {
        if (n != 4) return usage("import needs IN and OUT");
        int quality = std::atoi(option("quality", "90").c_str());
        for (auto& [name, values] : options)
            if (!options_read.count(name) && name != "size" && name != "crop" && name != "keyed")
                return usage("import takes no option --" + name);
        if (!picture_name(a[3])) return usage(std::string("OUT (") + a[3] + ") must end in .jpg or .bmp");
        if (same_file(a[2], a[3])) return usage(std::string("OUT (") + a[3] + ") is the input; choose another name");
        if (quality < 1 || quality > 100) return usage("--quality wants 1 to 100");
        return import_picture(a[2], a[3], quality);
    }
    if (kind == "icon") return n < 3 ? usage("icon needs OUT.png") : write_icon(n, a);
    if (!kinds().count(kind)) return usage("unknown kind \"" + kind + "\"");
    if (n < 3) return usage(kind + " needs OUT");
    std::string out = a[2];
    if (!picture_name(out))
        return usage("OUT (" + out + ") must end in .jpg or .bmp; the output comes right after the kind: "
                     "zanto-picture " + kind + " OUT [ARG...]");
    Canvas c = kinds().at(kind).make(n, a);
    for (auto& [name, values] : options)
        if (!options_read.count(name)) return usage(kind + " takes no option --" + name);
    bool ok = jpeg_name(out) ? write_jpeg(out, c, 90) : write_bmp24(out, c);
    if (!ok) {
        std::fprintf(stderr, "zanto-picture: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

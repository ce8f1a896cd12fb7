// zanto-module: composes a small tracker module (Extended Module, .xm) whose
// instruments are synthesized here, sample by sample.
//
//   zanto-module STYLE OUT.xm
//
// STYLE chooses the key, tempo, chords and character of the tune:
//   evening  A minor, 100 bpm, a warm pad and a slow singing lead
//   plasma   D minor, 132 bpm, arpeggios, a bell and a busy bass line
//   snow     C major, 88 bpm, bells and a soft pad, for reading
// The same STYLE always gives the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
// Every instrument is rendered so that note C-4 (XM note 49) sounds middle C:
// samples are made at four times 8363 Hz and carry a relative note of +24,
// and one period of middle C is 128 samples long (261.3 Hz, 2 cents flat,
// the same for every instrument so the tune stays in tune with itself).
constexpr double RATE = 8363.0 * 4;
constexpr double PERIOD = 128.0;
constexpr int C4 = 49;

struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
    int below(int n) { return int(next() % uint32_t(n)); }
};

struct Sample {
    std::string name;
    std::vector<int16_t> data;
    uint32_t loop_start = 0, loop_length = 0;  // in samples; length 0: no loop
    uint8_t volume = 64;
    int8_t panning = 0;  // -128..127 around the centre
};

struct Instrument {
    std::string name;
    Sample sample;
    // Volume envelope (ticks, 0..64); empty for none. Sustains at point `sustain`.
    std::vector<std::pair<int, int>> envelope;
    int sustain = 0;
    int fadeout = 0;
};

int16_t clip16(double v) {
    v = std::round(v * 32767.0);
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// A band-limited sawtooth of the reference pitch, from its first harmonics.
double saw(double phase, int harmonics) {
    double v = 0;
    for (int k = 1; k <= harmonics; k++) v += std::sin(phase * k) / k;
    return v * 0.55;
}

Sample render(const std::string& name, double seconds, const std::function<double(double t, double ph)>& f) {
    Sample s;
    s.name = name;
    int n = int(seconds * RATE);
    s.data.resize(size_t(n));
    for (int i = 0; i < n; i++) {
        double t = i / RATE;
        double ph = 2 * PI * i / PERIOD;
        s.data[size_t(i)] = clip16(f(t, ph));
    }
    return s;
}

Instrument bass() {
    Instrument in;
    in.name = "bass";
    in.sample = render("round bass", 0.9, [](double t, double ph) {
        double env = std::exp(-t * 3.2) * std::min(1.0, t * 400);
        // one octave down: half the phase
        return env * (0.8 * std::sin(ph / 2) + 0.35 * saw(ph / 2, 5));
    });
    return in;
}

Instrument pad() {
    Instrument in;
    in.name = "pad";
    // Two saws a period apart in length beat slowly; the loop holds exactly
    // 127 periods of one and 128 of the other, so it closes without a click.
    const int loop = 128 * 127;
    in.sample.name = "warm pad";
    in.sample.data.resize(loop);
    for (int i = 0; i < loop; i++) {
        double a = 2 * PI * i / 128.0, b = 2 * PI * i / 127.0;
        in.sample.data[size_t(i)] = clip16(0.3 * saw(a, 6) + 0.3 * saw(b, 6) + 0.15 * std::sin(a / 2));
    }
    in.sample.loop_start = 0;
    in.sample.loop_length = loop;
    in.sample.volume = 40;
    in.envelope = {{0, 0}, {40, 50}, {80, 40}, {300, 0}};
    in.sustain = 2;
    in.fadeout = 300;
    return in;
}

Instrument lead(bool square) {
    Instrument in;
    in.name = square ? "square lead" : "soft lead";
    const int loop = 128 * 8;
    in.sample.name = in.name;
    in.sample.data.resize(loop);
    for (int i = 0; i < loop; i++) {
        double ph = 2 * PI * i / PERIOD;
        double v = square ? (std::sin(ph) + std::sin(3 * ph) / 3 + std::sin(5 * ph) / 5 + std::sin(7 * ph) / 7) * 0.6
                          : std::sin(ph) * 0.7 + 0.2 * std::sin(2 * ph) + 0.1 * std::sin(3 * ph);
        in.sample.data[size_t(i)] = clip16(v);
    }
    in.sample.loop_length = loop;
    in.sample.volume = 48;
    in.envelope = {{0, 0}, {3, 64}, {20, 44}, {60, 0}};
    in.sustain = 2;
    in.fadeout = 1200;
    return in;
}

Instrument bell() {
    Instrument in;
    in.name = "bell";
    in.sample = render("fm bell", 1.6, [](double t, double ph) {
        double env = std::exp(-t * 2.5) * std::min(1.0, t * 800);
        double index = 2.2 * std::exp(-t * 4);
        return 0.6 * env * std::sin(2 * ph + index * std::sin(3.5 * ph));
    });
    in.sample.volume = 44;
    return in;
}

Instrument kick() {
    Instrument in;
    in.name = "kick";
    double phase = 0;
    in.sample = render("sine kick", 0.32, [&phase](double t, double) {
        double f = 45 + 110 * std::exp(-t * 30);
        phase += 2 * PI * f / RATE;
        return 0.95 * std::exp(-t * 9) * std::sin(phase);
    });
    return in;
}

Instrument snare() {
    Instrument in;
    in.name = "snare";
    Rng rng{0x5EED};
    in.sample = render("noise snare", 0.25, [&rng](double t, double) {
        double noise = rng.unit() * 2 - 1;
        return std::exp(-t * 18) * (0.6 * noise + 0.35 * std::sin(2 * PI * 190 * t));
    });
    in.sample.volume = 50;
    return in;
}

Instrument hat() {
    Instrument in;
    in.name = "hat";
    Rng rng{0xACE};
    double last = 0;
    in.sample = render("hat", 0.07, [&rng, &last](double t, double) {
        double n = rng.unit() * 2 - 1;
        double high = n - last;  // a first difference keeps only the hiss
        last = n;
        return 0.45 * std::exp(-t * 60) * high;
    });
    in.sample.volume = 36;
    return in;
}

struct Cell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};
using Pattern = std::vector<std::vector<Cell>>;  // [row][channel]

struct Song {
    std::string name;
    int channels = 8;
    int tempo = 6, bpm = 125;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<uint8_t> order;
    int restart = 0;
};

struct Style {
    const char* name;
    const char* title;
    int root;                 // XM note of the key's root in octave 3
    bool minor;
    int bpm;
    int chords[4];            // scale degrees (0..6) of the four bars
    bool square_lead;
    uint32_t seed;
};

const Style STYLES[] = {
    {"evening", "Evening by the lake", C4 - 12 + 9, true, 100, {0, 5, 2, 6}, false, 0x0E0E},
    {"plasma", "Plasma by numbers", C4 - 12 + 2, true, 132, {0, 5, 6, 4}, true, 0x9A57},
    {"snow", "Snow on tram lines", C4 - 12, false, 88, {0, 3, 4, 5}, false, 0x5A0F},
};

int scale_note(const Style& st, int degree) {
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int minor[7] = {0, 2, 3, 5, 7, 8, 10};
    int octave = degree >= 0 ? degree / 7 : (degree - 6) / 7;
    int d = degree - octave * 7;
    return st.root + octave * 12 + (st.minor ? minor : major)[d];
}

Cell note(int n, int instrument, int volume = -1) {
    Cell c;
    c.note = uint8_t(n);
    c.instrument = uint8_t(instrument);
    if (volume >= 0) c.volume = uint8_t(0x10 + volume);
    return c;
}
Cell key_off() {
    Cell c;
    c.note = 97;
    return c;
}

// Channels: 0 kick, 1 snare and hat, 2 bass, 3-5 pad chord, 6 lead, 7 arpeggio/bell.
enum { I_BASS = 1, I_PAD, I_LEAD, I_BELL, I_KICK, I_SNARE, I_HAT };

Pattern compose(const Style& st, int part, Rng& rng) {
    Pattern p(64, std::vector<Cell>(8));
    bool drums = part > 0, arp = part == 1 || part == 3, melody = part >= 2;
    for (int bar = 0; bar < 4; bar++) {
        int degree = st.chords[bar];
        int r = bar * 16;
        // drums
        if (drums) {
            for (int k : {0, 8}) p[r + k][0] = note(C4, I_KICK);
            if (rng.below(3) == 0) p[r + 11][0] = note(C4, I_KICK, 40);
            for (int k : {4, 12}) p[r + k][1] = note(C4, I_SNARE);
            for (int k = 2; k < 16; k += 4) p[r + k][1] = note(C4 + 12, I_HAT, 28 + rng.below(12));
        } else if (bar == 3) {
            for (int k = 8; k < 16; k += 2) p[r + k][1] = note(C4 + 12, I_HAT, 16 + k * 2);
        }
        // bass: root, fifth and octave
        int root = scale_note(st, degree) - 12;
        const int bass_rows[] = {0, 3, 6, 8, 10, 14};
        for (int k : bass_rows) {
            int n = root + (k == 6 ? 7 : k == 14 ? 12 : 0);
            p[r + k][2] = note(n, I_BASS, k == 0 ? 64 : 48);
        }
        // pad: the chord's three notes held through the bar
        for (int v = 0; v < 3; v++) p[r][3 + v] = note(scale_note(st, degree + 2 * v) + 12, I_PAD);
        if (bar == 3 && part == 0) p[r + 15][3] = key_off();
        // arpeggio over two octaves
        if (arp) {
            for (int k = 0; k < 16; k++) {
                int step = k % 6 < 3 ? k % 6 : 6 - k % 6;
                p[r + k][7] = note(scale_note(st, degree + 2 * step) + 24, I_BELL, k % 4 == 0 ? 40 : 26);
            }
        }
        // melody: a walk over the scale that lands on chord notes on strong beats
        if (melody) {
            int pos = 0;
            int current = degree + 7;
            while (pos < 16) {
                static const int lengths[6] = {2, 2, 4, 4, 6, 8};
                int len = lengths[rng.below(6)];
                if (pos + len > 16) len = 16 - pos;
                bool strong = pos % 8 == 0;
                if (strong) {
                    int tones[3] = {degree + 7, degree + 9, degree + 11};
                    current = tones[rng.below(3)];
                } else {
                    current += rng.below(5) - 2;
                    if (current < degree + 4) current += 2;
                    if (current > degree + 13) current -= 3;
                }
                if (rng.below(7) == 0 && !strong) {
                    p[r + pos][6] = key_off();
                } else {
                    p[r + pos][6] = note(scale_note(st, current) + 12, I_LEAD);
                }
                pos += len;
            }
        }
    }
    return p;
}

Song make_song(const Style& st) {
    Song s;
    s.name = st.title;
    s.bpm = st.bpm;
    s.instruments = {bass(), pad(), lead(st.square_lead), bell(), kick(), snare(), hat()};
    Rng rng{st.seed};
    for (int part = 0; part < 4; part++) s.patterns.push_back(compose(st, part, rng));
    s.order = {0, 1, 2, 3, 1, 2, 3};
    s.restart = 1;
    return s;
}

// ---- writing the Extended Module file --------------------------------------

struct Out {
    std::vector<uint8_t> b;
    void u8(int v) { b.push_back(uint8_t(v)); }
    void u16(int v) { u8(v & 255), u8((v >> 8) & 255); }
    void u32(uint32_t v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); }
    void text(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; i++) u8(i < s.size() ? s[i] : 0);
    }
};

void write_pattern(Out& o, const Pattern& p, int channels) {
    Out data;
    for (const auto& row : p)
        for (int ch = 0; ch < channels; ch++) {
            const Cell& c = row[size_t(ch)];
            int mask = 0x80 | (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) |
                       (c.effect ? 8 : 0) | (c.param ? 16 : 0);
            data.u8(mask);
            if (c.note) data.u8(c.note);
            if (c.instrument) data.u8(c.instrument);
            if (c.volume) data.u8(c.volume);
            if (c.effect) data.u8(c.effect);
            if (c.param) data.u8(c.param);
        }
    o.u32(9);  // pattern header length
    o.u8(0);   // packing type
    o.u16(int(p.size()));
    o.u16(int(data.b.size()));
    o.b.insert(o.b.end(), data.b.begin(), data.b.end());
}

void write_instrument(Out& o, const Instrument& in) {
    o.u32(263);  // instrument header size
    o.text(in.name, 22);
    o.u8(0);
    o.u16(1);    // one sample
    o.u32(40);   // sample header size
    for (int i = 0; i < 96; i++) o.u8(0);  // every note plays sample 0
    for (int i = 0; i < 12; i++) {
        int x = 0, y = 0;
        if (size_t(i) < in.envelope.size()) x = in.envelope[size_t(i)].first, y = in.envelope[size_t(i)].second;
        o.u16(x), o.u16(y);
    }
    for (int i = 0; i < 12; i++) o.u16(0), o.u16(32);  // panning envelope (unused)
    o.u8(int(in.envelope.size()));
    o.u8(0);
    o.u8(in.sustain);
    o.u8(0), o.u8(0);        // volume loop
    o.u8(0), o.u8(0), o.u8(0);
    o.u8(in.envelope.empty() ? 0 : 1 | 2);  // on, with sustain
    o.u8(0);
    o.u8(0), o.u8(0), o.u8(0), o.u8(0);      // no auto-vibrato
    o.u16(in.fadeout);
    for (int i = 0; i < 22; i++) o.u8(0);   // reserved
    const Sample& s = in.sample;
    o.u32(uint32_t(s.data.size() * 2));
    o.u32(s.loop_start * 2);
    o.u32(s.loop_length * 2);
    o.u8(s.volume);
    o.u8(0);                                  // finetune
    o.u8((s.loop_length ? 1 : 0) | 0x10);     // forward loop, 16-bit
    o.u8(128 + s.panning);
    o.u8(24);                                 // relative note: rendered two octaves up
    o.u8(0);
    o.text(s.name, 22);
    int16_t previous = 0;
    for (int16_t v : s.data) {  // samples are stored as differences
        o.u16(uint16_t(int16_t(v - previous)));
        previous = v;
    }
}

std::vector<uint8_t> write_xm(const Song& s) {
    Out o;
    o.text("Extended Module: ", 17);
    o.text(s.name, 20);
    o.u8(0x1A);
    o.text("zanto-module", 20);
    o.u16(0x0104);
    o.u32(276);
    o.u16(int(s.order.size()));
    o.u16(s.restart);
    o.u16(s.channels);
    o.u16(int(s.patterns.size()));
    o.u16(int(s.instruments.size()));
    o.u16(1);  // linear frequency table
    o.u16(s.tempo);
    o.u16(s.bpm);
    for (int i = 0; i < 256; i++) o.u8(size_t(i) < s.order.size() ? s.order[size_t(i)] : 0);
    for (const Pattern& p : s.patterns) write_pattern(o, p, s.channels);
    for (const Instrument& in : s.instruments) write_instrument(o, in);
    return o.b;
}

}  // namespace

int main(int argc, char** argv) {
    const Style* style = nullptr;
    if (argc == 3)
        for (const Style& st : STYLES)
            if (!std::strcmp(st.name, argv[1])) style = &st;
    if (!style) {
        std::fprintf(stderr, "usage: zanto-module STYLE OUT.xm   (the style first, then the module written)\nstyles:");
        for (const Style& st : STYLES) std::fprintf(stderr, " %s", st.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<uint8_t> bytes = write_xm(make_song(*style));
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "zanto-module: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: \"%s\", %zu bytes\n", argv[2], style->title, bytes.size());
    return 0;
}

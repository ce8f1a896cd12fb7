#include "tiny_xm.h"

#include <algorithm>
#include <cstdint>

namespace {

void put8(std::vector<unsigned char>& out, int value) { out.push_back(uint8_t(value)); }
void put16(std::vector<unsigned char>& out, int value) {
    put8(out, value & 0xFF);
    put8(out, (value >> 8) & 0xFF);
}
void put32(std::vector<unsigned char>& out, uint32_t value) {
    put16(out, int(value & 0xFFFF));
    put16(out, int(value >> 16));
}
// A text field of `size` bytes, padded with zeros.
void put_text(std::vector<unsigned char>& out, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) put8(out, i < text.size() ? text[i] : 0);
}
void put_zeros(std::vector<unsigned char>& out, size_t count) { out.insert(out.end(), count, 0); }

}  // namespace

std::vector<unsigned char> make_tiny_xm(const TinyXmOptions& options) {
    const int channels = std::max(1, options.channels);
    std::vector<unsigned char> out;

    // Module header: 60 bytes, then 276 counted from offset 60.
    put_text(out, "Extended Module: ", 17);
    put_text(out, options.title, 20);
    put8(out, 0x1A);
    put_text(out, "zanto tests", 20);
    put16(out, 0x0104);
    put32(out, 276);
    put16(out, 1);         // song length: one order
    put16(out, 0);         // restart position
    put16(out, channels);
    put16(out, 1);         // patterns
    put16(out, 1);         // instruments
    put16(out, 1);         // linear frequency table
    put16(out, 6);         // ticks per row
    put16(out, 125);       // beats per minute
    put_zeros(out, 256);   // order table: pattern 0

    // Pattern 0: row 0 starts a note in every channel (C-4, E-4, G#-4...),
    // the other rows are empty (one packed byte per cell).
    std::vector<unsigned char> cells;
    for (int row = 0; row < options.rows; ++row)
        for (int channel = 0; channel < channels; ++channel) {
            if (row == 0 && options.notes) {
                put8(cells, 0x80 | 0x01 | 0x02);  // note and instrument follow
                put8(cells, 49 + (channel * 4) % 36);
                put8(cells, 1);
            } else {
                put8(cells, 0x80);
            }
        }
    put32(out, 9);         // pattern header length
    put8(out, 0);          // packing type
    put16(out, options.rows);
    put16(out, int(cells.size()));
    out.insert(out.end(), cells.begin(), cells.end());

    // Instrument 1 with one sample: a 32-byte square wave looped forever, so
    // a note sounds until the song loops and strikes it again.
    const int sample_length = 32;
    put32(out, 263);                 // instrument header size
    put_text(out, "square", 22);
    put8(out, 0);                    // type
    put16(out, 1);                   // samples
    put32(out, 40);                  // sample header size
    put_zeros(out, 96);              // every key plays sample 0
    put_zeros(out, 48 + 48);         // no envelopes
    put_zeros(out, 2 + 3 + 3 + 2);   // envelope counts, sustain and loops, types
    put_zeros(out, 4);               // no vibrato
    put16(out, 0);                   // no fade-out
    put_zeros(out, 22);              // reserved
    // Sample header.
    put32(out, sample_length);
    put32(out, 0);                   // loop start
    put32(out, sample_length);       // loop length
    put8(out, 48);                   // volume
    put8(out, 0);                    // finetune
    put8(out, 1);                    // forward loop, 8-bit
    put8(out, 128);                  // panning: centre
    put8(out, 0);                    // relative note
    put8(out, 0);
    put_text(out, "square", 22);
    // Sample data, stored as differences from the previous byte.
    int previous = 0;
    for (int i = 0; i < sample_length; ++i) {
        int value = i < sample_length / 2 ? 80 : -80;
        put8(out, (value - previous) & 0xFF);
        previous = value;
    }
    return out;
}

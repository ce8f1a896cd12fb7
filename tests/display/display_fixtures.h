// Fixtures for the display tests: pictures written to small files in the
// test's working folder (read through the file access layer's real-file
// fallback), JPEGs made with libjpeg, and a fatal-error hook that throws.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/picture.h"
#include "display/sprite.h"

// Thrown by the test hook instead of ending the process.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void throwing_fatal_hook(const char* message) { throw FatalError(message); }

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The 54 header bytes of a BMP with the given fields.
inline std::vector<uint8_t> bmp_header(int32_t width, int32_t height, int32_t data_size, uint32_t offset = 54,
                                       uint16_t bits = 24, uint32_t compression = 0, const char* sig = "BM")
{
    std::vector<uint8_t> b{static_cast<uint8_t>(sig[0]), static_cast<uint8_t>(sig[1])};
    put32(b, 0);  // file size
    put32(b, 0);  // reserved
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<uint32_t>(width));
    put32(b, static_cast<uint32_t>(height));
    put32(b, 1u | (static_cast<uint32_t>(bits) << 16));
    put32(b, compression);
    put32(b, static_cast<uint32_t>(data_size));
    b.resize(54, 0);
    return b;
}

// A well-formed 24-bit bottom-up BMP of `pixels` (0x00RRGGBB, top row first).
inline std::vector<uint8_t> bmp_bytes(int width, int height, const std::vector<uint32_t>& pixels)
{
    int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> b = bmp_header(width, height, stride * height);
    for (int r = height - 1; r >= 0; --r) {
        for (int c = 0; c < width; ++c) {
            uint32_t p = pixels[static_cast<size_t>(r) * width + c];
            b.push_back(static_cast<uint8_t>(p));
            b.push_back(static_cast<uint8_t>(p >> 8));
            b.push_back(static_cast<uint8_t>(p >> 16));
        }
        for (int i = width * 3; i < stride; ++i)
            b.push_back(0);
    }
    return b;
}

inline void write_bmp(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    write_file(path, bmp_bytes(width, height, pixels));
}

// A picture of one colour.
inline void write_solid_bmp(const std::string& path, int width, int height, uint32_t colour)
{
    write_bmp(path, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour));
}

// A JPEG of `components` (1 grey, 3 RGB, 4 CMYK) samples per pixel at
// quality 100; `comment_bytes` adds a comment marker of that length, which
// the decoder skips through the data source.
std::vector<uint8_t> jpeg_bytes(int width, int height, int components, const std::vector<uint8_t>& samples,
                                int comment_bytes = 0);

// Sets up a frame buffer of the given size and the throwing hook; undoes
// both afterwards.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_reset();
        display_init(64, 48, 0);
        fatal_error_hook = throwing_fatal_hook;
    }
    void TearDown() override
    {
        fatal_error_hook = nullptr;
        display_reset();
    }
    static uint32_t px(int x, int y) { return display.frame_buffer.pixels[static_cast<size_t>(y) * display.width + x]; }
    static void fill(uint32_t colour)
    {
        std::fill(display.frame_buffer.pixels.begin(), display.frame_buffer.pixels.end(), colour);
    }
};

// The message of the fatal error that `body` raises, or "" when none.
template <class F>
std::string fatal_message_of(F body)
{
    try {
        body();
    } catch (const FatalError& e) {
        return e.what();
    }
    return "";
}

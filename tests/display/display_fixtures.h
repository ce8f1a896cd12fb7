// Fixtures for the display tests: pictures written to small files in the
// test's working folder (read through the file access layer's real-file
// fallback), BMPs and JPEGs made by the test kit, and a fatal-error hook
// that throws.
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
#include "tests/kit/kit.h"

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

// The kit's bytes as the display tests hold them.
inline std::vector<uint8_t> byte_vector(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The 54 header bytes of a BMP with the given fields (the file size field
// left 0).
inline std::vector<uint8_t> bmp_header(int32_t width, int32_t height, int32_t data_size, uint32_t offset = 54,
                                       uint16_t bits = 24, uint32_t compression = 0, const char* sig = "BM")
{
    return byte_vector(kit::bmp_header(width, height,
                                       {.signature = sig,
                                        .file_size = false,
                                        .offset = offset,
                                        .bits = bits,
                                        .compression = compression,
                                        .data_size = static_cast<uint32_t>(data_size)}));
}

// A well-formed 24-bit bottom-up BMP of `pixels` (0x00RRGGBB, top row first).
inline std::vector<uint8_t> bmp_bytes(int width, int height, const std::vector<uint32_t>& pixels)
{
    return byte_vector(kit::bmp_bytes(Canvas{width, height, pixels}, {.file_size = false}));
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
inline std::vector<uint8_t> jpeg_bytes(int width, int height, int components, const std::vector<uint8_t>& samples,
                                       int comment_bytes = 0)
{
    return byte_vector(kit::jpeg_bytes(width, height, components, samples, 100, comment_bytes));
}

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

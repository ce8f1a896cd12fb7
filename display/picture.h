// Picture loading: JPEG (libjpeg's 6b interface over our own data source)
// and uncompressed 24-bit and 32-bit BMP, both read through the file access
// layer.
//
// A picture's header comes from the magazine and may claim any size. Every
// size is checked before any memory is asked for the pixels: no picture may
// exceed PICTURE_MAX_PIXELS, and a caller may give a smaller limit (what is
// left of a screen's budget, see sprite.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VFile;
struct jpeg_decompress_struct;

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major, top row first, stride = width
};

// The most pixels one picture may have: 4096 x 4096, 64 MiB once decoded.
constexpr int64_t PICTURE_MAX_PIXELS = int64_t{4096} * 4096;

// `max_pixels` lowers the limit for this picture (never raises it). When a
// picture is refused for its size and `why` is given, it says so there; a
// missing or unreadable picture leaves `why` empty.
std::unique_ptr<Image> picture_load(const char* name, int64_t max_pixels = PICTURE_MAX_PIXELS,
                                    std::string* why = nullptr);
bool picture_is_jpeg_name(const char* name);
std::unique_ptr<Image> picture_load_jpeg(const char* name, int64_t max_pixels = PICTURE_MAX_PIXELS,
                                         std::string* why = nullptr);
void jpeg_vfile_src(jpeg_decompress_struct* decompressor, VFile* file);

// What a BMP's headers say, as the reader takes them. The 24-bit layout is
// the classic one: pixel rows at byte 54, blue-green-red, each row followed
// by the padding that the pixel-data size field gives. 32-bit pictures (as
// programs write pictures with an alpha channel) are read as they are: four
// bytes a pixel, the rows where the offset field says, the colours where the
// masks say (blue-green-red-unused without masks), alpha ignored.
struct BmpHeader {
    int32_t width = 0;
    int64_t rows = 0;
    bool top_down = false;      // a negative height: the top row comes first
    int32_t bits = 0;           // 24 or 32
    uint32_t data_offset = 0;   // where the pixel rows begin
    int64_t padding = 0;        // bytes skipped after each 24-bit row
    uint32_t masks[3] = {};     // 32 bits with colour masks: red, green, blue
};

// The file header, the information header and the colour masks that may
// follow it.
constexpr size_t BMP_HEADER_BYTES = 66;

// Reads a BMP's headers from its first BMP_HEADER_BYTES bytes (a shorter
// file reads as if padded with zeros). Returns an empty string when the
// reader takes the picture, else why it refuses it. The size limit is the
// caller's to check.
std::string bmp_header_read(const uint8_t* bytes, BmpHeader* header);

// The pixel at `in` of a 32-bit BMP as 0x00RRGGBB.
uint32_t bmp_pixel32(const BmpHeader& header, const uint8_t* in);

// Says why a picture of width x height is refused for its size under the
// limit `max_pixels`, or nothing when it is within it.
std::string picture_size_refusal(int64_t width, int64_t height, int64_t max_pixels = PICTURE_MAX_PIXELS);

// Picture loading: JPEG (libjpeg's 6b interface over our own data source)
// and uncompressed 24-bit BMP, both read through the file access layer.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct VFile;
struct jpeg_decompress_struct;

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major, top row first, stride = width
};

std::unique_ptr<Image> picture_load(const char* name);
bool picture_is_jpeg_name(const char* name);
std::unique_ptr<Image> picture_load_jpeg(const char* name);
void jpeg_vfile_src(jpeg_decompress_struct* decompressor, VFile* file);

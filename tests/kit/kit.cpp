// The shared test kit: BMP and JPEG bytes, files, temporary folders.
#include "tests/kit/kit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace kit {

namespace {

// Little endian: the low byte goes first, so 0x0136 becomes the bytes 0x36, 0x01; bits above 16
// are dropped.
void put16(std::string& b, uint32_t v)
{
    b += char(v & 255);
    b += char((v >> 8) & 255);
}

// The low half goes first, so 54 becomes 36 00 00 00, the byte order BMP fields use.
void put32(std::string& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Bytes of one stored row: three a pixel, padded to a multiple of four.
uint32_t padded_row(int32_t width) { return (uint32_t(width) * 3 + 3) & ~3u; }

}  // namespace

// Pixels are stored row by row, at y * width + x; the sizes are widened before multiplying so that
// large pictures do not overflow int.
Canvas canvas_of(int width, int height, const std::function<uint32_t(int, int)>& pixel)
{
    Canvas c = canvas_new(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            c.pixels[size_t(y) * size_t(width) + size_t(x)] = pixel(x, y);
    return c;
}

std::string bmp_header(int32_t width, int32_t height, const BmpHeader& header)
{
    // The rows the file holds; a top-down picture stores as many.
    uint32_t rows = height < 0 ? 0u - uint32_t(height) : uint32_t(height);
    // With width 5 and 24 bits a row is 15 bytes padded to 16; with height -3 (three rows) the
    // data is 48 bytes.
    uint32_t data = (header.bits == 32 ? uint32_t(width) * 4 : padded_row(width)) * rows;
    std::string b(header.signature, 2);
    // Counted as 54 header bytes plus the data, whatever `offset` says.
    put32(b, header.file_size ? 54 + data : 0);
    put32(b, 0);  // reserved
    put32(b, header.offset);
    put32(b, 40);  // information header size
    put32(b, uint32_t(width));
    // A negative height is stored in two's complement, which the reader takes as a top-down
    // picture.
    put32(b, uint32_t(height));
    put16(b, 1);  // planes
    put16(b, header.bits);
    put32(b, header.compression);
    // A given data_size goes in unchanged, so a test can set a size that disagrees with the rows.
    put32(b, header.data_size ? *header.data_size : data);
    put32(b, 0);  // resolution
    put32(b, 0);
    put32(b, 0);  // colours used
    put32(b, 0);  // important colours
    return b;
}

std::string bmp_bytes(const Canvas& picture, const BmpHeader& header)
{
    std::string b = bmp_header(picture.width, picture.height, header);
    const bool wide = header.bits == 32;  // blue, green, red, alpha: rows need no padding
    const uint32_t row = uint32_t(picture.width) * (wide ? 4 : 3), padded = wide ? row : padded_row(picture.width);
    b.reserve(b.size() + size_t(padded) * size_t(picture.height));
    // The last canvas row is written first, matching the positive height in the header.
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            uint32_t p = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
            b += char(p & 255);
            b += char((p >> 8) & 255);
            b += char((p >> 16) & 255);
            if (wide) b += char(0xFF);
        }
        // With width 5 and 24 bits: row 15, padded 16, so one zero byte ends each row.
        b.append(padded - row, '\0');
    }
    return b;
}

std::string jpeg_bytes(int width, int height, int components, const std::vector<uint8_t>& samples, int quality,
                       int comment_bytes)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    // Any count other than 1 or 4 is described to libjpeg as RGB.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The marker has to go after jpeg_start_compress and before the first scanline.
    if (comment_bytes > 0) {
        std::vector<JOCTET> comment(size_t(comment_bytes), 'c');
        jpeg_write_marker(&cinfo, JPEG_COM, comment.data(), unsigned(comment.size()));
    }
    // libjpeg wants rows it may write to.
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        // `samples` must hold height rows of width * components bytes; each row is copied because
        // JSAMPROW points to bytes libjpeg may change.
        const uint8_t* src = samples.data() + size_t(cinfo.next_scanline) * row.size();
        row.assign(src, src + row.size());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // out and out_size hold the whole file only once jpeg_finish_compress has run; libjpeg
    // allocated the buffer, so it is freed with free.
    std::string bytes(reinterpret_cast<const char*>(out), out_size);
    std::free(out);
    return bytes;
}

// Red, green, blue a pixel in the canvas order, top row first, as jpeg_bytes expects for three
// components.
std::vector<uint8_t> rgb_samples(const Canvas& picture)
{
    std::vector<uint8_t> s;
    s.reserve(picture.pixels.size() * 3);
    for (uint32_t p : picture.pixels) {
        s.push_back(uint8_t(red_of(p)));
        s.push_back(uint8_t(green_of(p)));
        s.push_back(uint8_t(blue_of(p)));
    }
    return s;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes the buffer and can fail on its own, so the file counts as written only if
    // both fwrite and fclose succeed.
    return std::fclose(f) == 0 && ok;
}

TempDir::TempDir(const std::string& prefix, const std::filesystem::path& parent)
{
    std::string templ = (std::filesystem::absolute(parent) / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so `templ` ends up as the name of
    // the folder made.
    if (!mkdtemp(templ.data())) {
        std::perror(templ.c_str());
        std::abort();
    }
    path = templ;
}

TempDir::~TempDir()
{
    // The error_code form never throws, so a folder that cannot be removed does not end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::file(const std::string& name) const { return (path / name).string(); }

// The path comes back whether or not the write succeeded.
std::string TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::string p = file(name);
    write_file(p, bytes);
    return p;
}

}  // namespace kit

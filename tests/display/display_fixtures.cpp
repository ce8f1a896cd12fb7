/*
 * Encodes raw samples into a JPEG held in memory with libjpeg, at quality 100 and with an optional
 * comment marker of repeated 'c' bytes. The compressor writes into a buffer that jpeg_mem_dest
 * allocates; rows go in one at a time, then the finished buffer is copied into a vector and freed.
 */
#include "display_fixtures.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

std::vector<uint8_t> jpeg_bytes(int width, int height, int components, const std::vector<uint8_t>& samples,
                                int comment_bytes)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts markers only after jpeg_start_compress and before the first scanline, so the
    // comment has to be written here.
    if (comment_bytes > 0) {
        std::vector<JOCTET> comment(static_cast<size_t>(comment_bytes), 'c');
        jpeg_write_marker(&cinfo, JPEG_COM, comment.data(), static_cast<unsigned>(comment.size()));
    }
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Samples are row-major with width * components bytes per row, so a 4-wide RGB picture has
        // rows 12 bytes apart; samples must hold height such rows.
        const uint8_t* src = samples.data() + static_cast<size_t>(cinfo.next_scanline) * width * components;
        row.assign(src, src + row.size());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + out_size);
    std::free(out);
    return bytes;
}

// Picture loading. JPEG goes through libjpeg's 6b interface with a data
// source over the file access layer; BMP is read by a reader of our own that
// knows the uncompressed layouts (24 bits with pixel data at offset 54, and
// 32 bits). Sizes are checked from the headers before any pixel memory.
#include "display/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "display/display.h"
#include "vdisk/vfile.h"

bool picture_is_jpeg_name(const char* name)
{
    if (!name)
        return false;
    const char* dot = std::strchr(name, '.');
    return dot && std::strcmp(dot + 1, "jpg") == 0;
}

namespace {

// Closes a VFile when the reader leaves, whatever the way out.
struct VFileCloser {
    VFile* file;
    ~VFileCloser()
    {
        if (file)
            vfile_close(file);
    }
};

// ---- BMP ----------------------------------------------------------------

// Reads up to `count` bytes; whatever the file lacks reads as 0. Returns
// false once the file has ended.
bool read_or_zero(VFile* file, uint8_t* buffer, size_t count)
{
    size_t got = 0;
    while (got < count) {
        int n = vfile_read(buffer + got, 1, static_cast<int>(count - got), file);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < count)
        std::memset(buffer + got, 0, count - got);
    return got == count;
}

// Reads and drops `count` bytes; false once the file has ended.
bool skip_bytes(VFile* file, int64_t count)
{
    uint8_t scratch[4096];
    while (count > 0) {
        int chunk = count < static_cast<int64_t>(sizeof scratch) ? static_cast<int>(count) : static_cast<int>(sizeof scratch);
        int n = vfile_read(scratch, 1, chunk, file);
        if (n <= 0)
            return false;
        count -= n;
    }
    return true;
}

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// One colour of a 32-bit pixel through its mask, scaled to 8 bits.
uint32_t masked_channel(uint32_t value, uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!(mask >> shift & 1u))
        ++shift;
    const uint64_t top = mask >> shift;
    return static_cast<uint32_t>(static_cast<uint64_t>((value & mask) >> shift) * 255u / top);
}

void report(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

std::unique_ptr<Image> bmp_load(const char* name, int64_t max_pixels, std::string* why)
{
    VFile* file = vfile_open(name, "rb");
    if (!file)
        return nullptr;
    VFileCloser closer{file};

    // The 14-byte file header and the 40-byte information header; 32-bit
    // pictures may have colour masks after them.
    uint8_t bytes[BMP_HEADER_BYTES];
    bool more = read_or_zero(file, bytes, 54);
    std::memset(bytes + 54, 0, sizeof bytes - 54);
    BmpHeader header;
    const bool masked = (le32(bytes + 26) >> 16) == 32 && le32(bytes + 30) == 3;
    if (masked && more)
        more = read_or_zero(file, bytes + 54, sizeof bytes - 54);
    if (!bmp_header_read(bytes, &header).empty())
        return nullptr;
    const std::string too_large = picture_size_refusal(header.width, header.rows, max_pixels);
    if (!too_large.empty()) {
        report(why, too_large);
        return nullptr;
    }
    const size_t consumed = masked ? sizeof bytes : 54;
    if (more && header.data_offset > consumed)
        more = skip_bytes(file, header.data_offset - consumed);

    const int32_t width = header.width;
    const int64_t rows = header.rows;
    std::unique_ptr<Image> image(new (std::nothrow) Image);
    if (!image)
        return nullptr;
    image->width = width;
    image->height = static_cast<int32_t>(rows);
    const size_t pixel_bytes = header.bits == 32 ? 4 : 3;
    std::vector<uint8_t> row;
    try {
        image->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0u);
        row.resize(static_cast<size_t>(width) * pixel_bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    // Once the file has ended the remaining rows stay 0, as the reads would
    // give them.
    for (int64_t r = 0; r < rows && more; ++r) {
        more = read_or_zero(file, row.data(), row.size());
        const int64_t picture_row = header.top_down ? r : rows - 1 - r;
        uint32_t* out = image->pixels.data() + static_cast<size_t>(picture_row) * static_cast<size_t>(width);
        const uint8_t* in = row.data();
        if (header.bits == 32) {
            for (int32_t c = 0; c < width; ++c, in += 4)
                out[c] = bmp_pixel32(header, in);
        } else {
            for (int32_t c = 0; c < width; ++c, in += 3)
                out[c] = static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0];
        }
        if (more)
            more = skip_bytes(file, header.padding);
    }
    return image;
}

// ---- JPEG data source over a VFile ----------------------------------------

constexpr size_t JPEG_INPUT_BUFFER_SIZE = 4096;

struct VFileSource {
    jpeg_source_mgr pub;
    VFile* file;
    JOCTET* buffer;
    boolean start_of_file;
};

void source_init(j_decompress_ptr cinfo)
{
    reinterpret_cast<VFileSource*>(cinfo->src)->start_of_file = TRUE;
}

boolean source_fill(j_decompress_ptr cinfo)
{
    VFileSource* src = reinterpret_cast<VFileSource*>(cinfo->src);
    int n = vfile_read(src->buffer, 1, static_cast<int>(JPEG_INPUT_BUFFER_SIZE), src->file);
    if (n <= 0) {
        if (src->start_of_file)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An end-of-image marker lets the decoder finish what it has.
        src->buffer[0] = static_cast<JOCTET>(0xFF);
        src->buffer[1] = static_cast<JOCTET>(JPEG_EOI);
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    src->start_of_file = FALSE;
    return TRUE;
}

void source_skip(j_decompress_ptr cinfo, long num_bytes)
{
    jpeg_source_mgr* src = cinfo->src;
    if (num_bytes <= 0)
        return;
    while (num_bytes > static_cast<long>(src->bytes_in_buffer)) {
        num_bytes -= static_cast<long>(src->bytes_in_buffer);
        (void)(*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += num_bytes;
    src->bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

void source_term(j_decompress_ptr) {}

// ---- JPEG decoding ----------------------------------------------------------

// libjpeg's default error_exit calls exit(); ours jumps back to the loader,
// which ends the program through fatal_error with the library's message.
struct JpegErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jpeg_error_jump(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Everything the decoder touches lives here, on the heap, so that its state
// is exact when an error jumps back past the frames that changed it.
struct JpegJob {
    jpeg_decompress_struct cinfo{};  // zeroed: destroying it before creation is harmless
    JpegErrors errors{};
    VFile* file = nullptr;
    int64_t max_pixels = PICTURE_MAX_PIXELS;
    std::string too_large;  // why the picture was refused for its size
    std::unique_ptr<Image> image;
    std::vector<JSAMPLE> row;
};

// The decode proper. It keeps no object with a destructor in its own frame,
// since a libjpeg error leaves it by longjmp.
void jpeg_decode(JpegJob* job)
{
    jpeg_decompress_struct* cinfo = &job->cinfo;
    jpeg_create_decompress(cinfo);
    jpeg_vfile_src(cinfo, job->file);
    jpeg_read_header(cinfo, TRUE);
    // The frame header gives the size: a picture too large is refused
    // before the decoder asks for any memory for it.
    job->too_large = picture_size_refusal(cinfo->image_width, cinfo->image_height, job->max_pixels);
    if (!job->too_large.empty())
        return;
    // CMYK and YCCK pictures are refused; greyscale ones are asked for as
    // RGB, so every picture arrives with three components.
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        return;
    if (cinfo->jpeg_color_space == JCS_GRAYSCALE)
        cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3)
        return;

    job->image.reset(new (std::nothrow) Image);
    if (!job->image)
        return;
    const size_t width = cinfo->output_width, height = cinfo->output_height;
    job->image->width = static_cast<int32_t>(width);
    job->image->height = static_cast<int32_t>(height);
    try {
        job->image->pixels.assign(width * height, 0u);
        job->row.assign(width * 3, 0);
    } catch (const std::bad_alloc&) {
        job->image.reset();
        return;
    }
    // One row at a time straight into the picture: no buffer of the whole
    // decoded picture is needed.
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {job->row.data()};
        size_t line = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            continue;
        uint32_t* out = job->image->pixels.data() + line * width;
        const JSAMPLE* in = job->row.data();
        for (size_t c = 0; c < width; ++c, in += 3)
            out[c] = (static_cast<uint32_t>(in[0]) << 16) | (static_cast<uint32_t>(in[1]) << 8) | in[2];
    }
    jpeg_finish_decompress(cinfo);
}

}  // namespace

std::string picture_size_refusal(int64_t width, int64_t height, int64_t max_pixels)
{
    if (max_pixels > PICTURE_MAX_PIXELS)
        max_pixels = PICTURE_MAX_PIXELS;
    if (width > 0 && height > 0 && width <= max_pixels && height <= max_pixels && width * height <= max_pixels)
        return {};
    std::string text = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels; ";
    if (max_pixels < PICTURE_MAX_PIXELS)
        return text + "the screen's picture budget has room for " + std::to_string(max_pixels < 0 ? 0 : max_pixels) +
               " more pixels";
    return text + "a picture may have at most " + std::to_string(PICTURE_MAX_PIXELS) + " pixels (4096 x 4096)";
}

std::string bmp_header_read(const uint8_t* b, BmpHeader* out)
{
    BmpHeader h;
    if (b[0] != 'B' || b[1] != 'M')
        return "it does not begin with \"BM\"";
    h.data_offset = le32(b + 10);
    const int32_t width = static_cast<int32_t>(le32(b + 18));
    const int32_t height = static_cast<int32_t>(le32(b + 22));
    h.bits = static_cast<int32_t>(le32(b + 26) >> 16);
    const uint32_t compression = le32(b + 30);
    const int32_t data_size = static_cast<int32_t>(le32(b + 34));
    h.width = width;
    h.top_down = height < 0;
    h.rows = height < 0 ? -static_cast<int64_t>(height) : height;
    if (h.bits == 24) {
        // The classic layout only: pixel rows directly after the headers.
        if (h.data_offset != 54)
            return "its pixel data does not start at byte 54 (it says " + std::to_string(h.data_offset) + ")";
        if (compression != 0)
            return "a compressed BMP of 24 bits";
    } else if (h.bits == 32) {
        if (compression == 3) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = le32(b + 54 + 4 * i);
            if (!h.masks[0] && !h.masks[1] && !h.masks[2])
                return "a 32-bit BMP whose colour masks are all zero";
            if (h.data_offset < BMP_HEADER_BYTES)
                return "a 32-bit BMP whose pixel data starts inside its colour masks";
        } else if (compression != 0) {
            return "a compressed BMP of 32 bits";
        }
        if (h.data_offset < 54)
            return "its pixel data starts at byte " + std::to_string(h.data_offset) + ", inside its headers";
    } else {
        return "a BMP of " + std::to_string(h.bits) + " bits; the reader takes 24 and 32";
    }
    if (width <= 0 || h.rows == 0)
        return "a BMP of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // The padding comes from the pixel-data size field, not from the width:
    // a wrong field shears the picture, and a field of 0 skips nothing. Rows
    // whose length is a multiple of 4 (all 32-bit ones) have no padding to
    // skip, so they read correctly whatever the field says.
    if (h.bits == 24) {
        h.padding = static_cast<int64_t>(data_size) / h.rows - 3 * static_cast<int64_t>(width);
        if (h.padding < 0 || (3 * static_cast<int64_t>(width)) % 4 == 0)
            h.padding = 0;
    }
    *out = h;
    return {};
}

uint32_t bmp_pixel32(const BmpHeader& h, const uint8_t* in)
{
    if (!h.masks[0] && !h.masks[1] && !h.masks[2])
        return static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0];
    const uint32_t v = le32(in);
    return masked_channel(v, h.masks[0]) << 16 | masked_channel(v, h.masks[1]) << 8 | masked_channel(v, h.masks[2]);
}

void jpeg_vfile_src(jpeg_decompress_struct* cinfo, VFile* file)
{
    // The manager and its buffer come from the permanent pool at the first
    // call and are reused by later ones, as libjpeg's stdio source does.
    if (!cinfo->src) {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(VFileSource)));
        VFileSource* src = reinterpret_cast<VFileSource*>(cinfo->src);
        src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, JPEG_INPUT_BUFFER_SIZE * sizeof(JOCTET)));
    }
    VFileSource* src = reinterpret_cast<VFileSource*>(cinfo->src);
    src->pub.init_source = source_init;
    src->pub.fill_input_buffer = source_fill;
    src->pub.skip_input_data = source_skip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = source_term;
    src->file = file;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
}

std::unique_ptr<Image> picture_load_jpeg(const char* name, int64_t max_pixels, std::string* why)
{
    VFile* file = vfile_open(name, "rb");
    if (!file)
        return nullptr;
    std::unique_ptr<JpegJob> job(new (std::nothrow) JpegJob);
    if (!job) {
        vfile_close(file);
        return nullptr;
    }
    job->file = file;
    job->max_pixels = max_pixels;
    // The default manager prints warnings (the first of each picture) to
    // standard error; only the fatal exit is ours.
    job->cinfo.err = jpeg_std_error(&job->errors.pub);
    job->errors.pub.error_exit = jpeg_error_jump;

    if (setjmp(job->errors.jump)) {
        char library_message[JMSG_LENGTH_MAX];
        (*job->cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&job->cinfo), library_message);
        jpeg_destroy_decompress(&job->cinfo);
        vfile_close(job->file);
        std::string message = std::string("Error while loading JPEG - [") + (name ? name : "") + "] [" +
                              library_message + "]";
        job.reset();
        fatal_error(message.c_str());
    }
    jpeg_decode(job.get());
    if (why && !job->too_large.empty())
        *why = job->too_large;
    jpeg_destroy_decompress(&job->cinfo);
    vfile_close(job->file);
    return std::move(job->image);
}

std::unique_ptr<Image> picture_load(const char* name, int64_t max_pixels, std::string* why)
{
    if (!name)
        return nullptr;
    if (picture_is_jpeg_name(name))
        return picture_load_jpeg(name, max_pixels, why);
    return bmp_load(name, max_pixels, why);
}

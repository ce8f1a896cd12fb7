// Picture loading. JPEG goes through libjpeg's 6b interface with a data
// source over the file access layer; BMP is read by a reader of our own that
// knows one layout (uncompressed 24 bits, pixel data at offset 54).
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

// The largest picture either reader accepts. Headers come from the magazine
// and may claim any size; a larger claim is refused before any memory is
// asked for it.
constexpr int64_t PICTURE_MAX_PIXELS = int64_t{16384} * 16384;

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

std::unique_ptr<Image> bmp_load(const char* name)
{
    VFile* file = vfile_open(name, "rb");
    if (!file)
        return nullptr;
    VFileCloser closer{file};

    // The 14-byte file header and the 40-byte information header; the pixel
    // rows follow directly (the offset field must say 54).
    uint8_t header[54];
    bool more = read_or_zero(file, header, sizeof header);
    if (header[0] != 'B' || header[1] != 'M')
        return nullptr;
    if (le32(header + 10) != 54)
        return nullptr;
    const int32_t width = static_cast<int32_t>(le32(header + 18));
    const int32_t height = static_cast<int32_t>(le32(header + 22));
    const uint32_t planes_and_bits = le32(header + 26);
    const uint32_t compression = le32(header + 30);
    const int32_t data_size = static_cast<int32_t>(le32(header + 34));

    // Only what the reader can read correctly is accepted: 24 bits,
    // uncompressed, a sane size. A negative height is a top-down picture.
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    if (width <= 0 || rows == 0 || (planes_and_bits >> 16) != 24 || compression != 0)
        return nullptr;
    if (static_cast<int64_t>(width) * rows > PICTURE_MAX_PIXELS)
        return nullptr;

    std::unique_ptr<Image> image(new (std::nothrow) Image);
    if (!image)
        return nullptr;
    image->width = width;
    image->height = static_cast<int32_t>(rows);
    std::vector<uint8_t> row;
    try {
        image->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0u);
        row.resize(static_cast<size_t>(width) * 3);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    // The padding comes from the pixel-data size field, not from the width:
    // a wrong field shears the picture, and a field of 0 skips nothing. Rows
    // whose length is a multiple of 4 have no padding to skip, so they read
    // correctly whatever the field says.
    int64_t padding = static_cast<int64_t>(data_size) / rows - 3 * static_cast<int64_t>(width);
    if (padding < 0 || (3 * static_cast<int64_t>(width)) % 4 == 0)
        padding = 0;

    // Once the file has ended the remaining rows stay 0, as the reads would
    // give them.
    for (int64_t r = 0; r < rows && more; ++r) {
        more = read_or_zero(file, row.data(), row.size());
        const int64_t picture_row = height < 0 ? r : rows - 1 - r;
        uint32_t* out = image->pixels.data() + static_cast<size_t>(picture_row) * static_cast<size_t>(width);
        const uint8_t* in = row.data();
        for (int32_t c = 0; c < width; ++c, in += 3)
            out[c] = static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0];
        if (more)
            more = skip_bytes(file, padding);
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
    if (static_cast<int64_t>(cinfo->image_width) * cinfo->image_height > PICTURE_MAX_PIXELS)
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

std::unique_ptr<Image> picture_load_jpeg(const char* name)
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
    jpeg_destroy_decompress(&job->cinfo);
    vfile_close(job->file);
    return std::move(job->image);
}

std::unique_ptr<Image> picture_load(const char* name)
{
    if (!name)
        return nullptr;
    if (picture_is_jpeg_name(name))
        return picture_load_jpeg(name);
    return bmp_load(name);
}

// The BMP reader on any bytes: it gives a picture or none, never a crash.
#include <cstdlib>

#include "display/picture.h"
#include "display_fuzz_common.h"

// Headers of more than four million pixels are skipped: the reader takes
// them (up to 16384 x 16384), but zeroing that much memory only slows the
// fuzzer down without reaching new code.
bool too_large(const uint8_t* data, size_t size)
{
    if (size < 26)
        return false;
    auto le32 = [&](size_t at) {
        return static_cast<int32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                    static_cast<uint32_t>(data[at + 3]) << 24);
    };
    int64_t w = le32(18), h = le32(22);
    if (h < 0)
        h = -h;
    return w * h > 4000000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_display_setup();
    if (too_large(data, size))
        return 0;
    FuzzFolder in_folder;
    fuzz_write("input.bmp", data, size);
    std::unique_ptr<Image> image = picture_load("input.bmp");
    if (image) {
        // Every pixel is readable and has no bits above the colour.
        uint32_t any = 0;
        for (uint32_t p : image->pixels)
            any |= p;
        if ((any >> 24) != 0 || image->pixels.size() != static_cast<size_t>(image->width) * image->height)
            std::abort();
    }
    return 0;
}

// The JPEG loader on any bytes: a picture, none, or the fatal error that a
// broken file ends in; never a crash and never libjpeg's own exit.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "display/picture.h"
#include "display_fuzz_common.h"

namespace {

// Pictures beyond a million pixels are skipped: decoding them only spends
// the fuzzer's time and memory on the library's arithmetic, not on ours.
bool too_large(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 8 < size; ++i) {
        if (data[i] != 0xFF)
            continue;
        uint8_t m = data[i + 1];
        bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (!sof)
            continue;
        size_t h = static_cast<size_t>(data[i + 5]) << 8 | data[i + 6];
        size_t w = static_cast<size_t>(data[i + 7]) << 8 | data[i + 8];
        if (w * h > 1000000)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_display_setup();
    FuzzFolder in_folder;
    if (too_large(data, size))
        return 0;
    fuzz_write("input.jpg", data, size);
    try {
        std::unique_ptr<Image> image = picture_load("input.jpg");
        if (image && image->pixels.size() != static_cast<size_t>(image->width) * image->height)
            std::abort();
    } catch (const FuzzFatal&) {
    }
    return 0;
}

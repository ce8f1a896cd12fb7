// The BMP reader on any bytes: it gives a picture or none, never a crash.
#include <cstdlib>

#include "display/picture.h"
#include "display_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_display_setup();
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

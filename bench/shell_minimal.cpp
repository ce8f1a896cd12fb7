// The reference for the viewer's start-up time: a program that only opens a
// window through the platform layer, presents one frame and ends.
#include <cstdint>
#include <vector>

#include "platform/platform.h"

int main() {
    if (!platform_init()) return 1;
    if (!platform_window_create(800, 600, false, "minimal")) return 1;
    platform_window_show(true);
    std::vector<uint32_t> frame(800 * 600, 0x203040);
    platform_present(frame.data(), 800, 600);
    platform_shutdown();
    return 0;
}

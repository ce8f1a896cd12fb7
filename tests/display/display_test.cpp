// The frame buffer, surfaces, the unclipped copy with and without the key,
// mode changes, presentation, screenshots and the fatal error box.
#include <cstdlib>
#include <cstring>

#include "display_fixtures.h"
#include "platform/platform.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// A 4 x 2 surface numbered 1..8, with the given key flag.
Surface* numbered_surface(int keyed)
{
    // Only the red channel varies, from 1 to 8; row 0 holds 1..4 and row 1 holds 5..8. Under the
    // key, values up to 5 count as transparent, so blits that must copy everything pass key 0.
    const uint32_t pixels[8] = {0x010000, 0x020000, 0x030000, 0x040000, 0x050000, 0x060000, 0x070000, 0x080000};
    return surface_create(pixels, 4, 2, keyed);
}

// The fixture's SetUp has already called display_init(64, 48, 0); the screen rect covers the whole
// frame, with right and bottom exclusive.
TEST_F(DisplayTest, InitMakesAZeroedFrameBufferAndTheScreenRect)
{
    EXPECT_EQ(display.width, 64);
    EXPECT_EQ(display.height, 48);
    EXPECT_EQ(display.frame_buffer.width, 64);
    EXPECT_EQ(display.frame_buffer.height, 48);
    EXPECT_EQ(display.frame_buffer.pixels, std::vector<uint32_t>(64 * 48, 0u));
    EXPECT_EQ(display.screen_rect.left, 0);
    EXPECT_EQ(display.screen_rect.top, 0);
    EXPECT_EQ(display.screen_rect.right, 64);
    EXPECT_EQ(display.screen_rect.bottom, 48);
}

TEST_F(DisplayTest, ModeChangeRemakesTheFrameButNotTheScreenRect)
{
    fill(0x123456);
    // The 0x123456 fill must not survive: the new frame is 100 * 20 zeros, while the screen rect
    // keeps the size set by display_init.
    EXPECT_EQ(display_set_mode(100, 20, 0), 1);
    EXPECT_EQ(display.width, 100);
    EXPECT_EQ(display.height, 20);
    EXPECT_EQ(display.frame_buffer.pixels, std::vector<uint32_t>(100 * 20, 0u));
    EXPECT_EQ(display.screen_rect.right, 64);
    EXPECT_EQ(display.screen_rect.bottom, 48);
}

TEST_F(DisplayTest, SurfaceKeepsThePictureAndLocksToItsPixels)
{
    Surface* s = numbered_surface(1);
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(s->height, 2);
    EXPECT_EQ(s->keyed, 1);
    uint32_t* p = surface_lock(s);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[5], 0x060000u);  // row 1, column 1: rows lie width pixels apart
    EXPECT_EQ(surface_unlock(s), 1);
    surface_release(s);
    // Both calls refuse a null surface: lock gives nullptr and unlock gives 0.
    EXPECT_EQ(surface_lock(nullptr), nullptr);
    EXPECT_EQ(surface_unlock(nullptr), 0);
}

// A decoded picture becomes a surface without being copied; pixels of the
// wrong count are copied into a surface of the asked size instead.
TEST_F(DisplayTest, AdoptedPixelsBecomeTheSurfaceWithoutACopy)
{
    std::vector<uint32_t> pixels = {1, 2, 3, 4, 5, 6};
    const uint32_t* buffer = pixels.data();
    Surface* s = surface_adopt(std::move(pixels), 3, 2, 1);
    EXPECT_EQ(s->pixels.data(), buffer);
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(s->height, 2);
    EXPECT_EQ(s->keyed, 1);
    EXPECT_EQ(s->pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    surface_release(s);

    Surface* short_one = surface_adopt(std::vector<uint32_t>{7, 8}, 2, 2, 0);
    EXPECT_EQ(short_one->pixels, (std::vector<uint32_t>{7, 8, 0, 0}));  // what fits, the rest zero
    surface_release(short_one);
}

TEST_F(DisplayTest, BlitCopiesTheSourceRectangle)
{
    Surface* s = numbered_surface(0);
    // Rect is left, top, right, bottom, with right and bottom exclusive. That selects columns 1..2
    // and rows 0..1, so (10, 20) gets surface pixel (1, 0), which is 0x020000.
    frame_blit(10, 20, s, Rect{1, 0, 3, 2}, 0);
    EXPECT_EQ(px(10, 20), 0x020000u);
    EXPECT_EQ(px(11, 20), 0x030000u);
    EXPECT_EQ(px(10, 21), 0x060000u);
    EXPECT_EQ(px(11, 21), 0x070000u);
    EXPECT_EQ(px(12, 20), 0u);
    EXPECT_EQ(px(9, 20), 0u);
    surface_release(s);
}

TEST_F(DisplayTest, BlitThatDoesNotFitWhollyCopiesNothing)
{
    // Each case clears the frame to zero and blits the nonzero numbered surface, so any nonzero
    // pixel means something was copied. At (60, 46) the 4 x 2 source ends exactly at 64 and 48;
    // one more column or row drops the whole blit instead of clipping it.
    struct Case {
        const char* what;
        int x, y;
        Rect source;
        bool copied;
    } cases[] = {
        {"inside, touching the right and bottom edges", 60, 46, {0, 0, 4, 2}, true},
        {"one column past the right", 61, 0, {0, 0, 4, 2}, false},
        {"one row past the bottom", 0, 47, {0, 0, 4, 2}, false},
        {"left of the frame", -1, 0, {0, 0, 4, 2}, false},
        {"above the frame", 0, -1, {0, 0, 4, 2}, false},
        {"source beyond the surface", 0, 0, {0, 0, 5, 2}, false},
        {"source starting left of the surface", 0, 0, {-1, 0, 2, 2}, false},
        {"empty source", 0, 0, {2, 0, 2, 2}, false},
        {"reversed source", 0, 0, {3, 0, 1, 2}, false},
        {"huge position", 2147483647, 0, {0, 0, 4, 2}, false},
    };
    Surface* s = numbered_surface(0);
    for (const Case& c : cases) {
        fill(0);
        frame_blit(c.x, c.y, s, c.source, 0);
        bool any = false;
        for (uint32_t p : display.frame_buffer.pixels)
            any = any || p != 0;
        EXPECT_EQ(any, c.copied) << c.what;
    }
    frame_blit(0, 0, nullptr, Rect{0, 0, 1, 1}, 0);  // no surface: nothing, no crash
    surface_release(s);
}

// A pixel is transparent only when each of red, green and blue is at most 5. 0x050506 stays
// because its blue is 6, and 0x000100 vanishes because every channel is at most 5.
TEST_F(DisplayTest, KeyedBlitSkipsPixelsWhoseChannelsAreAllAtMostFive)
{
    struct Case {
        uint32_t pixel;
        bool transparent;
    } cases[] = {
        {0x000000, true},  {0x050505, true},  {0x050000, true},  {0x000005, true},  {0x010203, true},
        {0x060000, false}, {0x000600, false}, {0x000006, false}, {0x050506, false}, {0x080000, false},
        {0x000008, false}, {0xFFFFFF, false}, {0x0D0000, false}, {0x000100, true},  {0x070707, false},
    };
    for (const Case& c : cases) {
        Surface* s = surface_create(&c.pixel, 1, 1, 1);
        fill(0xABCDEF);
        // The final argument asks for the key, and the surface was also made keyed; the 0xABCDEF
        // background shows through wherever the pixel is skipped.
        frame_blit(3, 3, s, Rect{0, 0, 1, 1}, 1);
        EXPECT_EQ(px(3, 3), c.transparent ? 0xABCDEFu : c.pixel) << std::hex << c.pixel;
        // Without the key every pixel is copied.
        frame_blit(4, 3, s, Rect{0, 0, 1, 1}, 0);
        EXPECT_EQ(px(4, 3), c.pixel) << std::hex << c.pixel;
        surface_release(s);
    }
}

TEST_F(DisplayTest, SurfaceMadeWithoutKeyIsCopiedWhole)
{
    const uint32_t black = 0;
    // The key also needs the surface's own flag: this surface is made unkeyed, so its black pixel
    // overwrites the background even though the blit asks for the key.
    Surface* s = surface_create(&black, 1, 1, 0);
    fill(0xABCDEF);
    frame_blit(0, 0, s, Rect{0, 0, 1, 1}, 1);
    EXPECT_EQ(px(0, 0), 0u);
    surface_release(s);
}

TEST_F(DisplayTest, ScreenshotWritesTheFrameAsPng)
{
    // Red is x * 4, green y * 5 and blue (x + y) & 0xFF, so a swapped or dropped channel shows up;
    // pixel (1, 2), for example, becomes 0x040A03.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            display.frame_buffer.pixels[static_cast<size_t>(y) * 64 + x] =
                static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | ((x + y) & 0xFF));
    ASSERT_EQ(display_screenshot("shot.png"), 1);
    int w = 0, h = 0, n = 0;
    // Asking for 3 channels makes stb_image return packed RGB rows, top row first, so pixel i
    // starts at rgb[i * 3].
    unsigned char* rgb = stbi_load("shot.png", &w, &h, &n, 3);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    for (int i = 0; i < 64 * 48; ++i) {
        uint32_t p = display.frame_buffer.pixels[i];
        uint32_t q = static_cast<uint32_t>(rgb[i * 3]) << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
        ASSERT_EQ(q, p) << i;
    }
    stbi_image_free(rgb);
    EXPECT_EQ(display_screenshot("no-such-folder/shot.png"), 0);
}

TEST(DisplayPresent, NothingToShowWithoutAFrameOrAWindow)
{
    display_reset();
    // Presenting needs both a frame buffer and a platform window, and gives 0 when either is
    // missing.
    EXPECT_EQ(display_present(), 0);
    display_init(32, 16, 0);
    EXPECT_EQ(display_present(), 0);  // no window yet
    display_reset();
}

TEST(DisplayPresent, HeadlessWindowShowsTheFrame)
{
    display_reset();
    ASSERT_TRUE(platform_init());
    ASSERT_TRUE(platform_window_create(32, 16, false, "test"));
    display_init(32, 16, 0);
    EXPECT_EQ(display_present(), 1);
    // A later screen of another size is presented too.
    display_set_mode(40, 30, 0);
    // The frame is now 40 x 30 against the 32 x 16 window, and presenting still succeeds.
    EXPECT_EQ(display_present(), 1);
    platform_shutdown();
    display_reset();
}

// EXPECT_EXIT runs each body in a child process, so fatal_error ending that process does not stop
// the test; the pattern is matched against the child's standard error. The second pattern is
// anchored with ^, so the plain line carries no box prefix.
TEST(FatalError, ShowsTheBoxOnStandardErrorAndEndsWithStatusOne)
{
    // The viewer shows fatal errors in the platform's box (on standard
    // error when headless); the display library alone prints them plainly.
    EXPECT_EXIT(
        {
            display_use_platform();
            fatal_error("Can't create sprite!");
        },
        testing::ExitedWithCode(1),
                "box: zanto display library [0-9.]+ \\(.*\\): Can't create sprite!");
    // Without the platform (the authors' tools) the message is a plain line.
    EXPECT_EXIT(fatal_error("Can't create sprite!"), testing::ExitedWithCode(1),
                "^zanto display library [0-9.]+ \\(.*\\): Can't create sprite!");
}

TEST(FatalError, BannerNamesTheLibraryAndItsVersion)
{
    std::string banner = display_version_banner;
    // rfind with position 0 can only match at the start, so this checks that the banner begins
    // with the library name, ZANTO_VERSION and an opening bracket.
    EXPECT_EQ(banner.rfind("zanto display library " ZANTO_VERSION " (", 0), 0u) << banner;
}

}  // namespace

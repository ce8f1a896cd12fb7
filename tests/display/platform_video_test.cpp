// The video half of the platform layer under SDL's dummy driver (whose
// desktop is 1024 x 768): window placement, the windowed scale, full screen,
// presentation and message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace {

class PlatformVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("ZANTO_SCALE");
        ASSERT_TRUE(platform_init());
        platform_desktop_size(&desktop_width, &desktop_height);
        ASSERT_GT(desktop_width, 0);
    }
    void TearDown() override
    {
        platform_shutdown();
        unsetenv("ZANTO_SCALE");
    }
    int desktop_width = 0, desktop_height = 0;
};

TEST_F(PlatformVideo, WindowIsCentredOnTheDesktop)
{
    ASSERT_TRUE(platform_window_create(800, 600, false, "Zanto"));
    EXPECT_TRUE(platform_window_exists());
    int x = -1, y = -1;
    platform_window_position(&x, &y);
    EXPECT_EQ(x, (desktop_width - 800) / 2);
    EXPECT_EQ(y, (desktop_height - 600) / 2);
    if (desktop_width == 1024 && desktop_height == 768) {
        EXPECT_EQ(x, 112);
        EXPECT_EQ(y, 84);
    }
    EXPECT_EQ(platform_window_scale(), 1);
    EXPECT_FALSE(platform_window_fullscreen());
}

TEST_F(PlatformVideo, SmallScreenIsScaledByTheLargestWholeFactorThatFits)
{
    struct Case {
        int width, height;
    } cases[] = {{100, 100}, {320, 200}, {400, 300}, {512, 384}, {513, 384}, {800, 600}};
    for (const Case& c : cases) {
        int expected = 1;
        if (desktop_width >= 2 * c.width && desktop_height >= 2 * c.height)
            expected = std::min(desktop_width / c.width, desktop_height / c.height);
        ASSERT_TRUE(platform_window_create(c.width, c.height, false, "Zanto"));
        EXPECT_EQ(platform_window_scale(), expected) << c.width << "x" << c.height;
        int x = 0, y = 0;
        platform_window_position(&x, &y);
        EXPECT_EQ(x, (desktop_width - c.width * expected) / 2);
        EXPECT_EQ(y, (desktop_height - c.height * expected) / 2);
        platform_shutdown();
        ASSERT_TRUE(platform_init());
    }
}

TEST_F(PlatformVideo, EnvironmentOverridesTheScale)
{
    setenv("ZANTO_SCALE", "3", 1);
    ASSERT_TRUE(platform_window_create(200, 100, false, "Zanto"));
    EXPECT_EQ(platform_window_scale(), 3);
    platform_window_set_screen_size(100, 50);
    EXPECT_EQ(platform_window_scale(), 3);
    setenv("ZANTO_SCALE", "nonsense", 1);
    platform_window_set_screen_size(800, 600);
    EXPECT_EQ(platform_window_scale(), 1);
}

TEST_F(PlatformVideo, NewScreenSizeRecentresTheWindow)
{
    ASSERT_TRUE(platform_window_create(800, 600, false, "Zanto"));
    platform_window_move(5, 7);
    int x = 0, y = 0;
    platform_window_position(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
    platform_window_set_screen_size(640, 480);
    platform_window_position(&x, &y);
    int s = platform_window_scale();
    EXPECT_EQ(x, (desktop_width - 640 * s) / 2);
    EXPECT_EQ(y, (desktop_height - 480 * s) / 2);
}

TEST_F(PlatformVideo, FullScreenPresentsAndCanBeLeft)
{
    ASSERT_TRUE(platform_window_create(320, 200, true, "Zanto"));
    EXPECT_TRUE(platform_window_fullscreen());
    EXPECT_EQ(platform_window_scale(), 1);
    std::vector<uint32_t> frame(320 * 200, 0x00FF00);
    EXPECT_TRUE(platform_present(frame.data(), 320, 200));
    platform_window_leave_fullscreen();
    EXPECT_FALSE(platform_window_fullscreen());
    EXPECT_TRUE(platform_present(frame.data(), 320, 200));
}

TEST_F(PlatformVideo, PresentNeedsAWindowAndAFrame)
{
    std::vector<uint32_t> frame(16 * 16, 0x123456);
    EXPECT_FALSE(platform_present(frame.data(), 16, 16));
    ASSERT_TRUE(platform_window_create(16, 16, false, "Zanto"));
    EXPECT_FALSE(platform_present(nullptr, 16, 16));
    EXPECT_FALSE(platform_present(frame.data(), 0, 16));
    EXPECT_TRUE(platform_present(frame.data(), 16, 16));
    platform_window_show(false);
    platform_window_show(true);
    EXPECT_TRUE(platform_present(frame.data(), 16, 16));
}

TEST_F(PlatformVideo, HeadlessBoxesGoToStandardError)
{
    testing::internal::CaptureStderr();
    platform_message_box("Error", "Can't play music!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "box: Error: Can't play music!\n");
    platform_boxes_to_stderr = true;
    testing::internal::CaptureStderr();
    platform_message_box("Caption", "Text");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "box: Caption: Text\n");
    platform_boxes_to_stderr = false;
}

// Reads the renderer's whole output as 0x00RRGGBB.
std::vector<uint32_t> read_output(int* width, int* height)
{
    SDL_Renderer* renderer = platform_sdl_renderer();
    SDL_GetRendererOutputSize(renderer, width, height);
    std::vector<uint32_t> pixels(static_cast<size_t>(*width) * *height);
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_XRGB8888, pixels.data(), *width * 4);
    for (uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

TEST_F(PlatformVideo, WindowedFrameIsScaledNearestNeighbour)
{
    setenv("ZANTO_SCALE", "2", 1);
    ASSERT_TRUE(platform_window_create(4, 3, false, "Zanto"));
    std::vector<uint32_t> frame(12);
    for (int i = 0; i < 12; ++i)
        frame[i] = 0x101010u * static_cast<uint32_t>(i + 1);
    ASSERT_TRUE(platform_present(frame.data(), 4, 3));
    platform_draw_frame();  // the same picture again, not yet presented
    int w = 0, h = 0;
    std::vector<uint32_t> out = read_output(&w, &h);
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(out[static_cast<size_t>(y) * 8 + x], frame[static_cast<size_t>(y / 2) * 4 + x / 2]) << x << "," << y;
    // Window positions map back to screen pixels.
    int sx = 0, sy = 0;
    platform_window_to_screen(7, 5, &sx, &sy);
    EXPECT_EQ(sx, 3);
    EXPECT_EQ(sy, 2);
    platform_window_to_screen(-1, 0, &sx, &sy);
    EXPECT_EQ(sx, -1);  // a captured drag left of the window stays left of it
}

TEST_F(PlatformVideo, FullScreenFrameIsFittedAndCentredWithBlackBars)
{
    ASSERT_TRUE(platform_window_create(320, 200, true, "Zanto"));
    std::vector<uint32_t> frame(320 * 200, 0x00FF00);
    ASSERT_TRUE(platform_present(frame.data(), 320, 200));
    platform_draw_frame();
    int w = 0, h = 0;
    std::vector<uint32_t> out = read_output(&w, &h);
    SDL_Rect rect = platform_frame_rect();
    // The largest scale that keeps the shape.
    double s = std::min(static_cast<double>(w) / 320, static_cast<double>(h) / 200);
    EXPECT_EQ(rect.w, static_cast<int>(320 * s));
    EXPECT_EQ(rect.h, static_cast<int>(200 * s));
    EXPECT_EQ(rect.x, (w - rect.w) / 2);
    EXPECT_EQ(rect.y, (h - rect.h) / 2);
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7) {
            bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
            ASSERT_EQ(out[static_cast<size_t>(y) * w + x], inside ? 0x00FF00u : 0u) << x << "," << y;
        }
    // The middle of the desktop is the middle of the screen.
    int sx = 0, sy = 0;
    platform_window_to_screen(rect.x + rect.w / 2, rect.y + rect.h / 2, &sx, &sy);
    EXPECT_EQ(sx, 160);
    EXPECT_EQ(sy, 100);
    platform_window_to_screen(rect.x, rect.y, &sx, &sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
}

// Full screen at a size that is no whole multiple of the frame (320 x 200 on
// the dummy driver's 1024 x 768 desktop: 3.2 times): whole pixels first, so
// the middle of every source column is its pure colour, and only the
// remainder blends, at the columns' edges. At an exact multiple (256 x 192:
// 4 times) nothing is blended: every output pixel is a source pixel.
TEST_F(PlatformVideo, FullScreenScalesByWholePixelsThenFiltersTheRest)
{
    struct Case {
        int width, height;
        bool blended;
    } cases[] = {{320, 200, true}, {256, 192, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ASSERT_TRUE(platform_window_create(c.width, c.height, true, "Zanto"));
        // Columns alternately white and black, one pixel wide.
        std::vector<uint32_t> frame(static_cast<size_t>(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                frame[static_cast<size_t>(y) * c.width + x] = x % 2 ? 0x000000u : 0xFFFFFFu;
        ASSERT_TRUE(platform_present(frame.data(), c.width, c.height));
        platform_draw_frame();
        int w = 0, h = 0;
        std::vector<uint32_t> out = read_output(&w, &h);
        SDL_Rect rect = platform_frame_rect();
        const size_t row = static_cast<size_t>(rect.y + rect.h / 2) * w;
        int blended = 0;
        for (int x = rect.x; x < rect.x + rect.w; ++x) {
            uint32_t p = out[row + x];
            if (p != 0xFFFFFFu && p != 0u)
                ++blended;
        }
        EXPECT_EQ(blended > 0, c.blended) << blended;
        for (int column = 0; column < c.width; ++column) {
            // The middle of the column's span on the output.
            int x = rect.x + static_cast<int>((column + 0.5) * rect.w / c.width);
            ASSERT_EQ(out[row + x], column % 2 ? 0u : 0xFFFFFFu) << "column " << column << " at " << x;
            // Even strokes: each column keeps at least its whole-factor width
            // less the blended edge, never the single pure pixel that
            // linear filtering alone would leave of a 3.2-pixel column.
            int pure = 0;
            for (int px = rect.x + column * rect.w / c.width; px < rect.x + (column + 1) * rect.w / c.width; ++px)
                pure += out[row + px] == (column % 2 ? 0u : 0xFFFFFFu);
            ASSERT_GE(pure, 2) << "column " << column;
        }
        if (!c.blended) {
            const int factor = rect.w / c.width;
            for (int x = rect.x; x < rect.x + rect.w; ++x)
                ASSERT_EQ(out[row + x], ((x - rect.x) / factor) % 2 ? 0u : 0xFFFFFFu) << x;
        }
        platform_shutdown();
        ASSERT_TRUE(platform_init());
    }
}

// A later screen follows the fullscreen argument both ways: full screen is
// the desktop at its own resolution with the frame fitted and centred, a
// window is the screen's size (times the scale) centred on the desktop. Only
// the value 1 means full screen, as the setting reads.
TEST_F(PlatformVideo, LaterScreenEntersAndLeavesFullScreen)
{
    SDL_DisplayMode desktop_before;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop_before), 0);
    display_reset();
    ASSERT_TRUE(platform_window_create(320, 200, false, "Zanto"));
    display_init(320, 200, 0);
    ASSERT_FALSE(platform_window_fullscreen());

    struct Step {
        int width, height, fullscreen;
        bool hidden;  // the screen loading builds a new screen in a hidden window
        bool full;
    } steps[] = {
        {320, 200, 1, true, true},   {400, 300, 0, true, false}, {320, 200, 1, false, true},
        {160, 100, 1, false, true},  {320, 200, 2, true, false}, {320, 200, 0, false, false},
        {256, 200, 1, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.width << "x" << step.height << " fullscreen " << step.fullscreen);
        if (step.hidden)
            platform_window_show(false);
        display_set_mode(step.width, step.height, step.fullscreen);
        if (step.hidden)
            platform_window_show(true);
        ASSERT_EQ(platform_window_fullscreen(), step.full);
        EXPECT_EQ(display.width, step.width);
        EXPECT_EQ(display.frame_buffer.width, step.width);

        // Never a change of the video mode.
        SDL_DisplayMode current;
        ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &current), 0);
        EXPECT_EQ(current.w, desktop_before.w);
        EXPECT_EQ(current.h, desktop_before.h);

        int out_width = 0, out_height = 0;
        ASSERT_EQ(SDL_GetRendererOutputSize(platform_sdl_renderer(), &out_width, &out_height), 0);
        int x = 0, y = 0;
        platform_window_position(&x, &y);
        if (step.full) {
            EXPECT_EQ(platform_window_scale(), 1);
            EXPECT_EQ(out_width, desktop_width);
            EXPECT_EQ(out_height, desktop_height);
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 0);
        } else {
            int s = platform_window_scale();
            EXPECT_EQ(out_width, step.width * s);
            EXPECT_EQ(out_height, step.height * s);
            EXPECT_EQ(x, (desktop_width - step.width * s) / 2);
            EXPECT_EQ(y, (desktop_height - step.height * s) / 2);
        }

        // The presented frame lands where the frame rectangle says, fitted
        // and centred in full screen, with black around it.
        std::fill(display.frame_buffer.pixels.begin(), display.frame_buffer.pixels.end(), 0x3366CCu);
        ASSERT_EQ(display_present(), 1);
        platform_draw_frame();
        int w = 0, h = 0;
        std::vector<uint32_t> out = read_output(&w, &h);
        SDL_Rect rect = platform_frame_rect();
        if (step.full) {
            double s = std::min(static_cast<double>(w) / step.width, static_cast<double>(h) / step.height);
            EXPECT_EQ(rect.w, static_cast<int>(step.width * s));
            EXPECT_EQ(rect.h, static_cast<int>(step.height * s));
            EXPECT_EQ(rect.x, (w - rect.w) / 2);
            EXPECT_EQ(rect.y, (h - rect.h) / 2);
        } else {
            EXPECT_EQ(rect.x, 0);
            EXPECT_EQ(rect.y, 0);
            EXPECT_EQ(rect.w, w);
            EXPECT_EQ(rect.h, h);
        }
        for (int py = 0; py < h; py += 5)
            for (int px = 0; px < w; px += 5) {
                bool inside = px >= rect.x && px < rect.x + rect.w && py >= rect.y && py < rect.y + rect.h;
                ASSERT_EQ(out[static_cast<size_t>(py) * w + px], inside ? 0x3366CCu : 0u) << px << "," << py;
            }
    }
    display_reset();
}

}  // namespace

// The pixel pass of the cover dissolve on small pictures made in code.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/input.h"

namespace {

Image make_plasma(int width, int height, uint32_t (*blue)(int x, int y)) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            // Red and green are set to show that only the low byte counts.
            image.pixels.push_back(0xFF8000u | blue(x, y));
    return image;
}

std::vector<uint32_t> filled(int count, uint32_t first) {
    std::vector<uint32_t> v(count);
    for (int i = 0; i < count; i++) v[i] = first + (uint32_t)i;
    return v;
}

// Blue levels 0, 1, ..., 255 and again, across a 16 x 20 picture.
uint32_t ramp(int x, int y) { return (uint32_t)((y * 16 + x) & 0xFF); }

struct ThresholdCase {
    int threshold;
    int reached;  // pixels of the 16 x 20 ramp whose blue is below it
};

class DissolveThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(DissolveThreshold, BackgroundComesInWhereBlueIsBelowThreshold) {
    const int w = 16, h = 20;
    Image plasma = make_plasma(w, h, ramp);
    std::vector<uint32_t> frame = filled(w * h, 0x10000);
    std::vector<uint32_t> background = filled(w * h, 0x200000);
    std::vector<uint32_t> before = frame;
    cover_dissolve_in(frame.data(), w, h, background.data(), w, h, plasma, GetParam().threshold);
    int reached = 0;
    for (int i = 0; i < w * h; i++) {
        bool below = (int)(plasma.pixels[i] & 0xFF) < GetParam().threshold;
        EXPECT_EQ(frame[i], below ? background[i] : before[i]) << "pixel " << i;
        reached += below;
    }
    EXPECT_EQ(reached, GetParam().reached);
}

TEST_P(DissolveThreshold, BlackComesInWhereBlueIsBelowThreshold) {
    const int w = 16, h = 20;
    Image plasma = make_plasma(w, h, ramp);
    std::vector<uint32_t> frame = filled(w * h, 0x10000);
    std::vector<uint32_t> before = frame;
    cover_dissolve_out(frame.data(), w, h, plasma, GetParam().threshold);
    for (int i = 0; i < w * h; i++) {
        bool below = (int)(plasma.pixels[i] & 0xFF) < GetParam().threshold;
        EXPECT_EQ(frame[i], below ? 0u : before[i]) << "pixel " << i;
    }
}

// 320 pixels: levels 0..255 once, then 0..63 a second time.
INSTANTIATE_TEST_SUITE_P(Thresholds, DissolveThreshold,
                         ::testing::Values(ThresholdCase{0, 0}, ThresholdCase{1, 2},
                                           ThresholdCase{4, 8}, ThresholdCase{64, 128},
                                           ThresholdCase{65, 129}, ThresholdCase{128, 192},
                                           ThresholdCase{252, 316}, ThresholdCase{256, 320},
                                           ThresholdCase{260, 320}, ThresholdCase{-4, 0}));

// Pictures of different sizes: only the area all three share is touched,
// each picture read with its own row length. AddressSanitizer would catch a
// read or write outside any of them.
struct SizeCase {
    int frame_w, frame_h, back_w, back_h, plasma_w, plasma_h;
};

class DissolveSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DissolveSizes, TouchesOnlyTheCommonArea) {
    const SizeCase c = GetParam();
    Image plasma = make_plasma(c.plasma_w, c.plasma_h, [](int, int) { return 0u; });  // reached at once
    std::vector<uint32_t> frame = filled(c.frame_w * c.frame_h, 0x10000);
    std::vector<uint32_t> background = filled(c.back_w * c.back_h, 0x300000);
    std::vector<uint32_t> before = frame;
    cover_dissolve_in(frame.data(), c.frame_w, c.frame_h, background.data(), c.back_w, c.back_h, plasma, 4);
    int common_w = std::min({c.frame_w, c.back_w, c.plasma_w});
    int common_h = std::min({c.frame_h, c.back_h, c.plasma_h});
    for (int y = 0; y < c.frame_h; y++)
        for (int x = 0; x < c.frame_w; x++) {
            uint32_t expected = (x < common_w && y < common_h) ? background[y * c.back_w + x]
                                                               : before[y * c.frame_w + x];
            ASSERT_EQ(frame[y * c.frame_w + x], expected) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DissolveSizes,
                         ::testing::Values(SizeCase{8, 6, 8, 6, 8, 6},    // all alike
                                           SizeCase{8, 6, 5, 6, 8, 6},    // narrow background
                                           SizeCase{8, 6, 8, 3, 8, 6},    // short background
                                           SizeCase{8, 6, 8, 6, 3, 4},    // small plasma
                                           SizeCase{5, 4, 9, 7, 11, 2},   // small frame
                                           SizeCase{8, 6, 0, 0, 8, 6},    // empty background
                                           SizeCase{8, 6, 8, 6, 0, 0}));  // empty plasma

TEST(Dissolve, PlasmaWithTooFewPixelsIsNotRead) {
    Image plasma;
    plasma.width = 4;
    plasma.height = 4;
    plasma.pixels.assign(3, 0);  // claims 16 pixels, holds 3
    std::vector<uint32_t> frame(16, 7), background(16, 9);
    cover_dissolve_in(frame.data(), 4, 4, background.data(), 4, 4, plasma, 256);
    EXPECT_EQ(frame, std::vector<uint32_t>(16, 7));
}

}  // namespace

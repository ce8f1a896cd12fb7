// Picture loading: the JPEG name test, the BMP reader's layout, padding and
// refusals, and JPEG decoding through the VFile data source.
#include <climits>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "display_fixtures.h"
#include "vdisk/vfile.h"

namespace {

TEST(PictureName, OnlyLowerCaseJpgAfterTheFirstDotIsJpeg)
{
    struct Case {
        const char* name;
        bool jpeg;
    } cases[] = {
        {"plazma.jpg", true}, {".jpg", true},         {"PLAZMA.JPG", false}, {"a.Jpg", false},
        {"a.jpeg", false},    {"my.pic.jpg", false},  {"a.jpg.bmp", false},  {"nodot", false},
        {"a.jpg ", false},    {"dir/a.jpg", true},    {"a.", false},         {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture_is_jpeg_name(c.name), c.jpeg) << c.name;
}

std::unique_ptr<Image> load_bytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    write_file(name, bytes);
    return picture_load(name.c_str());
}

TEST(Bmp, TwoByTwoWithPaddingReadsBottomRowFirst)
{
    std::vector<uint8_t> b = bmp_header(2, 2, 16);
    // bottom row: (1,2,3) (4,5,6), two padding bytes, then the top row
    const uint8_t rows[] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    b.insert(b.end(), rows, rows + sizeof rows);
    auto image = load_bytes("pad2x2.bmp", b);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    // blue, green, red in the file; 0x00RRGGBB in the picture, top row first
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0x090807, 0x0C0B0A, 0x030201, 0x060504}));
}

TEST(Bmp, RowsWithoutPaddingIgnoreTheDataSizeField)
{
    // 4 pixels a row = 12 bytes: never padded, whatever the field says.
    std::vector<uint32_t> pixels{0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718};
    for (int32_t field : {0, 24, 12345, -7}) {
        std::vector<uint8_t> b = bmp_bytes(4, 2, pixels);
        std::vector<uint8_t> h = bmp_header(4, 2, field);
        std::copy(h.begin(), h.end(), b.begin());
        auto image = load_bytes("nopad.bmp", b);
        ASSERT_TRUE(image) << field;
        EXPECT_EQ(image->pixels, pixels) << field;
    }
}

TEST(Bmp, PaddedRowsWithADataSizeOfZeroAreSheared)
{
    // 1 pixel a row, 3 rows; each row padded with one byte in the file.
    std::vector<uint8_t> b = bmp_header(1, 3, 0);
    const uint8_t rows[] = {0x11, 0x12, 0x13, 0xA0, 0x21, 0x22, 0x23, 0xA1, 0x31, 0x32, 0x33, 0xA2};
    b.insert(b.end(), rows, rows + sizeof rows);
    auto image = load_bytes("shear.bmp", b);
    ASSERT_TRUE(image);
    // No padding is skipped: the file is read as packed 3-byte pixels.
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0x31A123, 0x2221A0, 0x131211}));
}

TEST(Bmp, PaddingComesFromTheDataSizeDividedByTheHeight)
{
    // A field of 2 rows x 8 bytes on a 1-pixel picture gives 5 bytes of padding.
    std::vector<uint8_t> b = bmp_header(1, 2, 16);
    const uint8_t rows[] = {1, 2, 3, 9, 9, 9, 9, 9, 4, 5, 6, 9, 9, 9, 9, 9};
    b.insert(b.end(), rows, rows + sizeof rows);
    auto image = load_bytes("pad5.bmp", b);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0x060504, 0x030201}));
}

TEST(Bmp, NegativeHeightIsTopDown)
{
    std::vector<uint8_t> b = bmp_header(1, -2, 8);
    const uint8_t rows[] = {1, 2, 3, 0, 4, 5, 6, 0};
    b.insert(b.end(), rows, rows + sizeof rows);
    auto image = load_bytes("topdown.bmp", b);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0x030201, 0x060504}));
}

TEST(Bmp, AFileThatEndsEarlyReadsZeros)
{
    std::vector<uint8_t> b = bmp_header(2, 2, 16);
    const uint8_t rows[] = {1, 2, 3, 4};  // one pixel and a byte
    b.insert(b.end(), rows, rows + sizeof rows);
    auto image = load_bytes("short.bmp", b);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0, 0, 0x030201, 0x000004}));
}

TEST(Bmp, RefusedHeadersGiveNone)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"signature", bmp_header(1, 1, 4, 54, 24, 0, "MB")},
        {"offset 56", bmp_header(1, 1, 4, 56)},
        {"offset 0", bmp_header(1, 1, 4, 0)},
        {"width 0", bmp_header(0, 1, 4)},
        {"negative width", bmp_header(-3, 1, 4)},
        {"height 0", bmp_header(1, 0, 4)},
        {"8 bits", bmp_header(1, 1, 4, 54, 8)},
        {"16 bits", bmp_header(1, 1, 4, 54, 16)},
        {"compressed", bmp_header(1, 1, 4, 54, 24, 1)},
        {"32 bits, compressed", bmp_header(1, 1, 4, 54, 32, 1)},
        {"32 bits, data inside the headers", bmp_header(1, 1, 4, 50, 32)},
        {"32 bits, masks all zero", bmp_header(1, 1, 4, 66, 32, 3)},
        {"over 4096 x 4096", bmp_header(4097, 4096, 0)},
        {"a long strip over the limit", bmp_header(1, 4096 * 4096 + 1, 0)},
        {"16384 x 16384", bmp_header(16384, 16384, 0)},
        {"huge both ways", bmp_header(INT_MAX, INT_MAX, 0)},
        {"most negative height", bmp_header(70000, INT_MIN, 0)},
        {"empty file", {}},
        {"signature only", {'B', 'M'}},
    };
    for (const Case& c : cases) {
        auto image = load_bytes("refused.bmp", c.bytes);
        EXPECT_FALSE(image) << c.what;
    }
}

// 32-bit pictures, as programs write pictures with an alpha channel: four
// bytes a pixel, rows where the offset says, colours through the masks when
// there are masks; alpha is ignored.
TEST(Bmp, ThirtyTwoBitPicturesShowTheirRealColours)
{
    auto le = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    struct Case {
        const char* what;
        uint32_t offset, compression;
        std::vector<uint32_t> masks;  // red, green, blue after the information header
        std::vector<uint8_t> pixel;   // the two pixels' bytes in the file
    } cases[] = {
        {"plain blue-green-red-alpha", 54, 0, {}, {0x30, 0x20, 0x10, 0x80, 0x03, 0x02, 0x01, 0xFF}},
        {"after a long header", 138, 0, {}, {0x30, 0x20, 0x10, 0x00, 0x03, 0x02, 0x01, 0x00}},
        {"masks in the usual places", 66, 3, {0x00FF0000, 0x0000FF00, 0x000000FF},
         {0x30, 0x20, 0x10, 0x7F, 0x03, 0x02, 0x01, 0x7F}},
        {"masks with red in the low byte", 66, 3, {0x000000FF, 0x0000FF00, 0x00FF0000},
         {0x10, 0x20, 0x30, 0x00, 0x01, 0x02, 0x03, 0x00}},
        {"masks with alpha first", 66, 3, {0x0000FF00, 0x00FF0000, 0xFF000000},
         {0xEE, 0x10, 0x20, 0x30, 0xEE, 0x01, 0x02, 0x03}},
    };
    for (const Case& c : cases) {
        // Two pixels, one row above the other (bottom row first in the file).
        std::vector<uint8_t> b = bmp_header(1, 2, 8, c.offset, 32, c.compression);
        b.resize(c.offset, 0);
        for (size_t i = 0; i < c.masks.size(); ++i)
            le(b, 54 + 4 * i, c.masks[i]);
        b.insert(b.end(), c.pixel.begin(), c.pixel.end());
        auto image = load_bytes("p32.bmp", b);
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0x010203, 0x102030})) << c.what;
    }
}

TEST(Bmp, PicturesOverTheLimitAreRefusedBeforeAnyMemoryAndSaySo)
{
    // The header alone claims 16384 x 16384: a gigabyte, were it believed.
    write_file("bomb.bmp", bmp_header(16384, 16384, 0));
    std::string why;
    EXPECT_FALSE(picture_load("bomb.bmp", PICTURE_MAX_PIXELS, &why));
    EXPECT_NE(why.find("16384 x 16384"), std::string::npos) << why;
    // A caller's smaller limit (what is left of a budget) holds as well.
    write_file("small.bmp", bmp_header(10, 10, 0));
    why.clear();
    EXPECT_FALSE(picture_load("small.bmp", 99, &why));
    EXPECT_NE(why.find("budget"), std::string::npos) << why;
    EXPECT_TRUE(picture_load("small.bmp", 100, &why));
    // A limit above the largest picture does not raise it.
    EXPECT_FALSE(picture_load("bomb.bmp", int64_t{1} << 40));
}

TEST(Bmp, TheLargestAcceptedSizeIsRead)
{
    // 16384 x 1 is within the limit and needs no pixel data to be present.
    auto image = load_bytes("wide.bmp", bmp_header(16384, 1, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels.size(), 16384u);
}

TEST(Bmp, MissingFileGivesNone)
{
    EXPECT_FALSE(picture_load("no-such-picture.bmp"));
    EXPECT_FALSE(picture_load("no-such-picture.jpg"));
}

TEST(Bmp, AJpegUnderAnUpperCaseNameIsReadAsBmpAndRefused)
{
    std::vector<uint8_t> grey(64, 0x80);
    write_file("CAPS.JPG", jpeg_bytes(8, 8, 1, grey));
    EXPECT_FALSE(picture_load("CAPS.JPG"));
}

class Jpeg : public DisplayTest {};

// Flat 8 x 8 blocks survive quality 100 exactly.
std::vector<uint8_t> block_greys(int width, int height)
{
    std::vector<uint8_t> g(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            g[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(0x20 + 0x30 * ((x / 8 + y / 8) % 5));
    return g;
}

TEST_F(Jpeg, GreyscaleBecomesRgbGrey)
{
    std::vector<uint8_t> grey = block_greys(16, 16);
    write_file("grey.jpg", jpeg_bytes(16, 16, 1, grey));
    auto image = picture_load("grey.jpg");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 16);
    ASSERT_EQ(image->height, 16);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(image->pixels[i], 0x010101u * grey[i]) << i;
}

TEST_F(Jpeg, ColourPictureDecodesToRgb)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8 * 8; ++i)
        rgb.insert(rgb.end(), {0xFF, 0x00, 0x00});
    write_file("red.jpg", jpeg_bytes(8, 8, 3, rgb));
    auto image = picture_load_jpeg("red.jpg");
    ASSERT_TRUE(image);
    for (uint32_t p : image->pixels) {
        EXPECT_GE(static_cast<int>(p >> 16), 0xF8);
        EXPECT_LE(static_cast<int>((p >> 8) & 0xFF), 0x06);
        EXPECT_LE(static_cast<int>(p & 0xFF), 0x06);
        EXPECT_EQ(p >> 24, 0u);
    }
}

TEST_F(Jpeg, CmykIsRefused)
{
    std::vector<uint8_t> cmyk(8 * 8 * 4, 0x40);
    write_file("cmyk.jpg", jpeg_bytes(8, 8, 4, cmyk));
    EXPECT_FALSE(picture_load("cmyk.jpg"));
}

TEST_F(Jpeg, ALongMarkerIsSkippedAcrossInputBuffers)
{
    std::vector<uint8_t> grey = block_greys(16, 8);
    write_file("comment.jpg", jpeg_bytes(16, 8, 1, grey, 10000));
    auto image = picture_load("comment.jpg");
    ASSERT_TRUE(image);
    for (int i = 0; i < 16 * 8; ++i)
        ASSERT_EQ(image->pixels[i], 0x010101u * grey[i]) << i;
}

TEST_F(Jpeg, EmptyFileEndsWithTheLibraryMessage)
{
    write_file("empty.jpg", {});
    EXPECT_EQ(fatal_message_of([] { picture_load("empty.jpg"); }),
              "Error while loading JPEG - [empty.jpg] [Empty input file]");
}

TEST_F(Jpeg, NotAJpegEndsWithTheLibraryMessage)
{
    write_file("bmp.jpg", bmp_header(1, 1, 4));
    EXPECT_EQ(fatal_message_of([] { picture_load("bmp.jpg"); }),
              "Error while loading JPEG - [bmp.jpg] [Not a JPEG file: starts with 0x42 0x4d]");
}

TEST_F(Jpeg, TruncatedFileDecodesWithOneWarning)
{
    // A noisy picture: its scan data far outweighs the headers, so the cut
    // falls inside the scan. The first rows are flat blocks, decoded exactly.
    std::vector<uint8_t> grey(64 * 64, 0x90);
    for (size_t i = 16 * 64; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    std::vector<uint8_t> bytes = jpeg_bytes(64, 64, 1, grey);
    bytes.resize(bytes.size() * 2 / 3);
    write_file("cut.jpg", bytes);
    testing::internal::CaptureStderr();
    auto image = picture_load("cut.jpg");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->pixels[0], 0x909090u);
    EXPECT_EQ(err, "Premature end of JPEG file\n");
}

// Writes `width` and `height` into the frame header of a baseline JPEG.
void set_jpeg_size(std::vector<uint8_t>& bytes, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
            return;
        }
    FAIL() << "no frame header";
}

TEST_F(Jpeg, PictureOverTheSizeLimitIsRefusedBeforeDecoding)
{
    // A header may claim up to 65500 x 65500 pixels whatever the data
    // holds; beyond 4096 x 4096 pixels the picture is refused, as a BMP is.
    struct Case {
        uint16_t width, height;
        bool accepted;
    } cases[] = {
        {16, 8, true},          {16384, 1, true},       {4097, 4096, false},
        {16384, 16384, false},  {16384, 16385, false},  {65500, 65500, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = jpeg_bytes(8, 8, 1, std::vector<uint8_t>(64, 0x40));
        set_jpeg_size(bytes, c.width, c.height);
        write_file("claims.jpg", bytes);
        testing::internal::CaptureStderr();  // the missing data only warns
        auto image = picture_load("claims.jpg");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(static_cast<bool>(image), c.accepted) << c.width << "x" << c.height;
        if (image) {
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->height, c.height);
        }
    }
}

TEST(JpegSource, ManagerIsMadeOnceAndEmptiedAtEveryCall)
{
    write_file("src.jpg", {1, 2, 3});
    VFile* file = vfile_open("src.jpg", "rb");
    ASSERT_NE(file, nullptr);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_vfile_src(&cinfo, file);
    jpeg_source_mgr* first = cinfo.src;
    ASSERT_NE(first, nullptr);
    // Fill once, then install again: same record, empty buffer.
    first->init_source(&cinfo);
    ASSERT_TRUE(first->fill_input_buffer(&cinfo));
    EXPECT_EQ(first->bytes_in_buffer, 3u);
    const JOCTET* buffer = first->next_input_byte;
    EXPECT_EQ(buffer[0], 1);
    jpeg_vfile_src(&cinfo, file);
    EXPECT_EQ(cinfo.src, first);
    EXPECT_EQ(cinfo.src->bytes_in_buffer, 0u);
    EXPECT_EQ(cinfo.src->next_input_byte, nullptr);
    // At the end of the file, after the start: a warning and an inserted
    // end-of-image marker.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(first->fill_input_buffer(&cinfo));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Premature end of JPEG file\n");
    ASSERT_EQ(first->bytes_in_buffer, 2u);
    EXPECT_EQ(first->next_input_byte[0], 0xFF);
    EXPECT_EQ(first->next_input_byte[1], 0xD9);
    jpeg_destroy_decompress(&cinfo);
    vfile_close(file);
}

TEST(JpegSource, SkipRefillsUntilTheCountIsInTheBuffer)
{
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    write_file("skip.jpg", bytes);
    VFile* file = vfile_open("skip.jpg", "rb");
    ASSERT_NE(file, nullptr);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_vfile_src(&cinfo, file);
    cinfo.src->init_source(&cinfo);
    cinfo.src->fill_input_buffer(&cinfo);
    cinfo.src->skip_input_data(&cinfo, 0);
    cinfo.src->skip_input_data(&cinfo, -5);
    EXPECT_EQ(cinfo.src->bytes_in_buffer, 4096u);
    cinfo.src->skip_input_data(&cinfo, 9000);  // into the third buffer
    EXPECT_EQ(cinfo.src->bytes_in_buffer, 10000u - 9000u);
    EXPECT_EQ(*cinfo.src->next_input_byte, static_cast<uint8_t>(9000 * 7));
    jpeg_destroy_decompress(&cinfo);
    vfile_close(file);
}

}  // namespace

// The kit shared by the tests, the benchmarks and the fuzz targets: picture
// files made in memory (BMP with whatever header a test needs the reader to
// meet, JPEG through libjpeg), and temporary folders that go with their
// owner. Pictures are the authors' tools' Canvas (0x00RRGGBB, top row first),
// so a fixture can hand the same picture to tools/imagekit's file writers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/imagekit.h"

namespace kit {

// A canvas whose pixel (x, y) is pixel(x, y).
Canvas canvas_of(int width, int height, const std::function<uint32_t(int, int)>& pixel);

// The header of a BMP. The defaults give the reader's ordinary picture:
// 24 bits, bottom row first, rows padded to four bytes, the data size field
// telling the padding, no resolution (tools/imagekit writes 72 dpi). Tests of the reader's refusals and
// quirks set the other fields; the pixels are written as 24-bit rows
// whatever `bits` says.
struct BmpHeader {
    const char* signature = "BM";
    bool file_size = true;  // false: the file size field left 0, as some writers leave it
    uint32_t offset = 54;   // where the pixel data starts
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::optional<uint32_t> data_size = std::nullopt;  // none: the size of the padded rows
};

// The 54 header bytes of a picture of width x height (a negative height
// stores the top row first).
std::string bmp_header(int32_t width, int32_t height, const BmpHeader& header = {});
// A whole BMP file: the header, then the rows bottom first, each padded to
// four bytes with zeros (with `bits` 32: four bytes a pixel, alpha 255).
std::string bmp_bytes(const Canvas& picture, const BmpHeader& header = {});

// A baseline JPEG made by libjpeg in memory from `samples`, rows top first,
// `components` a pixel (1 grey, 3 RGB, 4 CMYK). `comment_bytes` > 0 adds a
// comment marker of that length, so that the decoder has to skip it.
std::string jpeg_bytes(int width, int height, int components, const std::vector<uint8_t>& samples,
                       int quality = 100, int comment_bytes = 0);
// The RGB samples of a canvas, for jpeg_bytes.
std::vector<uint8_t> rgb_samples(const Canvas& picture);

// Writes `bytes` to `path`; false when the file cannot be written whole.
bool write_file(const std::string& path, const std::string& bytes);

// A fresh folder `prefix`-XXXXXX (mkdtemp) in `parent`, removed with all it
// holds when the object goes. The parent defaults to the working directory,
// which CTest sets to the test's own build folder; fixtures that want the
// system's temporary folder say so. The path is absolute, so it stays right
// after a change of working directory. A folder that cannot be made ends
// the program: no test can go on without it.
struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "scratch",
                     const std::filesystem::path& parent = std::filesystem::current_path());
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The path of `name` in the folder.
    std::string file(const std::string& name) const;
    // Writes `bytes` to `name` in the folder and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
};

}  // namespace kit

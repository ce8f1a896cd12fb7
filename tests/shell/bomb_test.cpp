// Hostile pictures end to end: magazines made in code whose pictures claim
// sizes of gigabytes in a few bytes, or whose screen names one picture a
// hundred thousand times. The real viewer runs each in script mode; each must
// be refused with its message while the process stays far below the memory
// the magazine asks for (its peak resident size, as the kernel counts it).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/kit/kit.h"
#include "tests/shell/fixture_files.h"
#include "tests/shell/test_util.h"

namespace {

const std::string ZANTO = std::string(ZANTO_BINARY_DIR) + "/zanto";
const std::string PACK = std::string(ZANTO_BINARY_DIR) + "/zanto-pack";
constexpr long PEAK_LIMIT_KIB = 512 * 1024;

// A JPEG of 8 x 8 pixels whose frame header claims 16384 x 16384.
std::string jpeg_claiming_16384() {
    std::string j = kit::jpeg_bytes(8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 0x40), 75);
    for (size_t i = 0; i + 8 < j.size(); ++i)
        if (uint8_t(j[i]) == 0xFF && uint8_t(j[i + 1]) == 0xC0) {
            j[i + 5] = j[i + 7] = char(0x40);
            j[i + 6] = j[i + 8] = 0;
            break;
        }
    return j;
}

struct Bomb {
    const char* what;
    std::function<void(const kit::TempDir&)> plant;  // changes the fixture's files
    const char* message;                             // a part of what the viewer says
};

void append(const kit::TempDir& d, const std::string& name, const std::string& text) {
    std::string s;
    read_file(d.file(name), &s);
    write_file(d.file(name), s + text);
}

const Bomb BOMBS[] = {
    {"a BMP header of 16384 x 16384 in one IMG",
     [](const kit::TempDir& d) {
         d.write("bomb.bmp", kit::bmp_header(16384, 16384));
         append(d, "index.hdp", "<IMG NAME=bomb.bmp>\n");
     },
     "bomb.bmp refused: a picture of 16384 x 16384 pixels"},
    {"eight of them",
     [](const kit::TempDir& d) {
         for (int i = 0; i < 8; ++i) {
             d.write("bomb" + std::to_string(i) + ".bmp", kit::bmp_header(16384, 16384));
             append(d, "index.hdp", "<IMG NAME=bomb" + std::to_string(i) + ".bmp>\n");
         }
     },
     "Error while loading bitmap - [bomb0.bmp]"},
    {"a JPEG whose frame header says 16384 x 16384",
     [](const kit::TempDir& d) {
         d.write("bomb.jpg", jpeg_claiming_16384());
         append(d, "index.hdp", "<IMG NAME=bomb.jpg>\n");
     },
     "Error while loading bitmap - [bomb.jpg]"},
    {"the BMP as the screen's background",
     [](const kit::TempDir& d) { d.write("main.bmp", kit::bmp_header(16384, 16384)); },
     "main.bmp refused"},
    {"100,000 buttons naming one bitmap",
     [](const kit::TempDir& d) {
         std::string buttons;
         for (int i = 0; i < 100000; ++i)
             buttons += "<BUTTON FILE=menu.bmp NAME=b" + std::to_string(i) + " X=0 Y=0 T=0 G=0>\n";
         append(d, "main.sdl", buttons);
     },
     "Can't add new sprite!"},
};

class PictureBomb : public ::testing::TestWithParam<Bomb> {};

TEST_P(PictureBomb, IsRefusedWithinBoundedMemory) {
    const Bomb& bomb = GetParam();
    kit::TempDir dir{"zanto-bomb", std::filesystem::temp_directory_path()};
    kit::TempDir files{"files", dir.path};
    write_fixture_files(files.path.c_str());
    bomb.plant(files);
    RunResult pack = run_program(PACK, {"create", dir.file("zanto.res"), files.path.string()}, dir.path.string());
    ASSERT_EQ(pack.status, 0) << pack.err;

    std::filesystem::create_directory(dir.file("config"));
    write_file(dir.file("config/settings.ini"),
               "[SOFTWARE\\Zanto]\npanel=main.sdl\ncover=cover.sdl\nsamplerate=nosound\nfullscreen=0\n");
    write_file(dir.file("script.txt"), "state\n");
    RunResult r = run_program(ZANTO, {"--script", dir.file("script.txt"), "nocover"}, dir.path.string(),
                              {"ZANTO_CONFIG_DIR=" + dir.file("config"), "SDL_VIDEODRIVER=dummy",
                               "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 1) << bomb.what << "\n" << r.err;
    EXPECT_NE(r.err.find(bomb.message), std::string::npos) << bomb.what << "\n" << r.err;
    EXPECT_LT(r.peak_kib, PEAK_LIMIT_KIB) << bomb.what;
    RecordProperty("peak_kib", std::to_string(r.peak_kib));
    std::printf("%s: peak %ld KiB\n", bomb.what, r.peak_kib);
}

INSTANTIATE_TEST_SUITE_P(Hostile, PictureBomb, ::testing::ValuesIn(BOMBS), [](const auto& info) {
    std::string n;
    for (const char* c = info.param.what; *c; c++) n += std::isalnum((unsigned char)*c) ? *c : '_';
    return n;
});

}  // namespace

// zanto-pack check on arbitrary pictures and an arbitrary document: the input
// becomes the BMP, the JPEG and the article of a small archive whose index
// uses them as pictures, as a font and as a link target with a section. The
// checker must report, never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pack_check.h"
#include "vdisk/archive_write.h"
#include "vdisk/vdisk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ArchiveMember> members = {
        {"index.hdp", "<COLOR TEXT=#FFFFFF><IMG NAME=p.bmp> <IMG NAME=q.jpg ALIGN=left I=1>\n"
                      "<FONT NAME=p.bmp>words <LINK NAME=x.zml#s>link</LINK><DOTS>z</DOTS>\n"},
        {"panel.sdl", "<BITMAP NAME=tlo0 FILE=q.jpg><EMPTY NAME=viewport X=0 Y=0 W=64 H=48>\n"
                      "<EMPTY NAME=title X=0 Y=0 W=64 H=8><BUTTON NAME=b FILE=p.bmp><STARTDOC FILE=index.hdp>\n"},
        {"x.zml", bytes},
        {"p.bmp", bytes},
        {"q.jpg", bytes},
    };
    std::string image = archive_image(members);
    if (image.empty()) return 0;
    static const std::string path = "/tmp/zanto-fuzz-check-" + std::to_string(getpid()) + ".res";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    if (vdisk_mount(path.c_str())) {
        volatile size_t lines = 0;
        for (const CheckProblem& p : check_magazine()) lines += format_problem(p).size();
        vdisk_unmount();
    }
    return 0;
}

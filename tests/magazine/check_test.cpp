// zanto-pack check: a small magazine made in code passes; each kind of
// problem, planted in it one at a time, is reported as an error with its
// member; and the demo magazine of the build passes without errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/kit.h"
#include "tools/pack_check.h"
#include "vdisk/archive_write.h"
#include "vdisk/vdisk.h"

namespace fs = std::filesystem;

namespace {

using Pixels = std::vector<uint32_t>;

// A BMP as the viewer reads it; `size_field` overrides the pixel-data size.
std::string bmp(int w, int h, const Pixels& px, int bits = 24, long size_field = -1) {
    // Starts from the header the kit builds for these pixels and changes only the bit depth.
    // `size_field` -1 leaves the kit's data size as it is. Any value of 0 or more is written raw,
    // so 0 yields the sheared BMP of the PLANTED table.
    kit::BmpHeader header;
    header.bits = uint16_t(bits);
    if (size_field >= 0) header.data_size = uint32_t(size_field);
    return kit::bmp_bytes(Canvas{w, h, px}, header);
}
// Every pixel gets the one colour at the default 24 bits. The pixel count is worked out in size_t,
// so w * h is not an int product.
std::string solid_bmp(int w, int h, uint32_t colour) { return bmp(w, h, Pixels(size_t(w) * h, colour)); }

// A blue ramp at libjpeg's default quality.
std::string jpeg(int w, int h) {
    // Each sample is (x + y) & 255, so the ramp wraps every 256 steps. The picture is then packed
    // with three components at quality 75.
    Canvas c = kit::canvas_of(w, h, [](int x, int y) { return uint32_t((x + y) & 255); });
    return kit::jpeg_bytes(w, h, 3, kit::rgb_samples(c), 75);
}

// A proportional font of 106 glyphs, each two columns of white and a gap.
std::string font_bmp(int glyph_width = 2) {
    // Each glyph is `glyph_width` white columns followed by one black column, on rows 1 to 6 of 8,
    // leaving rows 0 and 7 black. With the default of 2 the sheet is 106 * 3 = 318 pixels wide.
    // For big.bmp (4) it is 106 * 5 = 530, so one big glyph with its gap is 5 pixels.
    int w = 106 * (glyph_width + 1), h = 8;
    Pixels px(size_t(w) * h, 0);
    for (int g = 0; g < 106; g++)
        for (int k = 0; k < glyph_width; k++)
            for (int y = 1; y < 7; y++) px[size_t(y) * w + g * (glyph_width + 1) + k] = 0xFFFFFF;
    return bmp(w, h, px);
}

const char* const SCREEN =
    "<BITMAP NAME=tlo0 FILE=tlo.jpg X=0 Y=0>\n"
    "<EMPTY NAME=title X=10 Y=10 W=200 H=12>\n"
    "<EMPTY NAME=viewport X=10 Y=40 W=300 H=200>\n"
    "<BUTTON NAME=exit FILE=exit.bmp X=400 Y=10>\n"
    "<STARTDOC FILE=%s>\n";

// snprintf cuts anything past 511 characters; every start name passed here is short.
std::string screen(const char* start) {
    char buf[512];
    std::snprintf(buf, sizeof buf, SCREEN, start);
    return buf;
}
std::string doc(const std::string& title, const std::string& body) {
    return "<TITLE NAME=\"" + title + "\">\n<COLOR TEXT=#D0D0D0 LINK=#F0C040>\n" + body + "\n";
}

// A complete little magazine that passes the check without errors.
std::map<std::string, std::string> good_magazine() {
    // Each PLANTED and PLACED case starts from a fresh copy of this map and changes one member, so
    // every member here must be free of errors on its own. The map keeps names sorted, so
    // write_archive packs them in that order.
    std::map<std::string, std::string> m;
    m["setup.sdl"] = screen("setup.zml");
    m["panel.sdl"] = screen("index.hdp");
    m["setup.zml"] = doc("Settings", "<LINK NAME=reg://panel#panel.sdl>panel</LINK> <LINK NAME=zanto.exe>read</LINK>");
    m["setupdef.zml"] = "<IMMLINK NAME=reg://panel#panel.sdl NAME=reg://fullscreen#0>\n";
    // article.zml#two resolves because article.zml defines SECTION #two. song.xm is packed, so the
    // music link finds its module.
    m["index.hdp"] = doc("Contents",
                         "<LINK NAME=article.zml>Article</LINK><DOTS>me</DOTS>\n"
                         "<LINK NAME=article.zml#two>Part two</LINK><DOTS>me</DOTS>\n"
                         "<LINK NAME=song.xm>music</LINK> <LINK NAME=http://example.org/>web</LINK>");
    // SECTION #two comes before the PAGE whose Y names it, as PLACED requires a section to be
    // defined before use. The switch back to font1.bmp keeps the document from ending in big.bmp,
    // which PLACED reports.
    m["article.zml"] = doc("Article",
                           "<AUTHOR NAME=\"A. Writer\">\n<FONT NAME=big.bmp>Big words<FONT NAME=font1.bmp>\n"
                           "<PAGE START=0 END=50>left <SECTION NAME=#two>\n<PAGE START=50 END=100 Y=#two>right\n"
                           "<IMG NAME=pic.jpg ALIGN=right> <IMG NAME=icon.bmp I=1>\n<PRE>\n  code\n</PRE>\n");
    // The PLANTED case that erases music.zml expects a "music.zml is missing" report on zanto.res.
    // Each of these four documents only links home to index.hdp.
    for (const char* d : {"help.zml", "setuphelp.zml", "music.zml", "error.zml"})
        m[d] = doc(d, "Some words <LINK NAME=index.hdp>home</LINK>");
    m["font1.bmp"] = font_bmp();
    m["big.bmp"] = font_bmp(4);
    // Kept as a member only because the PLANTED cases treat its companions (ptaszek.bmp and the
    // like) as files the archive must hold. Its size is not checked by any case here.
    m["dosfont.bmp"] = solid_bmp(8, 256 * 16, 0xC0C0C0);
    m["ptaszek.bmp"] = solid_bmp(7, 8, 0x40C040);
    // plazma.jpg must be 800 x 600; the PLANTED case that swaps in 640 x 480 expects "800 x 600"
    // in the report. tlo.jpg, the background of both screens, has the same size.
    m["linia.jpg"] = jpeg(800, 2);
    m["plazma.jpg"] = jpeg(800, 600);
    m["tlo.jpg"] = jpeg(800, 600);
    m["exit.bmp"] = solid_bmp(40, 20, 0x303080);
    m["pic.jpg"] = jpeg(60, 40);
    m["icon.bmp"] = solid_bmp(12, 12, 0x00FF00);
    // The text opens with the XM signature and is padded with 300 zero bytes. The PLACED case
    // whose bad.xm lacks that opening is reported as not an XM module.
    m["song.xm"] = std::string("Extended Module: song") + std::string(300, '\0');
    return m;
}

class CheckTest : public ::testing::Test {
protected:
    // Unmounting here as well means no archive mounted by a test body carries over into the next
    // case run in this process.
    void TearDown() override { vdisk_unmount(); }

    // CTest runs the cases as separate processes side by side in one folder,
    // so every process writes archives of its own.
    std::string write_archive(const std::map<std::string, std::string>& members, const char* file = "check") {
        std::vector<ArchiveMember> list;
        // The list follows the map's sorted order, and each member takes its bytes as they stand.
        for (const auto& [name, bytes] : members) list.push_back({name, bytes});
        std::string image = archive_image(list);
        // For example, a process with pid 4321 writes "check-4321.res". Calls within one process
        // reuse the same name and overwrite it.
        std::string path = std::string(file) + "-" + std::to_string(getpid()) + ".res";
        // The temporary stream is closed at the end of this statement, so the whole image is on
        // disk before anyone mounts the path.
        std::ofstream(path, std::ios::binary) << image;
        // The same path can be recorded more than once. The destructor then removes it once, and
        // the later std::remove calls fail without effect.
        written.push_back(path);
        return path;
    }
    std::vector<std::string> written;
    // Runs after TearDown has unmounted, so no archive still holds these files open through vdisk.
    ~CheckTest() override {
        for (const std::string& path : written) std::remove(path.c_str());
    }
    std::vector<CheckProblem> check(const std::map<std::string, std::string>& members) {
        // Any archive left mounted is dropped first; check_magazine gets no path, so it works on
        // whatever vdisk_mount last mounted.
        vdisk_unmount();
        std::string path = write_archive(members);
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. A
        // failed mount is recorded and the check still runs.
        EXPECT_EQ(vdisk_mount(path.c_str()), 1);
        std::vector<CheckProblem> problems = check_magazine();
        // Unmounted right away, so the archive file is free to be rewritten by the next check of
        // the same test.
        vdisk_unmount();
        return problems;
    }
    // Every problem, errors and warnings alike, is put one per line in format_problem's form. It
    // is used only in failure messages.
    static std::string listing(const std::vector<CheckProblem>& problems) {
        std::string s;
        for (const auto& p : problems) s += format_problem(p) + "\n";
        return s;
    }
    static int errors(const std::vector<CheckProblem>& problems) {
        int n = 0;
        // `error` adds as 0 or 1, so warnings do not count.
        for (const auto& p : problems) n += p.error;
        return n;
    }
};

TEST_F(CheckTest, SmallMagazinePassesWithoutErrors) {
    auto problems = check(good_magazine());
    EXPECT_EQ(errors(problems), 0) << listing(problems);
}

// `plant` edits a copy of the good magazine. A case passes only when one error matches all three
// of `member` exactly and `where` and `message` as substrings.
struct PlantedProblem {
    const char* kind;
    std::function<void(std::map<std::string, std::string>&)> plant;
    const char* member;    // where the error must be reported
    const char* where;     // the tag (or word) named, a part of it
    const char* message;   // a part of the message
};

const PlantedProblem PLANTED[] = {
    {"missing picture", [](auto& m) { m["article.zml"] += "<IMG NAME=gone.jpg>\n"; },
     "article.zml", "<IMG NAME=gone.jpg>", "gone.jpg is not in the archive"},
    {"missing screen picture", [](auto& m) { m.erase("exit.bmp"); },
     "panel.sdl", "<BUTTON NAME=exit", "exit.bmp is not in the archive"},
    {"missing font", [](auto& m) { m["article.zml"] += "<FONT NAME=huge.bmp>text\n"; },
     "article.zml", "<FONT NAME=huge.bmp>", "huge.bmp is not in the archive"},
    {"font without glyphs", [](auto& m) { m["big.bmp"] = solid_bmp(30, 8, 0); },
     "article.zml", "<FONT NAME=big.bmp>", "Trying to load empty bitmap"},
    {"BMP of 8 bits", [](auto& m) { m["icon.bmp"] = bmp(4, 4, Pixels(16, 0xFFFFFF), 8); },
     "article.zml", "<IMG NAME=icon.bmp I=1>", "takes 24 and 32"},
    {"BMP whose header claims 16384 x 16384", [](auto& m) { m["icon.bmp"] = kit::bmp_header(16384, 16384); },
     "article.zml", "<IMG NAME=icon.bmp", "too large"},
    {"JPEG whose frame header claims 16384 x 16384", [](auto& m) {
         // The scan looks for the baseline frame marker FF C0. After it come two length bytes and
         // one precision byte, then height at i+5..i+6 and width at i+7..i+8, both big-endian. The
         // bound i + 8 < size keeps every index written in range.
         std::string j = jpeg(8, 8);
         for (size_t i = 0; i + 8 < j.size(); ++i)
             if (uint8_t(j[i]) == 0xFF && uint8_t(j[i + 1]) == 0xC0) {
                 j[i + 5] = j[i + 7] = char(0x40);  // 0x4000 = 16384
                 j[i + 6] = j[i + 8] = 0;
                 // Only the first frame header is changed.
                 break;
             }
         m["pic.jpg"] = j;
     },
     "article.zml", "<IMG NAME=pic.jpg", "too large"},
    {"BMP without BM", [](auto& m) { m["icon.bmp"] = "XX" + solid_bmp(4, 4, 1).substr(2); },
     "article.zml", "<IMG NAME=icon.bmp", "does not begin with \"BM\""},
    {"BMP data not at 54", [](auto& m) { m["icon.bmp"][10] = 60; },
     "article.zml", "<IMG NAME=icon.bmp", "byte 54"},
    {"BMP with an absurd size in its header", [](auto& m) {
         // In a BMP the width is the four little-endian bytes from offset 18. Raising bytes 19 to
         // 21 to 0x7F leaves byte 18 as written.
         std::string b = solid_bmp(4, 4, 0xFFFFFF);
         b[19] = b[20] = b[21] = char(0x7F);  // width near 2^31
         m["icon.bmp"] = b;
     },
     "article.zml", "<IMG NAME=icon.bmp", "too large"},
    {"BMP sheared by its size field", [](auto& m) { m["icon.bmp"] = bmp(5, 3, Pixels(15, 0xFFFFFF), 24, 0); },
     "article.zml", "<IMG NAME=icon.bmp", "shear"},
    {"JPEG named .jpeg", [](auto& m) {
         m["shot.jpeg"] = jpeg(10, 10);
         m["article.zml"] += "<IMG NAME=shot.jpeg>\n";
     },
     "article.zml", "<IMG NAME=shot.jpeg>", "after its first dot"},
    {"JPEG with two dots", [](auto& m) {
         m["my.pic.jpg"] = jpeg(10, 10);
         m["article.zml"] += "<IMG NAME=my.pic.jpg>\n";
     },
     "article.zml", "<IMG NAME=my.pic.jpg>", "after its first dot"},
    {"broken JPEG", [](auto& m) { m["pic.jpg"] = "not a jpeg at all"; },
     "article.zml", "<IMG NAME=pic.jpg", "libjpeg cannot decode it"},
    {"link to a missing document", [](auto& m) { m["index.hdp"] += "<LINK NAME=gone.zml>x</LINK>\n"; },
     "index.hdp", "<LINK NAME=gone.zml>", "gone.zml, which is not in the archive"},
    {"start document missing", [](auto& m) { m["panel.sdl"] = screen("gone.hdp"); },
     "panel.sdl", "<STARTDOC FILE=gone.hdp>", "not in the archive"},
    {"link to a missing screen", [](auto& m) { m["index.hdp"] += "<LINK NAME=other.sdl>x</LINK>\n"; },
     "index.hdp", "<LINK NAME=other.sdl>", "the screen other.sdl"},
    {"link to a missing module", [](auto& m) { m["index.hdp"] += "<LINK NAME=tune.xm>x</LINK>\n"; },
     "index.hdp", "<LINK NAME=tune.xm>", "the music module tune.xm"},
    {"setting naming a missing screen", [](auto& m) { m["setup.zml"] += "<LINK NAME=reg://panel#no.sdl>x</LINK>\n"; },
     "setup.zml", "<LINK NAME=reg://panel#no.sdl>", "names the screen no.sdl"},
    {"link to an undefined section", [](auto& m) { m["index.hdp"] += "<LINK NAME=article.zml#three>x</LINK>\n"; },
     "index.hdp", "<LINK NAME=article.zml#three>", "#three, which article.zml does not define"},
    {"PAGE Y naming an undefined section", [](auto& m) { m["article.zml"] += "<PAGE START=0 END=100 Y=#later>\n"; },
     "article.zml", "<PAGE START=0 END=100 Y=#later>", "not defined before it"},
    {"quoted number in a document", [](auto& m) { m["article.zml"] += "<PAGE START=\"50\">\n"; },
     "article.zml", "<PAGE START=\"50\">", "quoted"},
    {"quoted colour", [](auto& m) { m["article.zml"] += "<COLOR TEXT=\"#FF0000\">\n"; },
     "article.zml", "<COLOR TEXT=\"#FF0000\">", "quoted"},
    {"quoted picture name", [](auto& m) { m["article.zml"] += "<IMG NAME=\"pic.jpg\">\n"; },
     "article.zml", "<IMG NAME=\"pic.jpg\">", "quoted"},
    {"quoted link target", [](auto& m) { m["index.hdp"] += "<LINK NAME=\"article.zml\">x</LINK>\n"; },
     "index.hdp", "<LINK NAME=\"article.zml\">", "quoted"},
    {"quoted number in a screen", [](auto& m) {
         // The whole screen is replaced, without the exit button. Only the first BITMAP holds a
         // quoted X, and that is the tag the error must name.
         m["panel.sdl"] = "<BITMAP NAME=tlo0 FILE=tlo.jpg X=\"0\">\n<EMPTY NAME=title X=1 Y=1 W=9 H=9>\n"
                          "<EMPTY NAME=viewport X=1 Y=20 W=300 H=99>\n<STARTDOC FILE=index.hdp>\n";
     },
     "panel.sdl", "<BITMAP NAME=tlo0 FILE=tlo.jpg X=\"0\">", "quoted"},
    {"required file missing", [](auto& m) { m.erase("music.zml"); },
     "zanto.res", "", "music.zml is missing"},
    {"required picture missing", [](auto& m) { m.erase("ptaszek.bmp"); },
     "zanto.res", "", "ptaszek.bmp is missing"},
    {"screen without tlo0", [](auto& m) {
         // Title, viewport and STARTDOC stay in place, so the only error asked for is the missing
         // tlo0, which has no tag to name, hence the empty `where`.
         m["panel.sdl"] = "<EMPTY NAME=title X=1 Y=1 W=9 H=9>\n<EMPTY NAME=viewport X=1 Y=20 W=300 H=99>\n"
                          "<STARTDOC FILE=index.hdp>\n";
     },
     "panel.sdl", "", "no BITMAP named \"tlo0\""},
    {"screen without viewport", [](auto& m) {
         m["panel.sdl"] = "<BITMAP NAME=tlo0 FILE=tlo.jpg>\n<EMPTY NAME=title X=1 Y=1 W=9 H=9>\n"
                          "<STARTDOC FILE=index.hdp>\n";
     },
     "panel.sdl", "", "no EMPTY named \"viewport\""},
    {"screen without title", [](auto& m) {
         m["setup.sdl"] = "<BITMAP NAME=tlo0 FILE=tlo.jpg>\n<EMPTY NAME=viewport X=1 Y=20 W=300 H=99>\n"
                          "<STARTDOC FILE=setup.zml>\n";
     },
     "setup.sdl", "", "no EMPTY named \"title\""},
    // The viewport is 300 wide; a glyph of the big font is 5 pixels with its gap.
    {"word wider than the viewport", [](auto& m) { m["article.zml"] += "<FONT NAME=big.bmp>" + std::string(70, 'w') + "\n"; },
     "article.zml", "\"wwwww", "wider than its column"},
    {"word wider than its column", [](auto& m) { m["article.zml"] += "<PAGE START=0 END=30>" + std::string(40, 'm') + " ok\n"; },
     "article.zml", "\"mmmm", "wider than its column"},
    {"inline picture wider than the viewport", [](auto& m) {
         // 400 pixels against the 300-pixel viewport.
         m["wide.jpg"] = jpeg(400, 10);
         m["article.zml"] += "<IMG NAME=wide.jpg>\n";
     },
     "article.zml", "<IMG NAME=wide.jpg>", "wider than its column"},
    {"empty tag", [](auto& m) { m["help.zml"] = doc("Help", "word<> and the rest"); },
     "help.zml", "<>", "swallows the rest"},
    {"cover picture of the wrong size", [](auto& m) { m["plazma.jpg"] = jpeg(640, 480); },
     "plazma.jpg", "", "800 x 600"},
};

// Each parameter is one PLANTED entry, run on the same fixture as the tests above.
class PlantedTest : public CheckTest, public ::testing::WithParamInterface<PlantedProblem> {};

TEST_P(PlantedTest, IsReportedAsAnError) {
    const PlantedProblem& p = GetParam();
    auto m = good_magazine();
    p.plant(m);
    auto problems = check(m);
    bool found = false;
    for (const auto& q : problems)
        found = found || (q.error && q.member == p.member && q.where.find(p.where) != std::string::npos &&
                          q.message.find(p.message) != std::string::npos);
    EXPECT_TRUE(found) << p.kind << ": expected an error in " << p.member << " at " << p.where << " saying \""
                       << p.message << "\"; got:\n" << listing(problems);
}

INSTANTIATE_TEST_SUITE_P(EachKind, PlantedTest, ::testing::ValuesIn(PLANTED),
                         [](const auto& info) {
                             std::string n;
                             // gtest takes only letters, digits and '_' in test names. "BMP of 8
                             // bits" becomes "BMP_of_8_bits", and "JPEG named .jpeg" becomes
                             // "JPEG_named__jpeg". Kinds must stay distinct once mapped this way,
                             // or two instances would share a name.
                             for (const char* c = info.param.kind; *c; c++) n += std::isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

// Each kind of problem check reports in a document or a screen definition,
// planted at a known place: the report names that line and column (from 1,
// in characters), the tag's '<' or the word's first letter. Problems of a
// file as a whole have no place (line 0).
struct PlacedProblem {
    // `kind` names the case and `plant` plants it in a copy of the good magazine. `line` and
    // `column` are the place expected in `member`, with 0, 0 for a problem of the whole file.
    const char* kind;
    std::function<void(std::map<std::string, std::string>&)> plant;
    const char* member;
    int line, column;
    const char* message;  // a part of it, which only this problem of the member says
};

// music.zml with `tag` at line 4, column 3: the title and colour take lines
// 1 and 2, words line 3.
void in_music(std::map<std::string, std::string>& m, const std::string& tag) {
    m["music.zml"] = doc("Music", "Words here\n  " + tag);
}
// panel.sdl with `tag` at line 5, column 3, after its four sprites.
void in_panel(std::map<std::string, std::string>& m, const std::string& tag) {
    std::string s = screen("index.hdp");
    m["panel.sdl"] = s.substr(0, s.find("<STARTDOC")) + "  " + tag + "\n<STARTDOC FILE=index.hdp>\n";
}
auto music(std::string tag) {
    // The tag is captured by value, so the lambda stays usable after `music` returns and PLACED
    // holds it in a std::function.
    return [tag](std::map<std::string, std::string>& m) { in_music(m, tag); };
}
auto music_link(std::string target) { return music("<LINK NAME=" + target + ">x</LINK>"); }
auto panel(std::string tag) {
    return [tag](std::map<std::string, std::string>& m) { in_panel(m, tag); };
}

const PlacedProblem PLACED[] = {
    // documents
    {"missing picture", music("<IMG NAME=gone.jpg>"), "music.zml", 4, 3, "gone.jpg is not in the archive"},
    {"unreadable picture", [](auto& m) { m["bad.jpg"] = "not a jpeg"; in_music(m, "<IMG NAME=bad.jpg>"); },
     "music.zml", 4, 3, "bad.jpg cannot be read"},
    {"keyed JPEG", music("<IMG NAME=pic.jpg I=1>"), "music.zml", 4, 3, "JPEG blurs black"},
    {"word wider than its column", music("<FONT NAME=big.bmp>" + std::string(70, 'w')), "music.zml", 4, 22,
     "a word"},
    {"preformatted line wider than its column", music("<PRE>\n" + std::string(120, 'm') + "\n</PRE>"),
     "music.zml", 5, 1, "a preformatted line"},
    {"link where its tick is cut off", music("<B><LINK NAME=help.zml>help</LINK>"), "music.zml", 4, 6, "tick"},
    {"quoted font name", music("<FONT NAME=\"big.bmp\">"), "music.zml", 4, 3, "font name is quoted"},
    {"missing font", music("<FONT NAME=huge.bmp>"), "music.zml", 4, 3, "huge.bmp is not in the archive"},
    {"font that is no .bmp", music("<FONT NAME=font.raw>"), "music.zml", 4, 3, "is no font file"},
    {"ALIGN in capitals", music("<IMG NAME=pic.jpg ALIGN=LEFT>"), "music.zml", 4, 3, "ALIGN takes none"},
    {"picture without NAME", music("<IMG ALIGN=left>"), "music.zml", 4, 3, "a picture without NAME"},
    {"ALIGN before NAME", music("<IMG ALIGN=left NAME=icon.bmp>"), "music.zml", 4, 3, "ALIGN before NAME"},
    {"quoted picture name", music("<IMG NAME=\"pic.jpg\">"), "music.zml", 4, 3, "picture name is quoted"},
    {"picture wider than its column", [](auto& m) { m["wide.jpg"] = jpeg(400, 10); in_music(m, "<IMG NAME=wide.jpg>"); },
     "music.zml", 4, 3, "pixels wide, wider than its column"},
    {"floating picture wider than its column",
     [](auto& m) { m["wide.jpg"] = jpeg(400, 10); in_music(m, "<IMG NAME=wide.jpg ALIGN=left>"); },
     "music.zml", 4, 3, "floating picture is wider"},
    {"quoted link target", music("<LINK NAME=\"index.hdp\">x</LINK>"), "music.zml", 4, 3, "link target is quoted"},
    {"quoted immediate target", music("<IMMLINK NAME=\"help.zml\">"), "music.zml", 4, 3, "immediate target is quoted"},
    {"quoted colour", music("<COLOR TEXT=\"#FF0000\">"), "music.zml", 4, 3, "colour is quoted"},
    {"colour by name", music("<COLOR TEXT=red>"), "music.zml", 4, 3, "a colour is written #RRGGBB"},
    {"quoted column edge", music("<PAGE START=\"5\">"), "music.zml", 4, 3, "the value of START is quoted"},
    {"PAGE Y naming an undefined section", music("<PAGE Y=#later>"), "music.zml", 4, 3, "names the section #later"},
    {"quoted section name", music("<SECTION NAME=\"#s\">"), "music.zml", 4, 3, "section name is quoted"},
    {"section without #", music("<SECTION NAME=part>"), "music.zml", 4, 3, "named with its"},
    {"dot leader first", [](auto& m) { m["music.zml"] = doc("Music", "\n  <DOTS>x</DOTS>"); },
     "music.zml", 4, 3, "needs text before it"},
    {"several words after the dots", music("Title<DOTS>two words</DOTS>"), "music.zml", 4, 23,
     "more than one word after the dots"},
    {"dot leader not closed", music("Title<DOTS>x"), "music.zml", 4, 8, "without its closing"},
    {"text before the first COLOR",
     [](auto& m) { m["music.zml"] = "<TITLE NAME=\"Music\">\n\n  Words first <COLOR TEXT=#FFFFFF>\n"; },
     "music.zml", 3, 3, "text comes before the first COLOR"},
    {"document ending in another font", music("<FONT NAME=big.bmp>Big"), "music.zml", 4, 3,
     "ends in the font big.bmp"},
    {"document in UTF-8", music("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"), "music.zml", 4, 5, "looks like UTF-8"},
    {"file ending in a word",
     [](auto& m) { m["music.zml"] = "<TITLE NAME=\"Music\">\n<COLOR TEXT=#D0D0D0>\nWords here\n  last"; },
     "music.zml", 4, 3, "ends in the middle of a word"},
    {"empty tag", music("word<> and the rest"), "music.zml", 4, 7, "swallows the rest"},
    {"no TITLE", [](auto& m) { m["music.zml"] = "<COLOR TEXT=#D0D0D0>\nWords\n"; }, "music.zml", 0, 0, "no TITLE"},
    {"close code page guess", [](auto& m) { m["music.zml"] = doc("Music", "Wi\x9Cniewska \x9C."); },
     "music.zml", 0, 0, "close call"},
    // link targets
    {"empty target", music_link(""), "music.zml", 4, 3, "an empty target does nothing"},
    {"setting without #", music_link("reg://music"), "music.zml", 4, 3, "without \"#\""},
    {"setting naming a missing screen", music_link("reg://panel#no.sdl"), "music.zml", 4, 3, "names the screen no.sdl"},
    {"setting naming no screen", music_link("reg://panel#index.hdp"), "music.zml", 4, 3,
     "should name a screen definition"},
    {"setting naming a missing module", music_link("reg://music#gone.xm"), "music.zml", 4, 3,
     "names the module gone.xm"},
    {"full screen setting", music_link("reg://fullscreen#2"), "music.zml", 4, 3, "takes 0 or 1"},
    {"sample rate setting", music_link("reg://samplerate#8000"), "music.zml", 4, 3, "\"samplerate\" takes"},
    {"unknown setting", music_link("reg://colour#1"), "music.zml", 4, 3, "is not a setting"},
    {"link to a missing document", music_link("gone.zml"), "music.zml", 4, 3, "gone.zml, which is not in the archive"},
    {"link to an undefined section", music_link("article.zml#nine"), "music.zml", 4, 3,
     "#nine, which article.zml does not define"},
    {"immediate link to an index page", music("<IMMLINK NAME=index.hdp>"), "music.zml", 4, 3,
     "immediate link to an index page"},
    {"link to a missing module", music_link("tune.xm"), "music.zml", 4, 3, "the music module tune.xm"},
    {"link to a module that is no XM", [](auto& m) { m["bad.xm"] = "not a module"; in_music(m, "<LINK NAME=bad.xm>x</LINK>"); },
     "music.zml", 4, 3, "does not look like an XM module"},
    {"https link", music_link("https://example.org/"), "music.zml", 4, 3, "\"https://\" is not"},
    {"link to a missing screen", music_link("other.sdl"), "music.zml", 4, 3, "the screen other.sdl"},
    {"immediate link to a screen", music("<IMMLINK NAME=panel.sdl>"), "music.zml", 4, 3, "immediate link to a screen"},
    {"target of no form", music_link("nothing"), "music.zml", 4, 3, "has no form the viewer acts on"},
    // screen definitions
    {"attribute without a value", panel("<BUTTON NAME=b2 FILE=exit.bmp X>"), "panel.sdl", 5, 3,
     "the attribute X has no value"},
    {"quoted number", panel("<BUTTON NAME=b2 FILE=exit.bmp Y=\"5\">"), "panel.sdl", 5, 3, "the value of Y is quoted"},
    {"closing sprite tag", panel("</BUTTON>"), "panel.sdl", 5, 3, "a closing tag counts as one more"},
    {"sprite without a name", [](auto& m) { m["panel.sdl"] = "\n  <BITMAP FILE=tlo.jpg>\n" + screen("index.hdp"); },
     "panel.sdl", 2, 3, "a sprite without a name"},
    {"picture sprite without FILE",
     [](auto& m) { m["panel.sdl"] = "<EMPTY NAME=title X=1 Y=1 W=9 H=9>\n  <BUTTON NAME=b>\n" + screen("index.hdp"); },
     "panel.sdl", 2, 3, "a picture sprite without a FILE"},
    {"missing sprite picture", panel("<BUTTON NAME=b2 FILE=gone.bmp>"), "panel.sdl", 5, 3,
     "gone.bmp is not in the archive"},
    {"keyed JPEG sprite", panel("<BITMAP NAME=b2 FILE=tlo.jpg T=1>"), "panel.sdl", 5, 3, "JPEG blurs black"},
    {"button of odd height", [](auto& m) { m["odd.bmp"] = solid_bmp(10, 21, 0x808080); in_panel(m, "<BUTTON NAME=b2 FILE=odd.bmp>"); },
     "panel.sdl", 5, 3, "odd height"},
    {"background not first",
     [](auto& m) { m["panel.sdl"] = "<EMPTY NAME=title X=1 Y=1 W=9 H=9>\n  " + screen("index.hdp"); },
     "panel.sdl", 2, 3, "is not the first sprite"},
    {"background of another size",
     [](auto& m) { m["small.jpg"] = jpeg(640, 480); m["panel.sdl"] = "  <BITMAP NAME=tlo0 FILE=small.jpg>\n" + screen("index.hdp"); },
     "panel.sdl", 1, 3, "the background is 640 x 480"},
    {"required area of the wrong kind",
     [](auto& m) { m["panel.sdl"] = "<BITMAP NAME=tlo0 FILE=tlo.jpg>\n  <BITMAP NAME=title FILE=exit.bmp>\n" + screen("index.hdp"); },
     "panel.sdl", 2, 3, "the first sprite named \"title\" is a BITMAP"},
    {"start document missing",
     [](auto& m) { std::string s = screen("x"); m["panel.sdl"] = s.substr(0, s.find("<STARTDOC")) + "\n  <STARTDOC FILE=gone.hdp>\n"; },
     "panel.sdl", 6, 3, "gone.hdp, which is not in the archive"},
    {"screen without tlo0",
     [](auto& m) { m["panel.sdl"] = "<EMPTY NAME=title X=1 Y=1 W=9 H=9>\n<EMPTY NAME=viewport X=1 Y=20 W=300 H=99>\n"; },
     "panel.sdl", 0, 0, "no BITMAP named \"tlo0\""},
    {"screen without STARTDOC", [](auto& m) { std::string s = screen("x"); m["panel.sdl"] = s.substr(0, s.find("<STARTDOC")); },
     "panel.sdl", 0, 0, "no STARTDOC"},
};

// Each parameter is one PLACED entry, run on the same fixture as the tests above.
class PlacedTest : public CheckTest, public ::testing::WithParamInterface<PlacedProblem> {};

TEST_P(PlacedTest, IsReportedWithItsLineAndColumn) {
    const PlacedProblem& p = GetParam();
    auto m = good_magazine();
    p.plant(m);
    auto problems = check(m);
    const CheckProblem* found = nullptr;
    for (const auto& q : problems)
        if (!found && q.member == p.member && q.message.find(p.message) != std::string::npos) found = &q;
    // ASSERT, because `found` is dereferenced below.
    ASSERT_TRUE(found) << p.kind << ": nothing in " << p.member << " says \"" << p.message << "\"; got:\n"
                       << listing(problems);
    EXPECT_EQ(found->line, p.line) << format_problem(*found);
    EXPECT_EQ(found->column, p.column) << format_problem(*found);
    std::string place = p.line ? std::string(p.member) + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": "
                               : std::string(p.member) + ": ";
    // rfind(place, 0) == 0 holds only when the formatted line begins with `place`.
    EXPECT_EQ(format_problem(*found).rfind(place, 0), 0u) << format_problem(*found);
}

INSTANTIATE_TEST_SUITE_P(EachKind, PlacedTest, ::testing::ValuesIn(PLACED),
                         [](const auto& info) {
                             std::string n;
                             for (const char* c = info.param.kind; *c; c++) n += std::isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

// One whole line as an author sees it.
TEST_F(CheckTest, ProblemLineNamesFileLineAndColumn) {
    auto m = good_magazine();
    in_music(m, "<IMG NAME=gone.jpg>");
    std::string all = listing(check(m));
    EXPECT_NE(all.find("music.zml:4:3: error: <IMG NAME=gone.jpg>: the picture gone.jpg is not in the archive\n"),
              std::string::npos)
        << all;
}

// A document packed as UTF-8 is warned about once, at its first letter
// outside ASCII; the same text in code page 1250 is not.
TEST_F(CheckTest, DocumentInUtf8IsWarned) {
    const std::string utf8 = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85";
    const std::string cp1250 = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9";
    // Only warnings of help.zml that mention UTF-8 are counted. Expecting 1 for a text with
    // several non-ASCII letters shows one warning per document.
    auto count = [](const std::vector<CheckProblem>& problems) {
        int n = 0;
        for (const auto& q : problems) n += !q.error && q.member == "help.zml" && q.message.find("UTF-8") != std::string::npos;
        return n;
    };
    auto m = good_magazine();
    m["help.zml"] = doc("Help", utf8);
    auto problems = check(m);
    EXPECT_EQ(count(problems), 1) << listing(problems);
    // The same map is reused, and this check rewrites the archive of the first one at the same
    // path.
    m["help.zml"] = doc("Help", cp1250);
    problems = check(m);
    EXPECT_EQ(count(problems), 0) << listing(problems);
}

TEST_F(CheckTest, WarningsAloneExitZeroAndErrorsExitOne) {
    auto m = good_magazine();
    m["index.hdp"] += "<IMG NAME=pic.jpg ALIGN=LEFT>\n";  // only a warning: placed like a word
    // pack_check is run on a path, as from the command line, so this test writes the archive
    // itself and leaves mounting to pack_check.
    std::string path = write_archive(m, "warn");
    // argv needs writable char*, so the program name lives in a local array and the paths are
    // passed through std::string::data().
    char cmd[] = "check";
    std::vector<char*> argv = {cmd, path.data()};
    EXPECT_EQ(pack_check(2, argv.data()), 0);

    // The warning stays and an error is added, so exit code 1 shows that any error wins over
    // warnings.
    m["index.hdp"] += "<LINK NAME=gone.zml>x</LINK>\n";
    path = write_archive(m, "error");
    argv[1] = path.data();
    EXPECT_EQ(pack_check(2, argv.data()), 1);

    std::string missing = "no-such.res";
    argv[1] = missing.data();
    // A path that does not exist also gives 1, while a call with no archive argument (argc 1)
    // gives 2.
    EXPECT_EQ(pack_check(2, argv.data()), 1);
    EXPECT_EQ(pack_check(1, argv.data()), 2);
}

TEST_F(CheckTest, ClosePolishCodePageGuessIsWarned) {
    auto m = good_magazine();
    // One "ś" in code page 1250 (0x9C) is Mazovia's "Ł" as well: a tie that
    // the viewer decides for Mazovia.
    m["help.zml"] = doc("Help", "Wi\x9Cniewska wrote \x9C.");
    auto problems = check(m);
    bool warned = false;
    for (const auto& q : problems)
        warned = warned || (!q.error && q.member == "help.zml" && q.message.find("reads it as Mazovia") != std::string::npos);
    EXPECT_TRUE(warned) << listing(problems);
}

// The tick of a visited link is drawn 8 pixels left of it, cut to the viewport.
TEST_F(CheckTest, LinkAtTheViewportsLeftEdgeIsWarned) {
    struct Case {
        const char* body;
        bool warned;
    } cases[] = {
        {"<B><LINK NAME=help.zml>help</LINK>", true},
        {"<PAGE START=2><B><LINK NAME=help.zml>help</LINK>", false},
        {"Words first <LINK NAME=help.zml>help</LINK>", false},
        {"<C><LINK NAME=help.zml>help</LINK></C>", false},
        {"<IMG NAME=pic.jpg ALIGN=left><LINK NAME=help.zml>help</LINK>", false},
        {"<P><IMG NAME=icon.bmp> <LINK NAME=help.zml>help</LINK>", false},
    };
    for (const Case& c : cases) {
        auto m = good_magazine();
        // Each case gets a fresh magazine and its own check, so a warning from one body cannot
        // show in another.
        m["music.zml"] = doc("Music", c.body);
        auto problems = check(m);
        bool warned = false;
        for (const auto& q : problems)
            warned = warned || (!q.error && q.member == "music.zml" && q.message.find("tick") != std::string::npos);
        EXPECT_EQ(warned, c.warned) << c.body << "\n" << listing(problems);
    }
}

TEST_F(CheckTest, JpegCutShortIsWarnedNotRefused) {
    auto m = good_magazine();
    std::string whole = jpeg(200, 200);
    // The last 200 bytes of a 200 x 200 picture are dropped; the expected result is a warning with
    // no error.
    m["pic.jpg"] = whole.substr(0, whole.size() - 200);  // the tables stay, the picture stops early
    auto problems = check(m);
    bool warned = false;
    for (const auto& q : problems)
        warned = warned || (!q.error && q.member == "article.zml" && q.message.find("libjpeg warns") != std::string::npos);
    EXPECT_TRUE(warned) << listing(problems);
    EXPECT_EQ(errors(problems), 0) << listing(problems);
}

// What the viewer reads, check accepts: a greyscale JPEG, a 32-bit BMP, a
// top-down BMP; a BMP whose rows the file lacks is read with black rows, so
// it is only warned about.
TEST_F(CheckTest, PicturesTheViewerReadsAreNoErrors) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* warning;  // a part of the expected warning, or null for none
    } cases[] = {
        {"greyscale JPEG", kit::jpeg_bytes(12, 12, 1, std::vector<uint8_t>(144, 0x80), 90), nullptr},
        {"32-bit BMP", bmp(12, 12, Pixels(144, 0x00FF00), 32), nullptr},
        {"top-down BMP", kit::bmp_header(12, -12) + std::string(12 * 36, '\x40'), nullptr},
        {"header only", kit::bmp_header(12, 12), "cut short"},
    };
    for (const Case& c : cases) {
        auto m = good_magazine();
        m["icon.bmp"] = c.bytes;
        // A JPEG cannot stand in for icon.bmp, so it goes in as grey.jpg with its own IMG, and
        // icon.bmp gets a valid BMP back.
        if (std::string(c.what).find("JPEG") != std::string::npos) {
            m["icon.bmp"] = solid_bmp(12, 12, 0x00FF00);
            m["grey.jpg"] = c.bytes;
            m["article.zml"] += "<IMG NAME=grey.jpg>\n";
        }
        auto problems = check(m);
        EXPECT_EQ(errors(problems), 0) << c.what << "\n" << listing(problems);
        bool warned = false;
        for (const auto& q : problems)
            warned = warned || (c.warning && !q.error && q.message.find(c.warning) != std::string::npos);
        EXPECT_EQ(warned, c.warning != nullptr) << c.what << "\n" << listing(problems);
    }
}

TEST_F(CheckTest, SeveralWordsAfterDotsAreWarned) {
    auto m = good_magazine();
    // The first line's words after the dots are split by a space. The second line joins them with
    // &nbsp;. Exactly one warning naming &nbsp; means only the first line is reported.
    m["index.hdp"] += "Title<DOTS>two words</DOTS>\nOther<DOTS>two&nbsp;words</DOTS>\n";
    auto problems = check(m);
    int warned = 0;
    for (const auto& q : problems)
        warned += !q.error && q.member == "index.hdp" && q.message.find("&nbsp;") != std::string::npos;
    EXPECT_EQ(warned, 1) << listing(problems);
}

// Screens are read by the viewer's own reader (screen_definition_read), so
// what the checker judges is what the loader makes: the FILE in force goes
// to a STARTDOC that names none, NAME on STARTDOC is not taken, an attribute
// without a value counts as empty, and the start document is cut to what
// the viewer keeps of it.
TEST_F(CheckTest, ScreensAreReadAsTheViewerReadsThem) {
    // The same four sprites as SCREEN, except that tlo0 has no X or Y.
    const std::string sprites =
        "<BITMAP NAME=tlo0 FILE=tlo.jpg>\n<EMPTY NAME=title X=10 Y=10 W=200 H=12>\n"
        "<EMPTY NAME=viewport X=10 Y=40 W=300 H=200>\n<BUTTON NAME=exit FILE=exit.bmp X=400 Y=10>\n";
    const std::string long_start = std::string(1020, 'x') + ".zml";  // 1024 characters; the viewer keeps 1023
    struct Case {
        const char* what;
        std::string screen;
        bool error;
        std::string where;    // a part of it
        const char* message;  // a part of it
        const char* absent;   // no problem of the screen says this
    } cases[] = {
        {"STARTDOC without FILE", sprites + "<STARTDOC>\n", false, "<STARTDOC FILE=exit.bmp>",
         "the target exit.bmp has no form the viewer acts on", "no STARTDOC"},
        {"NAME on STARTDOC",
         "<STARTDOC FILE=index.hdp NAME=tlo0>\n<BITMAP FILE=tlo.jpg>\n" + sprites.substr(sprites.find("<EMPTY")),
         true, "<BITMAP FILE=tlo.jpg>", "a sprite without a name", nullptr},
        {"NAME without a value", sprites + "<BUTTON FILE=exit.bmp NAME>\n<STARTDOC FILE=index.hdp>\n", true,
         "<BUTTON FILE=exit.bmp NAME>", "a sprite without a name", nullptr},
        {"start document longer than the viewer keeps", sprites + "<STARTDOC FILE=" + long_start + ">\n", false,
         "<STARTDOC FILE=" + long_start.substr(0, 1023) + ">", "has no form the viewer acts on",
         "a link to the document"},
    };
    for (const Case& c : cases) {
        // Each failure is reported under the name of its case.
        SCOPED_TRACE(c.what);
        auto m = good_magazine();
        m["panel.sdl"] = c.screen;
        auto problems = check(m);
        bool found = false, absent = true;
        for (const auto& q : problems) {
            // Problems of other members are ignored both for the match and for the `absent` test.
            if (q.member != "panel.sdl") continue;
            found = found || (q.error == c.error && q.where.find(c.where) != std::string::npos &&
                              q.message.find(c.message) != std::string::npos);
            // With `absent` set, every problem of panel.sdl is tested, and a single one saying
            // that text fails the case.
            if (c.absent) absent = absent && q.message.find(c.absent) == std::string::npos;
        }
        EXPECT_TRUE(found) << listing(problems);
        EXPECT_TRUE(absent) << listing(problems);
    }
}

// PAGE places the columns with the layout's own functions: values far out
// of range are held instead of overflowing, and a missing or quoted value
// reads as 0. The viewport is 10 + 300 pixels; 40 letters are 120 wide.
TEST_F(CheckTest, PageColumnsAreTheLayouts) {
    const std::string word = std::string(40, 'm');
    struct Case {
        const char* page;
        bool too_wide;
    } cases[] = {
        {"<PAGE START=0 END=30>", true},
        {"<PAGE START=0 END=100000000>", false},
        {"<PAGE START=-2147483648 END=100>", false},
        {"<PAGE START=0 END=2147483647>", false},
        {"<PAGE START=99999999999999999999 END=-99999999999999999999>", false},
        {"<PAGE START=0 END=100><PAGE END>", true},      // END reads as 0: a column 8 pixels wide
        {"<PAGE START=0 END=100><PAGE END=\"90\">", true},  // so does a quoted value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        auto m = good_magazine();
        // The planted PAGE comes first in the body, so its column holds for the 40-letter word
        // that follows.
        m["music.zml"] = doc("Music", std::string(c.page) + word + " ok");
        auto problems = check(m);
        bool too_wide = false;
        for (const auto& q : problems)
            too_wide = too_wide || (q.error && q.member == "music.zml" &&
                                    q.message.find("wider than its column") != std::string::npos);
        // Only the first case and the two that read END as 0 give columns narrower than 120
        // pixels. The extreme values must not overflow into a narrow column.
        EXPECT_EQ(too_wide, c.too_wide) << listing(problems);
    }
}

// The demo magazine as the build makes it: every member packed afresh.
TEST_F(CheckTest, DemoMagazinePassesWithoutErrors) {
    // ASSERT, because an empty or missing folder would otherwise pass with an empty magazine.
    fs::path dir = fs::path(ZANTO_BINARY_DIR) / "magazine" / "members";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    std::map<std::string, std::string> m;
    // Only the folder's own entries are read, not subfolders. Each file is taken whole in binary
    // under its bare file name, as it would be packed.
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        m[e.path().filename().string()] = s.str();
    }
    auto problems = check(m);
    EXPECT_EQ(errors(problems), 0) << listing(problems);
}

}  // namespace

// The files of the small magazine the shell's end-to-end tests run: a
// 320 x 240 main screen, a second screen, a cover screen, the settings
// screen, a three-pixel font, the fixed pictures and a handful of documents
// whose links exercise the dispatcher. The build packs them into zanto.res;
// the benchmarks read them as plain files.
#include "tests/shell/fixture_files.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/imagekit.h"

namespace {

std::string dir;

void write_bytes(const std::string& name, const void* data, size_t size) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size) {
        std::perror(name.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

void write_text(const std::string& name, const std::string& text) { write_bytes(name, text.data(), text.size()); }

// The authors' picture writers: an uncompressed 24-bit BMP, rows bottom-up,
// each padded to 4 bytes; a JPEG at quality 95.
void write_bmp(const std::string& name, const Canvas& p) {
    if (!write_bmp24(dir + "/" + name, p)) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

void write_jpeg(const std::string& name, const Canvas& p) {
    if (!::write_jpeg(dir + "/" + name, p, 95)) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

// A screen of 320 x 240: background, the document and title areas, and
// optionally a "menu" button.
std::string screen(const char* background, const char* start, bool with_menu) {
    std::string s = std::string("<BITMAP FILE=") + background + " NAME=tlo0 X=0 Y=0 T=0 G=0>\n"
                    "<EMPTY NAME=viewport X=10 Y=30 W=280 H=200>\n"
                    "<EMPTY NAME=title X=10 Y=4 W=280 H=20>\n";
    if (with_menu) s += "<BUTTON FILE=menu.bmp NAME=menu X=296 Y=4 T=0 G=0>\n";
    s += "<PROGRESSBAR FILE=bar.bmp NAME=page X=10 Y=232 T=0 G=0>\n";
    if (start) s += std::string("<STARTDOC FILE=") + start + ">\n";
    return s;
}

// Light text on the dark backgrounds.
const char* const COLOURS = "<COLOR TEXT=#E0E0E0 LINK=#80C0FF>\n";

std::string link(const char* target, const char* text) {
    return std::string("<LINK NAME=") + target + ">" + text + "</LINK><B>\n";
}

}  // namespace

void write_fixture_files(const char* folder) {
    dir = folder;

    // Backgrounds: each screen its own colour, with a band so screenshots differ.
    Canvas main_bg = canvas_new(320, 240, 0x203040);
    canvas_fill_rect(main_bg, 0, 230, 320, 10, 0x405060);
    write_bmp("main.bmp", main_bg);
    Canvas other_bg = canvas_new(320, 240, 0x402020);
    write_bmp("other.bmp", other_bg);
    Canvas cover_bg = canvas_new(320, 240, 0x104010);
    write_bmp("cover.bmp", cover_bg);
    Canvas setup_bg = canvas_new(320, 240, 0x303030);
    write_bmp("setupbg.bmp", setup_bg);

    // The "menu" button: released above pressed.
    Canvas menu = canvas_new(20, 40, 0x808080);
    canvas_fill_rect(menu, 0, 20, 20, 20, 0xC0C0C0);
    write_bmp("menu.bmp", menu);

    // The page bar: 100 columns, empty (dark) above full (yellow), 4 rows each.
    Canvas bar = canvas_new(100, 8, 0x101010);
    canvas_fill_rect(bar, 0, 4, 100, 4, 0xF0F000);
    write_bmp("bar.bmp", bar);

    // Proportional font: 106 white glyphs of 3 x 10 pixels, one black column after each.
    Canvas font = canvas_new(106 * 4, 10, 0);
    for (int g = 0; g < 106; g++) canvas_fill_rect(font, g * 4, 0, 3, 10, 0xFFFFFF);
    write_bmp("font1.bmp", font);

    // Regular font: 256 strips of 8 x 16.
    Canvas dos = canvas_new(8, 256 * 16, 0);
    for (int c = 0; c < 256; c++) canvas_fill_rect(dos, 1, c * 16 + 2, 6, 12, 0xC0C0C0);
    write_bmp("dosfont.bmp", dos);

    Canvas tick = canvas_new(8, 8, 0);
    canvas_fill_rect(tick, 1, 1, 6, 6, 0x00FF00);
    write_bmp("ptaszek.bmp", tick);

    Canvas line = canvas_new(64, 2, 0xFFFF00);
    write_jpeg("linia.jpg", line);

    // The cover's plasma: its blue channel orders the dissolve.
    Canvas plasma = canvas_new(320, 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) plasma.pixels[size_t(y) * 320 + x] = uint32_t((x + y) * 255 / (320 + 240));
    write_jpeg("plazma.jpg", plasma);

    write_text("main.sdl", screen("main.bmp", "index.hdp", true));
    write_text("other.sdl", screen("other.bmp", "other.zml", false));
    write_text("cover.sdl", screen("cover.bmp", "cover.zml", false));
    write_text("setup.sdl", screen("setupbg.bmp", "setup.zml", false));
    write_text("imm.sdl", screen("main.bmp", "imm.zml", false));
    // A screen whose start document opens nothing.
    write_text("nodoc.sdl", screen("main.bmp", "nothing.txt", false));
    // Screens whose start documents are screens again, in a loop.
    write_text("loop.sdl", screen("main.bmp", "loop.sdl", false));
    write_text("loopa.sdl", screen("main.bmp", "loopb.sdl", false));
    write_text("loopb.sdl", screen("other.bmp", "loopa.sdl", false));
    // A name that is both a document and a screen: opened as the one, then
    // loaded as the other.
    write_text("both.zml.sdl", screen("other.bmp", "other.zml", false));
    // A screen without its document area.
    write_text("broken.sdl", "<BITMAP FILE=main.bmp NAME=tlo0 X=0 Y=0>\n<EMPTY NAME=title X=0 Y=0 W=10 H=10>\n");

    write_text("index.hdp", std::string("<TITLE NAME=Index>\n") + COLOURS +
                                link("a.zml", "alpha") + link("b.zml", "beta") +
                                link("missing.zml", "missing") + link("b.zml#part2", "section") +
                                link("b.zml#nosuch", "nosection") + link("other.sdl", "screen") +
                                link("imm.zml", "immediate") + link("prog.exe", "program") +
                                link("broken.sdl", "broken") + link("zanto://exit", "quit") +
                                link("https://example.org/a", "secure") +
                                link("both.zml.sdl", "both") + link("chain1.zml", "chain") + link("http://example.org/p#frag", "fragment") + link("many.zml", "many") +
                                link((std::string(1100, 'x') + ".zml").c_str(), "toolong"));
    // A chain of 130 articles, each with one link to the next: more than the
    // history holds.
    for (int i = 1; i <= 130; i++)
        write_text("chain" + std::to_string(i) + ".zml",
                   "<TITLE NAME=Chain" + std::to_string(i) + ">\n" +
                       link(("chain" + std::to_string(i + 1) + ".zml").c_str(), "next"));
    // More link areas than a history entry keeps.
    std::string many = "<TITLE NAME=Many>\n";
    for (int i = 0; i < 1700; i++) many += "<LINK NAME=a.zml>x</LINK>\n";
    write_text("many.zml", many);
    write_text("a.zml", std::string("<TITLE NAME=Alpha>\n") + COLOURS + "alpha text<B>\n" + link("b.zml", "beta") +
                            link("index.hdp", "index"));
    std::string b = "<TITLE NAME=Beta>\n" + std::string(COLOURS) + link("a.zml", "alpha");
    for (int i = 0; i < 40; i++) b += "line " + std::to_string(i) + "<P>\n";
    b += "<SECTION NAME=#part2>part two<P>\n";
    for (int i = 0; i < 40; i++) b += "more " + std::to_string(i) + "<P>\n";
    b += link("b.zml", "top");  // the document itself
    write_text("b.zml", b);
    write_text("error.zml",
               "<TITLE NAME=Error>\nnot found<B>\n" + link("index.hdp", "index") + link("missing.zml", "again"));
    write_text("imm.zml", "<TITLE NAME=Wait>\n<IMMLINK NAME=a.zml>\nwaiting\n");
    write_text("other.zml", "<TITLE NAME=Other>\n" + link("main.sdl", "main") + link("a.zml", "alpha"));
    write_text("cover.zml", "<TITLE NAME=Cover>\ncover\n");
    write_text("setup.zml", std::string("<TITLE NAME=Settings>\n") + link("reg://panel#other.sdl", "other") +
                                link("reg://panel#main.sdl", "main") + link("reg://fullscreen#0", "window") +
                                link("reg://samplerate#nosound", "silence") +
                                link("reg://music#song.xm", "song") + link("reg://panel#imm.sdl", "immscreen") +
                                link("reg://nohash", "nohash") + link("go/reg://odd#v", "odd"));
    // The first run of the settings screen writes the defaults.
    write_text("setupdef.zml",
               "<TITLE NAME=Defaults>\n<IMMLINK NAME=reg://panel#main.sdl>\n<IMMLINK NAME=reg://cover#cover.sdl>\n"
               "<IMMLINK NAME=reg://samplerate#nosound>\n<IMMLINK NAME=reg://fullscreen#0>\ndefaults\n");
    write_text("help.zml", "<TITLE NAME=Help>\nhelp\n");
    write_text("music.zml", "<TITLE NAME=Music>\nmusic\n");
    write_text("setuphelp.zml", "<TITLE NAME=SetupHelp>\nhelp\n");
}

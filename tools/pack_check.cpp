// zanto-pack check: reads every screen and document of an archive as the
// viewer reads them and reports what a reader would meet. See pack_check.h.
//
// The documents are parsed by the viewer's own parser, fonts are loaded and
// measured by the viewer's own font code, and names are looked up with the
// file access layer's rule (the first member whose name begins with the name
// asked for, without regard to ASCII case). Pictures are examined here rather
// than loaded, because the viewer ends the program on a picture it cannot
// decode; the checker wants to say why instead.
#include "tools/pack_check.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <jpeglib.h>

#include "common/codepage.h"
#include "common/strings.h"
#include "display/display.h"
#include "display/font.h"
#include "display/picture.h"
#include "display/screen_def.h"
#include "display/sprite.h"
#include "document/document.h"
#include "markup/markup.h"
#include "vdisk/vdisk.h"

namespace {

// Files the viewer asks for by name.
const char* const REQUIRED_FILES[] = {
    "setup.sdl", "setupdef.zml", "help.zml", "setuphelp.zml", "music.zml", "error.zml",
    "index.hdp", "plazma.jpg", "ptaszek.bmp", "linia.jpg", "dosfont.bmp", "font1.bmp",
};

bool contains(const std::string& text, const char* pattern) {
    return find_substring(pattern, text.c_str()) >= 0;
}
bool quoted(const char* value) { return value && value[0] == '"'; }
bool is_document_name(const std::string& name) { return contains(name, ".zml") || contains(name, ".hdp"); }
bool is_module_name(const std::string& name) { return contains(name, ".mo3") || contains(name, ".xm"); }

// ---- archive members ------------------------------------------------------

// The member the viewer opens for `name`, or -1 (the file access layer's
// rule, through the archive's name index).
int find_member(const std::string& name) { return vdisk_find(name.c_str()); }
std::string member_bytes(int index) {
    return std::string(reinterpret_cast<const char*>(vdisk_member_data(index)), vdisk_entry(index)->size);
}

// ---- pictures --------------------------------------------------------------

struct PictureInfo {
    bool found = false;
    bool readable = false;
    bool jpeg = false;
    int width = 0, height = 0;
    std::string problem;  // why the reader cannot read it
    std::string warning;  // what the reader reads, though not as meant
};

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    std::string message;
    bool warned = false;
};

void jpeg_fail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    e->message = buffer;
    std::longjmp(e->jump, 1);
}
void jpeg_note(j_common_ptr cinfo, int level) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    if (level < 0 && !e->warned) {
        char buffer[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, buffer);
        e->message = buffer;
        e->warned = true;
    }
}

// Decodes the whole JPEG with an error manager that comes back instead of
// ending the program, so that a broken picture becomes a report.
void examine_jpeg(const std::string& bytes, PictureInfo& info) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::vector<unsigned char> row;  // made before the jump point, so a jump back never skips its release
    std::string too_large;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_note;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        info.problem = bytes.empty() ? "the file is empty" : "libjpeg cannot decode it: " + err.message;
        return;
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // As the viewer: the size is judged from the frame header, greyscale
    // pictures are asked for as RGB, CMYK and YCCK ones refused.
    too_large = picture_size_refusal(cinfo.image_width, cinfo.image_height);
    if (!too_large.empty()) {
        jpeg_destroy_decompress(&cinfo);
        info.problem = too_large + "; too large, the reader refuses it";
        return;
    }
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        info.problem = "a CMYK JPEG; the reader takes colour (RGB) and greyscale pictures";
        return;
    }
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    info.width = int(cinfo.output_width);
    info.height = int(cinfo.output_height);
    int components = cinfo.output_components;
    row.resize(size_t(cinfo.output_width) * size_t(components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (components != 3) {
        info.problem = "a JPEG with " + std::to_string(components) + " colour component(s); the reader takes three";
        return;
    }
    if (err.warned) info.warning = "libjpeg warns: " + err.message;
    info.readable = true;
}

uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t(at + i < b.size() ? uint8_t(b[at + i]) : 0) << (8 * i);
    return v;
}

// The reader's BMP, judged by the viewer's own header reader and size limit:
// what it refuses is an error; rows the file lacks, which the reader shows
// black, only a warning.
void examine_bmp(const std::string& name, const std::string& b, PictureInfo& info) {
    if (b.size() >= 2 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) {
        info.problem = "it holds a JPEG, but the reader treats a name as JPEG only when the text after its first "
                       "dot is exactly \"jpg\"; \"" + name + "\" is read as a BMP and refused";
        return;
    }
    uint8_t bytes[BMP_HEADER_BYTES] = {};
    std::memcpy(bytes, b.data(), std::min(b.size(), sizeof bytes));
    BmpHeader h;
    std::string refusal = bmp_header_read(bytes, &h);
    if (!refusal.empty()) {
        info.problem = "not a BMP the reader accepts: " + refusal;
        return;
    }
    std::string too_large = picture_size_refusal(h.width, h.rows);
    if (!too_large.empty()) {
        info.problem = too_large + "; too large, the reader refuses it";
        return;
    }
    const int64_t row = int64_t(h.width) * (h.bits / 8);
    if (h.bits == 24) {
        const int64_t padding = (4 - row % 4) % 4;
        if (padding != 0 && h.padding != padding) {
            info.problem = "a BMP whose pixel-data size field (" + std::to_string(int32_t(le32(b, 34))) +
                           ") does not give its row padding of " + std::to_string(padding) +
                           " bytes; the reader would shear the picture";
            return;
        }
    }
    const int64_t needed = int64_t(h.data_offset) + (row + h.padding) * h.rows;
    if (int64_t(b.size()) < needed)
        info.warning = "a BMP cut short: its rows need " + std::to_string(needed) + " bytes, the file has " +
                       std::to_string(b.size()) + "; the reader shows the missing rows black";
    info.width = h.width;
    info.height = int(h.rows);
    info.readable = true;
}

std::map<std::string, PictureInfo> g_pictures;

const PictureInfo& picture(const std::string& name) {
    auto it = g_pictures.find(name);
    if (it != g_pictures.end()) return it->second;
    PictureInfo info;
    int index = find_member(name);
    if (index >= 0) {
        info.found = true;
        std::string bytes = member_bytes(index);
        info.jpeg = picture_is_jpeg_name(name.c_str());
        if (info.jpeg) examine_jpeg(bytes, info);
        else examine_bmp(name, bytes, info);
    }
    return g_pictures[name] = info;
}

// ---- fonts ---------------------------------------------------------------

struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void throw_fatal(const char* message) { throw FatalError(message); }

SpriteList* g_fonts = nullptr;
std::map<std::string, Sprite*> g_font_sprites;

// The viewer's font made from `file` (regular for dosfont.bmp), or null with
// the reason in *problem.
Sprite* load_font(const std::string& file, std::string* problem) {
    auto it = g_font_sprites.find(file);
    if (it != g_font_sprites.end()) {
        if (!it->second) *problem = "cannot be used as a font (see above)";
        return it->second;
    }
    Sprite* sprite = nullptr;
    const PictureInfo& p = picture(file);
    if (!p.found) {
        *problem = "the font picture " + file + " is not in the archive";
    } else if (!p.readable) {
        *problem = "the font picture " + file + " cannot be read: " + p.problem;
    } else {
        void (*saved)(const char*) = fatal_error_hook;
        fatal_error_hook = throw_fatal;
        try {
            sprite = file == "dosfont.bmp" ? font_add_regular(g_fonts, file.c_str(), file.c_str())
                                           : font_add(g_fonts, file.c_str(), file.c_str());
        } catch (const FatalError& e) {
            *problem = std::string("the viewer stops on it: ") + e.what();
            sprite = nullptr;
        }
        fatal_error_hook = saved;
    }
    g_font_sprites[file] = sprite;
    return sprite;
}

// ---- the checker ---------------------------------------------------------

struct Viewport {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator<(const Viewport& o) const {
        return std::tie(left, top, width, height) < std::tie(o.left, o.top, o.width, o.height);
    }
};

struct Screen {
    std::string name;
    bool ok = false;               // parsed, with tlo0, viewport and title
    Viewport viewport;
    std::string start_document;
    std::set<std::string> sprite_names;
};

// What a problem is about: the tag or word as written, and where in its
// member it begins (bytes from the start), or no place for a problem of the
// file as a whole.
struct Where {
    std::string text;
    int64_t offset = -1;
    Where() = default;
    Where(std::string t, int64_t at = -1) : text(std::move(t)), offset(at) {}
    Where(const char* t) : text(t) {}
};

std::string tag_text(const MarkupNode* node);
// A tag node, as written, at its '<'; a text node, in quotes, at its first byte.
Where at_node(const MarkupNode* node) {
    if (node->type == NODE_TAG) return {tag_text(node), node->source_offset};
    return {std::string("\"") + node->text + "\"", node->source_offset};
}

struct Checker {
    std::vector<CheckProblem> problems;
    std::map<std::string, std::pair<std::string, LineStarts>> texts;  // member -> its bytes and lines, for places
    std::map<std::string, std::vector<std::string>> sections;  // document -> its SECTION names
    std::map<std::string, Screen> screens;
    std::set<std::string> cover_values, panel_values;           // reg:// values for the two screens

    void report(bool error, const std::string& member, const Where& where, const std::string& message) {
        CheckProblem problem{error, member, where.text, message};
        int index = where.offset >= 0 ? find_member(member) : -1;
        if (index >= 0) {
            auto it = texts.find(member);
            if (it == texts.end()) {
                std::string bytes = member_bytes(index);
                LineStarts lines = line_starts(bytes);
                it = texts.emplace(member, std::make_pair(std::move(bytes), std::move(lines))).first;
            }
            TextPlace place = text_place(it->second.second, it->second.first, size_t(where.offset));
            problem.line = place.line;
            problem.column = place.column;
        }
        problems.push_back(std::move(problem));
    }
    void error(const std::string& member, const Where& where, const std::string& message) {
        report(true, member, where, message);
    }
    void warning(const std::string& member, const Where& where, const std::string& message) {
        report(false, member, where, message);
    }

    void check_picture_use(const std::string& member, const Where& where, const std::string& file,
                           bool keyed, const char* what);
    void check_target(const std::string& member, const Where& where, const std::string& target,
                      bool immediate);
    void check_screen(const std::string& name, MarkupFile* file);
    void check_document(const std::string& name, MarkupFile* file, const std::vector<Viewport>& viewports);
    bool check_utf8(const std::string& name, const std::string& bytes);
    void check_code_page(const std::string& name, const std::string& bytes);
};

std::string tag_text(const MarkupNode* node) {
    std::string s = node->kind == KIND_CLOSE ? "</" : "<";
    s += node->text;
    for (const MarkupAttribute* a = node->attributes; a; a = a->next) {
        s += " ";
        s += a->name;
        if (a->value) s += std::string("=") + a->value;
    }
    return s + ">";
}

void Checker::check_picture_use(const std::string& member, const Where& where, const std::string& file,
                                bool keyed, const char* what) {
    const PictureInfo& p = picture(file);
    if (!p.found) {
        error(member, where, std::string(what) + " " + file + " is not in the archive");
        return;
    }
    if (!p.readable) {
        error(member, where, std::string(what) + " " + file + " cannot be read: " + p.problem);
        return;
    }
    if (!p.warning.empty()) warning(member, where, std::string(what) + " " + file + ": " + p.warning);
    if (keyed && p.jpeg)
        warning(member, where, std::string(what) + " " + file +
                                   " is shown with black as transparent, but JPEG blurs black; store it as a BMP");
}

// A link target as the dispatcher reads it: every form it contains acts.
void Checker::check_target(const std::string& member, const Where& where, const std::string& target,
                           bool immediate) {
    if (target.empty()) {
        warning(member, where, "an empty target does nothing");
        return;
    }
    if (target == "zanto://exit") return;
    bool known = false;
    std::string rest = target;
    if (contains(target, "reg://")) {
        known = true;
        size_t slash = target.find('/');
        std::string name = target.substr(slash + 2);
        size_t hash = name.find('#');
        if (hash == std::string::npos) {
            warning(member, where, "a setting link without \"#\": it stores the whole target as the value");
            return;
        }
        name = name.substr(0, hash);
        std::string value = target.substr(target.find('#') + 1);
        if (name == "panel" || name == "cover") {
            (name == "panel" ? panel_values : cover_values).insert(value);
            if (find_member(value) < 0)
                error(member, where, "the setting \"" + name + "\" names the screen " + value +
                                         ", which is not in the archive");
            else if (!contains(value, ".sdl"))
                warning(member, where, "the setting \"" + name + "\" should name a screen definition (.sdl)");
        } else if (name == "music") {
            if (is_module_name(value) && find_member(value) < 0)
                error(member, where, "the setting \"music\" names the module " + value + ", which is not in the archive");
        } else if (name == "fullscreen") {
            if (value != "0" && value != "1")
                warning(member, where, "the setting \"fullscreen\" takes 0 or 1");
        } else if (name == "samplerate") {
            if (value != "nosound" && value != "11025" && value != "22050" && value != "44100")
                warning(member, where, "the setting \"samplerate\" takes nosound, 11025, 22050 or 44100; any other "
                                       "value turns the music off");
        } else if (name != "bta" && name != "btb" && name != "btc") {
            warning(member, where, "\"" + name + "\" is not a setting the viewer reads");
        }
        rest = target;  // the later forms still look at the whole target
    }
    std::string section;
    if (!contains(target, "reg://")) {
        size_t hash = target.find('#');
        if (hash != std::string::npos) {
            section = target.substr(hash);
            rest = target.substr(0, hash);
        }
    }
    if (is_document_name(rest) && !contains(target, "reg://")) {
        known = true;
        if (find_member(rest) < 0) {
            error(member, where, "a link to the document " + rest + ", which is not in the archive");
        } else if (!section.empty()) {
            int index = find_member(rest);
            const auto& list = sections[vdisk_entry(index)->name];
            bool found = false;
            for (const std::string& s : list) found = found || s == section;
            if (!found)
                error(member, where, "a link to the section " + section + ", which " + rest + " does not define");
        }
        if (immediate && contains(rest, ".hdp") && !contains(rest, ".zml"))
            warning(member, where, "an immediate link to an index page is opened in the middle of a layout; "
                                   "use a .zml document");
    }
    if (is_module_name(rest) && !contains(target, "reg://")) {
        known = true;
        int index = find_member(rest);
        if (index < 0) {
            error(member, where, "a link to the music module " + rest + ", which is not in the archive");
        } else if (contains(rest, ".xm")) {
            std::string b = member_bytes(index);
            if (b.compare(0, 17, "Extended Module: ") != 0)
                warning(member, where, rest + " does not look like an XM module; the player will refuse it");
        }
    }
    if (contains(rest, "mailto:") || contains(rest, "http://") || contains(rest, "ftp://")) known = true;
    else if (contains(rest, "https://"))
        warning(member, where, "the viewer hands on only http://, ftp:// and mailto: targets; \"https://\" is not "
                               "one of them, so the link does nothing");
    if (contains(rest, ".exe")) known = true;
    if (contains(rest, ".sdl") && !contains(target, "reg://")) {
        known = true;
        if (find_member(rest) < 0) error(member, where, "a link to the screen " + rest + ", which is not in the archive");
        else if (immediate) warning(member, where, "an immediate link to a screen replaces the screen during a layout");
    }
    if (!known) warning(member, where, "the target " + target + " has no form the viewer acts on; the link does nothing");
}

// Screen definitions: the values in force are the loader's own
// (screen_definition_read); the attributes are looked at here only for what
// an author may have written by mistake.
void Checker::check_screen(const std::string& name, MarkupFile* file) {
    Screen screen;
    screen.name = name;
    bool start_document_seen = false;
    bool first_sprite = true;
    std::map<std::string, std::string> first_kind;  // sprite name -> kind of the first sprite with it
    std::map<std::string, const MarkupNode*> first_node;  // sprite name -> the tag of the first sprite with it
    const MarkupNode* start_document_node = nullptr;      // the STARTDOC in force
    std::map<std::string, Viewport> areas;
    for (const ScreenItem& item : screen_definition_read(file)) {
        const MarkupNode* n = item.node;
        std::string tag = n->text;
        Where where = at_node(n);
        for (MarkupAttribute* a = n->attributes; a; a = a->next) {
            std::string an = a->name;
            bool known = an == "FILE" || an == "NAME" || an == "X" || an == "Y" || an == "T" || an == "G" ||
                         an == "W" || an == "H";
            if (!known) continue;
            if (!a->value) {
                warning(name, where, "the attribute " + an + " has no value");
                continue;
            }
            if (quoted(a->value)) {
                bool number = an != "FILE" && an != "NAME";
                error(name, where, "the value of " + an + " is quoted; the viewer keeps the quotes, so " +
                                       (number ? "it reads as 0" : "it names something that does not exist"));
            }
        }
        if (item.tag == ScreenTag::StartDoc) {
            // The viewer takes the FILE in force, written here or carried over.
            screen.start_document = item.file;
            start_document_seen = true;
            start_document_node = n;
            continue;
        }
        const std::string& file_value = item.file;
        const std::string& name_value = item.name;
        if (n->kind == KIND_CLOSE)
            warning(name, where, "a closing tag counts as one more " + tag + " with the values carried over");
        if (name_value.empty()) {
            error(name, where, "a sprite without a name");
            continue;
        }
        if (item.tag != ScreenTag::Empty) {
            if (file_value.empty()) error(name, where, "a picture sprite without a FILE");
            else check_picture_use(name, where, file_value, item.keyed == 1, "the picture");
            const PictureInfo& p = picture(file_value);
            if (p.readable && (item.tag == ScreenTag::Button || item.tag == ScreenTag::ProgressBar) && p.height % 2)
                warning(name, where, "a two-frame picture of odd height; its last row is never shown");
            if (name_value == "tlo0" && item.tag == ScreenTag::Bitmap && !first_kind.count("tlo0") && !first_sprite)
                warning(name, where, "the background tlo0 is not the first sprite, so it is drawn over the ones before it");
        }
        if (!first_kind.count(name_value)) {
            first_kind[name_value] = tag;
            first_node[name_value] = n;
            if (item.tag == ScreenTag::Empty) areas[name_value] = {item.x, item.y, item.width, item.height};
            if (item.tag == ScreenTag::Bitmap && name_value == "tlo0") {
                const PictureInfo& p = picture(file_value);
                if (p.readable && (p.width != 800 || p.height != 600))
                    warning(name, where, "the background is " + std::to_string(p.width) + " x " +
                                             std::to_string(p.height) + "; the display takes that size");
            }
        }
        screen.sprite_names.insert(name_value);
        first_sprite = false;
    }
    bool ok = true;
    auto require = [&](const char* sprite, const char* kind) {
        auto it = first_kind.find(sprite);
        if (it == first_kind.end()) {
            error(name, "", std::string("the screen has no ") + kind + " named \"" + sprite + "\"");
            ok = false;
        } else if (it->second != kind) {
            error(name, at_node(first_node[sprite]), std::string("the first sprite named \"") + sprite + "\" is a " +
                                                         it->second + ", not a " + kind);
            ok = false;
        }
    };
    require("tlo0", "BITMAP");
    require("viewport", "EMPTY");
    require("title", "EMPTY");
    if (!start_document_seen)
        warning(name, "", "no STARTDOC: the screen shows the previous screen's start document again");
    else
        check_target(name, Where("<STARTDOC FILE=" + screen.start_document + ">", start_document_node->source_offset),
                     screen.start_document, false);
    if (ok) {
        screen.viewport = areas["viewport"];
        screen.ok = true;
    }
    screens[name] = screen;
}

// Wide enough that no sum of a column's edges overflows, however far a PAGE
// tag or a screen's viewport puts them.
struct Column {
    int64_t left = 0, right = 0;  // the line's edges: column_left, column_right - 2
    int64_t room() const { return right - left; }
};

// A document written in UTF-8 and packed as it is: the viewer reads its
// bytes as code page 1250, so every letter outside ASCII comes out as two
// or three wrong ones. Told at the first character that code page 1250
// holds (the characters it does not hold are mangled whatever is done).
// True when it warned.
bool Checker::check_utf8(const std::string& name, const std::string& bytes) {
    if (utf8_kind(bytes) != Utf8Kind::Utf8) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at < bytes.size();) {
        uint32_t cp = 0;
        int length = utf8_decode(b, bytes.size(), at, &cp);
        if (length > 1 && cp1250_from_unicode(cp) >= 0) {
            warning(name, Where("\"" + bytes.substr(at, size_t(length)) + "\"", int64_t(at)),
                    "the document looks like UTF-8: the viewer reads code page 1250 and shows " + unicode_name(cp) +
                        ", written here in " + std::to_string(length) + " bytes, as " + std::to_string(length) +
                        " other characters; zanto-pack create without --keep-bytes converts it");
            return true;
        }
        at += size_t(length > 0 ? length : 1);
    }
    return false;
}

// The viewer picks the code page with the most Polish letters; a document
// whose guess is close may be read in the wrong one.
void Checker::check_code_page(const std::string& name, const std::string& bytes) {
    static const unsigned char rows[3][18] = {
        {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0xBD, 0x8D, 0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xBE, 0xAB},
        {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA1, 0xA0, 0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA7, 0xA6},
        {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0xAF, 0x8F, 0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0xBF, 0x9F},
    };
    static const char* const names[3] = {"852", "Mazovia", "1250"};
    long counts[256] = {};
    for (unsigned char c : bytes) counts[c]++;
    long sums[3] = {};
    for (int r = 0; r < 3; r++)
        for (unsigned char c : rows[r]) sums[r] += counts[c];
    int best = -1;
    long best_sum = 0;
    for (int r = 0; r < 3; r++)
        if (sums[r] > best_sum) best = r, best_sum = sums[r];
    if (best < 0) return;
    for (int r = 0; r < 3; r++)
        if (r != best && sums[r] * 2 > best_sum) {
            warning(name, "", std::string("the code page is a close call (852: ") + std::to_string(sums[0]) +
                                  ", Mazovia: " + std::to_string(sums[1]) + ", 1250: " + std::to_string(sums[2]) +
                                  " letters); the viewer reads it as " + names[best] +
                                  ". Add a few more Polish letters to make it clear");
            return;
        }
}

void Checker::check_document(const std::string& name, MarkupFile* file, const std::vector<Viewport>& viewports) {
    std::string font_name = "font1.bmp";
    bool colour_set = false, text_before_colour = false, title_seen = false;
    std::vector<std::string> sections_so_far;
    std::map<Viewport, Column> columns;  // per viewport the document is shown in
    std::map<Viewport, std::pair<int64_t, int64_t>> start_end;
    for (const Viewport& v : viewports) {
        columns[v] = {v.left, int64_t(v.left) + v.width - 2};
        start_end[v] = {v.left, int64_t(v.left) + v.width};
    }
    bool pre = false;
    int dots_open = 0, dots_words = 0;
    bool any_text = false;
    // Ticks beside links are drawn 8 pixels left of the link and cut to the
    // viewport, so a link that starts a line at the viewport's left edge
    // never shows its tick. Lines that the document starts itself are
    // followed; lines broken by the layout are not known here.
    bool line_start = true, flush_left = true, tick_warned = false;
    std::string link_at_start;  // a link opened at the start of a line, until its first item
    Where link_tag;             // that link's tag
    auto item_placed = [&] {
        if (!link_at_start.empty() && !tick_warned)
            for (auto& [v, c] : columns)
                if (c.left <= v.left) {
                    warning(name, link_tag, "the link " + link_at_start + " starts a line at the viewport's left edge, "
                                         "where the tick beside a visited link is cut off; start the column a "
                                         "little in (<PAGE START=2>)");
                    tick_warned = true;
                    break;
                }
        link_at_start.clear();
        line_start = false;
    };
    std::string word_font_name;  // the font the words are measured in, once looked up
    Sprite* word_font = nullptr;
    const MarkupNode* first_text_before_colour = nullptr;
    const MarkupNode* last_dots = nullptr;  // the DOTS tag opened last
    const MarkupNode* font_tag = nullptr;   // the FONT tag that set the font in force
    for (MarkupNode* n = file->first; n; n = n->next) {
        if (n->type == NODE_TEXT) {
            if (!n->text || !*n->text) continue;
            item_placed();
            any_text = true;
            if (dots_open) dots_words++;
            if (!colour_set && !text_before_colour) first_text_before_colour = n;
            if (!colour_set) text_before_colour = true;
            if (font_name != word_font_name) {  // the font changes seldom; words are many
                std::string problem;
                word_font = load_font(font_name, &problem);
                word_font_name = font_name;
            }
            Sprite* font = word_font;
            if (!font) continue;  // reported at the FONT tag
            int width = text_width(font, n->text) + (n->space_after ? font->space_width : 0);
            for (auto& [v, c] : columns)
                if (width > c.room()) {
                    error(name, at_node(n),
                          (pre ? "a preformatted line " : "a word ") + std::to_string(width) +
                              " pixels wide in " + font_name + " is wider than its column (" +
                              std::to_string(c.room()) + " pixels); the viewer leaves it out");
                    break;
                }
            continue;
        }
        std::string tag = n->text;
        Where where = at_node(n);
        bool open = n->kind == KIND_OPEN;
        auto value_of = [&](const char* attr) { return markup_attribute_value(n, attr); };
        if (tag == "PRE" && !n->attributes) pre = open;
        if (tag == "B" || tag == "P" || tag == "LINE" || tag == "PRE" || tag == "PAGE" ||
            (tag == "DOTS" && !open) || tag == "L" || tag == "R" || tag == "C" || tag == "J")
            line_start = true;
        if (tag == "L" || tag == "J") flush_left = true;
        if ((tag == "R" || tag == "C") && open) flush_left = false;
        if ((tag == "R" || tag == "C") && !open) flush_left = true;
        if (tag == "TITLE") title_seen = true;
        if (tag == "FONT") {
            for (MarkupAttribute* a = n->attributes; a; a = a->next) {
                if (std::strcmp(a->name, "NAME") || !a->value) continue;
                font_tag = n;
                std::string v = a->value;
                if (quoted(a->value)) {
                    error(name, where, "the font name is quoted; the viewer keeps the quotes and finds no such font");
                    font_name = "font1.bmp";
                    continue;
                }
                if (contains(v, ".bmp") || v == "dosfont.bmp") {
                    std::string problem;
                    if (!load_font(v, &problem)) {
                        error(name, where, problem);
                    }
                    font_name = v;
                } else {
                    warning(name, where, "\"" + v + "\" is no font file (.bmp); the text after it falls back to font1.bmp");
                    font_name = "font1.bmp";
                }
            }
        } else if (tag == "IMG") {
            const char* img = nullptr;
            int align = ALIGN_NONE;
            bool keyed = false, align_first = false;
            for (MarkupAttribute* a = n->attributes; a; a = a->next) {
                std::string an = a->name;
                if (an == "NAME" && a->value) {
                    img = a->value;
                    align = ALIGN_NONE;
                } else if (an == "ALIGN" && a->value) {
                    std::string v = a->value;
                    if (!img) align_first = true;
                    if (v == "left") align = ALIGN_LEFT;
                    else if (v == "right") align = ALIGN_RIGHT;
                    else if (v != "none")
                        warning(name, where, "ALIGN takes none, left or right in small letters; \"" + v +
                                                 "\" leaves the picture placed like a word");
                } else if (an == "I" && a->value && std::string(a->value) == "1") {
                    keyed = true;
                }
            }
            if (!img) {
                error(name, where, "a picture without NAME");
                continue;
            }
            if (align_first) warning(name, where, "ALIGN before NAME has no effect: NAME sets the picture back to inline");
            if (quoted(img)) {
                error(name, where, "the picture name is quoted; the viewer keeps the quotes and finds no such file");
                continue;
            }
            check_picture_use(name, where, img, keyed, "the picture");
            if (align == ALIGN_NONE) {
                item_placed();
            } else if (align == ALIGN_LEFT) {
                link_at_start.clear();  // the line now starts right of the picture
                line_start = false;
            }
            const PictureInfo& p = picture(img);
            if (p.readable)
                for (auto& [v, c] : columns)
                    if (p.width > c.room()) {
                        if (align == ALIGN_NONE)
                            error(name, where, "the picture is " + std::to_string(p.width) +
                                                   " pixels wide, wider than its column (" +
                                                   std::to_string(c.room()) + "); the viewer leaves it out");
                        else
                            warning(name, where, "the floating picture is wider than its column and overlaps the text");
                        break;
                    }
        } else if (tag == "LINK" && open) {
            const char* target = value_of("NAME");
            if (!target) continue;
            if (line_start && flush_left) link_at_start = target, link_tag = where;
            if (quoted(target)) error(name, where, "the link target is quoted; the viewer keeps the quotes and finds nothing");
            else check_target(name, where, target, false);
        } else if (tag == "IMMLINK") {
            for (MarkupAttribute* a = n->attributes; a; a = a->next) {
                if (std::strcmp(a->name, "NAME") || !a->value) continue;
                if (quoted(a->value)) error(name, where, "the immediate target is quoted; the viewer keeps the quotes");
                else check_target(name, where, a->value, true);
            }
        } else if (tag == "COLOR") {
            for (MarkupAttribute* a = n->attributes; a; a = a->next) {
                std::string an = a->name;
                if (an != "NAME" && an != "TEXT" && an != "LINK") continue;
                if (an != "LINK") colour_set = true;
                if (!a->value) continue;
                std::string v = a->value;
                if (quoted(a->value)) {
                    error(name, where, "the colour is quoted; the viewer reads the digits one place off");
                    continue;
                }
                bool hex = v.size() == 7 && v[0] == '#';
                for (size_t i = 1; hex && i < 7; i++) hex = std::isxdigit(static_cast<unsigned char>(v[i]));
                if (!hex) warning(name, where, "a colour is written #RRGGBB; \"" + v + "\" gives another colour");
            }
        } else if (tag == "PAGE" && open) {
            for (MarkupAttribute* a = n->attributes; a; a = a->next) {
                std::string an = a->name;
                if (an != "START" && an != "END" && an != "Y" && an != "STAY") continue;
                // The columns move as the viewer's layout moves them, with its
                // own reading of the value: a missing or quoted one reads as 0.
                for (auto& [vp, c] : columns) {
                    auto& se = start_end[vp];
                    if (an == "START") se.first = page_column_left(a->value, vp.left, vp.width);
                    if (an == "END") se.second = page_column_right(a->value, vp.width);
                }
                if (!a->value) continue;
                if (quoted(a->value)) {
                    error(name, where, "the value of " + an + " is quoted; the viewer reads it as 0");
                    continue;
                }
                std::string v = a->value;
                if (an == "Y" && !v.empty() && v[0] == '#') {
                    bool found = false;
                    for (const std::string& s : sections_so_far) found = found || s == v;
                    if (!found)
                        error(name, where, "PAGE Y names the section " + v +
                                               ", which is not defined before it; the column does not move");
                }
            }
            for (auto& [vp, c] : columns) {
                auto& se = start_end[vp];
                if (se.second < se.first) std::swap(se.first, se.second);
                c = {se.first, se.second - 2};
            }
        } else if (tag == "SECTION") {
            for (MarkupAttribute* a = n->attributes; a; a = a->next) {
                if (std::strcmp(a->name, "NAME") || !a->value) continue;
                if (quoted(a->value)) error(name, where, "the section name is quoted; no link can name it");
                else if (a->value[0] != '#')
                    warning(name, where, "a section reached by a link is named with its \"#\" (NAME=#part)");
                sections_so_far.push_back(a->value);
            }
        } else if (tag == "DOTS") {
            if (open) {
                if (!any_text) error(name, where, "a dot leader needs text before it on its line");
                last_dots = n;
                dots_open++;
                dots_words = 0;
            } else if (dots_open > 0) {
                dots_open--;
                if (dots_words > 1)
                    warning(name, where, "more than one word after the dots: the leader leaves no room for the "
                                         "spaces between them and the line breaks; join them with &nbsp;");
            }
        }
    }
    if (dots_open > 0) error(name, at_node(last_dots), "a dot leader without its closing </DOTS>");
    if (contains(name, ".zml") && !title_seen && any_text)
        warning(name, "", "no TITLE: the title area keeps the previous title, and the search lists the file name");
    if (text_before_colour)
        warning(name, at_node(first_text_before_colour),
                "text comes before the first COLOR tag and takes the colour the previous document left");
    if (font_name != "font1.bmp")
        warning(name, at_node(font_tag), "the document ends in the font " + font_name +
                              "; the next document's text before its first FONT tag is set in it");
}

std::vector<CheckProblem> run_checks() {
    Checker c;
    const int count = vdisk_entry_count();

    for (const char* required : REQUIRED_FILES)
        if (find_member(required) < 0) c.error("zanto.res", "", std::string("the required file ") + required + " is missing");

    // Every screen and document, read as the viewer reads it; a member is
    // known by its slot: its place in `names` and `files`. Screens are parsed
    // and kept (there are few); documents are scanned here for what links
    // need, and parsed again one at a time when they are judged, so that a
    // magazine of any size is checked in little memory.
    std::vector<std::string> names;
    std::vector<MarkupFile*> files;  // the parsed screens; null for documents
    std::vector<int> slot_of(size_t(std::max(count, 0)), -1);  // per member: its slot, or -1
    std::vector<int> screens, documents;                        // slots
    std::vector<std::vector<std::string>> link_targets;        // per slot: its links' unquoted targets
    std::vector<std::pair<int, std::string>> reg_links;        // documents' reg:// links, in order
    // What one node adds: a document's sections (gathered before any link is
    // judged, so that links may point forward to any document), the reg://
    // links the scout reads below, and every link's target.
    struct Gather {
        Checker* c;
        const std::string* name;
        int slot;
        bool document;
        std::vector<std::string>* targets;
        std::vector<std::pair<int, std::string>>* reg_links;
    };
    auto gather = [](const MarkupNode* n, void* context) {
        const Gather& g = *static_cast<const Gather*>(context);
        if (n->type != NODE_TAG) return false;
        const bool section = g.document && !std::strcmp(n->text, "SECTION");
        const bool link = !std::strcmp(n->text, "LINK") || !std::strcmp(n->text, "IMMLINK");
        if (!section && !link) return false;
        for (const MarkupAttribute* a = n->attributes; a; a = a->next) {
            if (std::strcmp(a->name, "NAME") || !a->value) continue;
            if (section) {
                g.c->sections[*g.name].push_back(a->value);
                continue;
            }
            if (g.document && contains(a->value, "reg://")) g.reg_links->emplace_back(g.slot, a->value);
            if (!quoted(a->value)) g.targets->push_back(a->value);
        }
        return false;
    };
    for (int i = 0; i < count; i++) {
        std::string name = vdisk_entry(i)->name;
        bool screen = contains(name, ".sdl"), document = is_document_name(name);
        if (!screen && !document) continue;
        if (find_member(name) != i) {
            c.warning(name, "", "the viewer never opens this member: the earlier member " +
                                    std::string(vdisk_entry(find_member(name))->name) + " matches its name first");
            continue;
        }
        const int slot = int(names.size());
        slot_of[size_t(i)] = slot;
        names.push_back(name);
        (screen ? screens : documents).push_back(slot);
        Gather g{&c, &names.back(), slot, document, &link_targets.emplace_back(), &reg_links};
        MarkupFile* f = nullptr;
        if (screen) {
            f = markup_file_new(name.c_str());
            markup_parse(f);
            for (const MarkupNode* n = f->first; n; n = n->next) gather(n, &g);
        } else {
            // The scan makes the nodes the parse makes (the space after a
            // word aside, which no link depends on).
            markup_scan(name.c_str(), gather, &g);
        }
        files.push_back(f);
        std::string bytes = member_bytes(i);
        if (!bytes.empty()) {
            unsigned char last = static_cast<unsigned char>(bytes.back());
            if (last != '>' && last != ' ' && last != '\n' && last != '\r' && last != '\t') {
                size_t word = bytes.find_last_of("> \n\r\t");
                word = word == std::string::npos ? 0 : word + 1;
                c.warning(name, Where("\"" + bytes.substr(word) + "\"", int64_t(word)),
                          "the file ends in the middle of a word; the viewer drops that last word");
            }
        }
        if (size_t empty = bytes.find("<>"); empty != std::string::npos)
            c.error(name, Where("<>", int64_t(empty)), "an empty tag: after a word it swallows the rest of the file");
        if (document && !c.check_utf8(name, bytes)) c.check_code_page(name, bytes);
    }
    // Links gather the values of the cover and panel settings, which tell
    // cover screens from reading screens; so documents are walked once for
    // their links before the screens are judged.
    for (int s : screens) c.check_screen(names[s], files[s]);

    // Which documents each screen shows: its start document and what links
    // reach from there; on reading screens also help, music, error and
    // (through the search) every article.
    std::vector<std::set<Viewport>> shown_in(files.size());
    Checker scout;  // a silent pass to learn the cover and panel values
    scout.sections = c.sections;
    for (const auto& [d, value] : reg_links) scout.check_target(names[d], "", value, false);
    // The parsed member a link target opens, or -1 for none.
    auto resolve = [&](const std::string& target) {
        if (contains(target, "reg://")) return -1;
        std::string doc = target.substr(0, target.find('#'));
        int index = find_member(doc);
        if (!is_document_name(doc) || index < 0) return -1;
        // The member a name opens is the first that begins with it, so a
        // parsed member of the same name would be that very member.
        return slot_of[size_t(index)];
    };
    // What each parsed member's links open, found once: every reading screen
    // walks them all.
    std::vector<std::vector<int>> opens(files.size());
    for (size_t slot = 0; slot < files.size(); slot++)
        for (const std::string& target : link_targets[slot])
            if (int to = resolve(target); to >= 0) opens[slot].push_back(to);
    // Where every article's own name leads (itself, as a rule), for the
    // reading screens, each of which shows them all.
    std::vector<int> articles;
    for (int d : documents)
        if (contains(names[d], ".zml")) articles.push_back(resolve(names[d]));
    for (int screen_slot : screens) {
        const std::string& s = names[screen_slot];
        const Screen& screen = c.screens[s];
        if (!screen.ok) continue;
        bool setup = s == "setup.sdl";
        bool cover_only = scout.cover_values.count(s) && !scout.panel_values.count(s);
        std::vector<int> queue;
        std::vector<char> seen(files.size());
        auto push_slot = [&](int slot) {
            if (slot >= 0 && !seen[slot]) seen[slot] = 1, queue.push_back(slot);
        };
        auto push = [&](const std::string& target) { push_slot(resolve(target)); };
        push(screen.start_document);
        if (setup) push("setupdef.zml"), push("setuphelp.zml"), push("help.zml");
        if (!setup && !cover_only) {
            push("help.zml"), push("music.zml"), push("error.zml");
            for (int d : articles) push_slot(d);
        }
        while (!queue.empty()) {
            int d = queue.back();
            queue.pop_back();
            shown_in[d].insert(screen.viewport);
            for (int to : opens[d]) push_slot(to);
        }
    }
    for (int d : documents) {
        const auto& set = shown_in[d];
        MarkupFile* f = markup_file_new(names[d].c_str());
        markup_parse(f);
        c.check_document(names[d], f, std::vector<Viewport>(set.begin(), set.end()));
        markup_file_free(f);
    }

    // The cover: the dissolve walks 800 x 600 pixels of plazma.jpg.
    const PictureInfo& plasma = picture("plazma.jpg");
    if (plasma.found && !plasma.readable)
        c.error("plazma.jpg", "", "the cover picture cannot be read: " + plasma.problem);
    else if (plasma.readable && (plasma.width != 800 || plasma.height != 600))
        c.error("plazma.jpg", "", "the cover dissolve needs 800 x 600 pixels; this picture has " +
                                      std::to_string(plasma.width) + " x " + std::to_string(plasma.height));
    for (const char* fixed : {"ptaszek.bmp", "linia.jpg"}) {
        const PictureInfo& p = picture(fixed);
        if (p.found && !p.readable) c.error(fixed, "", std::string("every screen loads it, but it cannot be read: ") + p.problem);
    }
    std::string problem;
    if (find_member("font1.bmp") >= 0 && !load_font("font1.bmp", &problem)) c.error("font1.bmp", "", problem);
    if (find_member("dosfont.bmp") >= 0 && !load_font("dosfont.bmp", &problem)) c.error("dosfont.bmp", "", problem);

    for (MarkupFile* f : files)
        if (f) markup_file_free(f);

    // Problems in member order (the archive's own first), then in the order
    // met. Each problem's place is looked up once, not at every comparison.
    std::unordered_map<std::string, int> order;
    order["zanto.res"] = -1;
    for (int i = 0; i < count; i++) order.emplace(vdisk_entry(i)->name, i);
    std::vector<std::pair<int, size_t>> keyed;
    keyed.reserve(c.problems.size());
    for (size_t i = 0; i < c.problems.size(); i++) {
        auto it = order.find(c.problems[i].member);
        keyed.emplace_back(it == order.end() ? count : it->second, i);
    }
    std::sort(keyed.begin(), keyed.end());  // the index breaks ties: stable
    std::vector<CheckProblem> sorted;
    sorted.reserve(keyed.size());
    for (const auto& [place, i] : keyed) sorted.push_back(std::move(c.problems[i]));
    return sorted;
}

}  // namespace

std::vector<CheckProblem> check_magazine() {
    g_pictures.clear();
    g_font_sprites.clear();
    g_fonts = sprite_list_create();
    std::vector<CheckProblem> problems = run_checks();
    sprite_list_destroy(g_fonts);
    g_fonts = nullptr;
    g_font_sprites.clear();
    g_pictures.clear();
    return problems;
}

std::string format_problem(const CheckProblem& p) {
    std::string s = p.member;
    if (p.line > 0) s += ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
    s += p.error ? ": error: " : ": warning: ";
    if (!p.where.empty()) s += p.where + ": ";
    // Names and values come from the archive: one problem stays one line.
    return escape_controls(s + p.message);
}

static const char* const check_help =
    "Usage: zanto-pack check ARCHIVE\n"
    "Reads every screen and document of ARCHIVE the way the viewer does and\n"
    "prints one line for each problem a reader would meet:\n"
    "  MEMBER:LINE:COLUMN: error: TAG: what is wrong\n"
    "  MEMBER:LINE:COLUMN: warning: TAG: what may not be what the author meant\n"
    "LINE and COLUMN (from 1; COLUMN in characters, a tab one, UTF-8 characters\n"
    "in a document that is UTF-8) place the tag's '<' or the word's first\n"
    "character; a problem of a whole file (a required file missing, a screen\n"
    "without a sprite it needs, a picture) has no place: MEMBER: error: ...\n"
    "Errors: a picture or font that is missing or that the viewer cannot read\n"
    "(a BMP it refuses, a JPEG whose name does not end in \"jpg\" after its first\n"
    "dot); a link, start document or setting naming a document, screen or module\n"
    "not in the archive; a link to a section its document does not define; a\n"
    "quoted value where the viewer reads a number or a name; a required file\n"
    "missing; a screen without \"tlo0\", \"viewport\" or \"title\"; a word or\n"
    "picture wider than its column. Warnings include a document that looks like\n"
    "UTF-8 (valid UTF-8 with letters code page 1250 has, packed without\n"
    "conversion), placed at its first such letter. Then a summary line.\n"
    "Exit status: 1 when there is an error (or the archive does not mount),\n"
    "0 otherwise (warnings alone included), 2 on a usage error.\n";

int pack_check(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(check_help, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs("zanto-pack: check: needs exactly one archive\n", stderr);
        std::fputs(check_help, stderr);
        return 2;
    }
    if (!vdisk_mount(argv[1])) {
        std::printf("%s: error: the viewer cannot mount it (missing, damaged, or its checksum does not match)\n", argv[1]);
        return 1;
    }
    std::vector<CheckProblem> problems = check_magazine();
    vdisk_unmount();
    int errors = 0, warnings = 0;
    for (const CheckProblem& p : problems) {
        std::printf("%s\n", format_problem(p).c_str());
        (p.error ? errors : warnings)++;
    }
    std::printf("%s: %d error%s, %d warning%s\n", argv[1], errors, errors == 1 ? "" : "s", warnings,
                warnings == 1 ? "" : "s");
    return errors ? 1 : 0;
}

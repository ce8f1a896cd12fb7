// Screen definitions: a markup file whose tags create the sprites of a
// screen in file order and name the document to open first.
#include "display/screen_def.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "display/picture.h"
#include "markup/markup.h"

char start_document[1024] = {};

namespace {

enum class Tag { Other, StartDoc, Bitmap, Button, ProgressBar, Empty };

Tag tag_of(const char* text)
{
    if (!text)
        return Tag::Other;
    if (std::strcmp(text, "STARTDOC") == 0)
        return Tag::StartDoc;
    if (std::strcmp(text, "BITMAP") == 0)
        return Tag::Bitmap;
    if (std::strcmp(text, "BUTTON") == 0)
        return Tag::Button;
    if (std::strcmp(text, "PROGRESSBAR") == 0)
        return Tag::ProgressBar;
    if (std::strcmp(text, "EMPTY") == 0)
        return Tag::Empty;
    return Tag::Other;
}

// Numbers read as atoi reads them: leading blanks, a sign, digits up to the
// first other character; no digits give 0. Too large values wrap to 32 bits
// instead of being undefined.
int number(const char* value)
{
    if (!value)
        return 0;
    return static_cast<int>(std::strtoll(value, nullptr, 10));
}

// The values in force while the file is walked. FILE and NAME carry over
// from tag to tag, W and H from EMPTY to EMPTY; X, Y, T and G start at 0 for
// every sprite tag.
struct Values {
    std::string file, name;
    int x = 0, y = 0, t = 0, g = 0, w = 0, h = 0;
};

// Takes the attributes of one tag into `v`, in their order, so that a
// repeated attribute counts by its last occurrence. FILE is taken from every
// tag (an EMPTY's too, though it has no picture of its own), NAME from every
// tag but STARTDOC, W and H from EMPTY tags only. An attribute without a
// value counts as an empty text or 0.
void gather(const MarkupNode* node, Tag tag, Values& v)
{
    if (tag != Tag::StartDoc) {
        v.x = v.y = v.t = v.g = 0;
    }
    for (const MarkupAttribute* a = node->attributes; a; a = a->next) {
        if (!a->name)
            continue;
        const char* n = a->name;
        const char* value = a->value ? a->value : "";
        if (std::strcmp(n, "FILE") == 0) {
            v.file = value;
        } else if (tag == Tag::StartDoc) {
            continue;
        } else if (std::strcmp(n, "NAME") == 0) {
            v.name = value;
        } else if (std::strcmp(n, "X") == 0) {
            v.x = number(a->value);
        } else if (std::strcmp(n, "Y") == 0) {
            v.y = number(a->value);
        } else if (tag == Tag::Empty) {
            if (std::strcmp(n, "W") == 0)
                v.w = number(a->value);
            else if (std::strcmp(n, "H") == 0)
                v.h = number(a->value);
        } else if (std::strcmp(n, "T") == 0) {
            v.t = number(a->value);
        } else if (std::strcmp(n, "G") == 0) {
            v.g = number(a->value);
        }
    }
}

struct MarkupFileFree {
    void operator()(MarkupFile* file) const { markup_file_free(file); }
};
using MarkupFilePtr = std::unique_ptr<MarkupFile, MarkupFileFree>;

MarkupFilePtr parse(const char* file)
{
    MarkupFilePtr parsed(markup_file_new(file));
    if (!parsed)
        fatal_error(("Can't load SDL ! [" + std::string(file) + "] - not enought memory").c_str());
    if (!markup_parse(parsed.get())) {
        parsed.reset();
        fatal_error(("Can't load SDL ! [" + std::string(file) + "] - file not found").c_str());
    }
    return parsed;
}

}  // namespace

int screen_definition_load(SpriteList* list, const char* file, bool* start_met)
{
    if (!file)
        file = "";
    MarkupFilePtr parsed = parse(file);
    Values v;
    // Opening and closing tags alike: a closing BITMAP is one more BITMAP
    // without attributes.
    for (const MarkupNode* node = parsed->first; node; node = node->next) {
        if (node->type != NODE_TAG)
            continue;
        Tag tag = tag_of(node->text);
        if (tag == Tag::Other)
            continue;
        gather(node, tag, v);
        switch (tag) {
        case Tag::StartDoc: {
            size_t n = v.file.size() < sizeof start_document - 1 ? v.file.size() : sizeof start_document - 1;
            std::memcpy(start_document, v.file.data(), n);
            start_document[n] = '\0';
            if (start_met)
                *start_met = true;
            break;
        }
        case Tag::Bitmap:
            sprite_add_bitmap(list, v.file.c_str(), v.name.c_str(), v.x, v.y, v.t, v.g);
            break;
        case Tag::Button:
            sprite_add_button(list, v.file.c_str(), v.name.c_str(), v.x, v.y, v.t, v.g);
            break;
        case Tag::ProgressBar:
            sprite_add_progress_bar(list, v.file.c_str(), v.name.c_str(), v.x, v.y, v.t, v.g);
            break;
        case Tag::Empty:
            sprite_add_empty(list, v.name.c_str(), v.x, v.y, v.w, v.h);
            break;
        case Tag::Other:
            break;
        }
    }
    return 1;
}

int screen_definition_picture_size(const char* file, const char* name, int* width, int* height)
{
    if (!file)
        file = "";
    MarkupFilePtr parsed = parse(file);
    Values v;
    for (const MarkupNode* node = parsed->first; node; node = node->next) {
        if (node->type != NODE_TAG)
            continue;
        Tag tag = tag_of(node->text);
        // STARTDOC is skipped here, so its FILE is not carried over.
        if (tag == Tag::Other || tag == Tag::StartDoc)
            continue;
        gather(node, tag, v);
        if (tag != Tag::Bitmap || !name || v.name != name)
            continue;
        std::unique_ptr<Image> image = picture_load(v.file.c_str());
        if (!image) {
            parsed.reset();
            fatal_error("SDL error!");
        }
        if (width)
            *width = image->width;
        if (height)
            *height = image->height;
        break;
    }
    return 1;
}

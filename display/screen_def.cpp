// Screen definitions: a markup file whose tags create the sprites of a
// screen in file order and name the document to open first.
#include "display/screen_def.h"

#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/picture.h"
#include "markup/markup.h"

char start_document[1024] = {};

namespace {

// The tag a node is, when the loader acts on it.
bool tag_of(const char* text, ScreenTag* tag)
{
    if (!text)
        return false;
    static const struct {
        const char* text;
        ScreenTag tag;
    } tags[] = {
        {"STARTDOC", ScreenTag::StartDoc}, {"BITMAP", ScreenTag::Bitmap},
        {"BUTTON", ScreenTag::Button},     {"PROGRESSBAR", ScreenTag::ProgressBar},
        {"EMPTY", ScreenTag::Empty},
    };
    for (const auto& t : tags) {
        if (std::strcmp(text, t.text) == 0) {
            *tag = t.tag;
            return true;
        }
    }
    return false;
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

// Takes the attributes of one tag into `v`, which holds the values in force:
// FILE and NAME carry over from tag to tag, W and H from EMPTY to EMPTY; X,
// Y, T and G start at 0 for every sprite tag. The attributes count in their
// order, so that a repeated attribute counts by its last occurrence. FILE is
// taken from every tag (an EMPTY's too, though it has no picture of its
// own), NAME from every tag but STARTDOC, W and H from EMPTY tags only. An
// attribute without a value counts as an empty text or 0.
void gather(const MarkupNode* node, ScreenTag tag, ScreenItem& v)
{
    if (tag != ScreenTag::StartDoc) {
        v.x = v.y = v.keyed = v.group = 0;
    }
    for (const MarkupAttribute* a = node->attributes; a; a = a->next) {
        if (!a->name)
            continue;
        const char* n = a->name;
        const char* value = a->value ? a->value : "";
        if (std::strcmp(n, "FILE") == 0) {
            v.file = value;
        } else if (tag == ScreenTag::StartDoc) {
            continue;
        } else if (std::strcmp(n, "NAME") == 0) {
            v.name = value;
        } else if (std::strcmp(n, "X") == 0) {
            v.x = number(a->value);
        } else if (std::strcmp(n, "Y") == 0) {
            v.y = number(a->value);
        } else if (tag == ScreenTag::Empty) {
            if (std::strcmp(n, "W") == 0)
                v.width = number(a->value);
            else if (std::strcmp(n, "H") == 0)
                v.height = number(a->value);
        } else if (std::strcmp(n, "T") == 0) {
            v.keyed = number(a->value);
        } else if (std::strcmp(n, "G") == 0) {
            v.group = number(a->value);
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

std::vector<ScreenItem> screen_definition_read(const MarkupFile* parsed, bool with_start_doc)
{
    std::vector<ScreenItem> items;
    ScreenItem v;
    // Opening and closing tags alike: a closing BITMAP is one more BITMAP
    // without attributes.
    for (const MarkupNode* node = parsed->first; node; node = node->next) {
        ScreenTag tag = ScreenTag::Bitmap;
        if (node->type != NODE_TAG || !tag_of(node->text, &tag))
            continue;
        if (tag == ScreenTag::StartDoc && !with_start_doc)
            continue;
        gather(node, tag, v);
        ScreenItem item = v;
        item.tag = tag;
        item.node = node;
        if (tag == ScreenTag::StartDoc && item.file.size() > sizeof start_document - 1)
            item.file.resize(sizeof start_document - 1);
        items.push_back(std::move(item));
    }
    return items;
}

int screen_definition_load(SpriteList* list, const char* file, bool* start_met)
{
    if (!file)
        file = "";
    MarkupFilePtr parsed = parse(file);
    for (const ScreenItem& v : screen_definition_read(parsed.get())) {
        switch (v.tag) {
        case ScreenTag::StartDoc:
            std::memcpy(start_document, v.file.c_str(), v.file.size() + 1);
            if (start_met)
                *start_met = true;
            break;
        case ScreenTag::Bitmap:
            sprite_add_bitmap(list, v.file.c_str(), v.name.c_str(), v.x, v.y, v.keyed, v.group);
            break;
        case ScreenTag::Button:
            sprite_add_button(list, v.file.c_str(), v.name.c_str(), v.x, v.y, v.keyed, v.group);
            break;
        case ScreenTag::ProgressBar:
            sprite_add_progress_bar(list, v.file.c_str(), v.name.c_str(), v.x, v.y, v.keyed, v.group);
            break;
        case ScreenTag::Empty:
            sprite_add_empty(list, v.name.c_str(), v.x, v.y, v.width, v.height);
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
    // STARTDOC is skipped here, so its FILE is not carried over.
    for (const ScreenItem& v : screen_definition_read(parsed.get(), false)) {
        if (v.tag != ScreenTag::Bitmap || !name || v.name != name)
            continue;
        std::string why;
        std::unique_ptr<Image> image = picture_load(v.file.c_str(), PICTURE_MAX_PIXELS, &why);
        if (!image) {
            if (!why.empty())
                std::fprintf(stderr, "zanto: %s refused: %s\n", v.file.c_str(), why.c_str());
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

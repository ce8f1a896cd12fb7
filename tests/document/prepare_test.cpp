// Preparation: fonts, sizes and pictures given to the nodes.
#include <cstring>
#include "fixture.h"

namespace doctest {
namespace {

using Prepare = DocumentTest;

// Sizes of words in the two test fonts: font1 advances 5 a character and 5 a
// space, big advances 10 a character and 9 a space.
struct WordCase {
    const char* source;
    const char* word;
    int width;
    int height;
    const char* font;
};

TEST_F(Prepare, WordSizes) {
    const WordCase cases[] = {
        {"abc def", "abc", 20, 8, "font1.bmp"},         // followed by a space: one space wider
        {"abc<B>def", "abc", 15, 8, "font1.bmp"},       // followed by a tag: no space
        {"x abc", "abc", 15, 8, "font1.bmp"},           // the last word of a real file
        {"<FONT NAME=big.bmp>ab cd", "ab", 29, 16, "big.bmp"},
        {"a_b ", "a_b", 5 + 5 + 5 + 5, 8, "font1.bmp"},  // '_' has no glyph: a space's advance
        {"<FONT NAME=big.bmp>x <FONT NAME=font1.bmp>ab ", "ab", 15, 8, "font1.bmp"},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.source);
        dv.screen.current_font = nullptr;
        MarkupFile* f = parse(c.source);
        MarkupNode* n = word(f, c.word);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->width, c.width);
        EXPECT_EQ(n->height, c.height);
        ASSERT_NE(n->font, nullptr);
        EXPECT_STREQ(n->font->name, c.font);
        EXPECT_EQ(n->align, ALIGN_NONE);
    }
}

TEST_F(Prepare, EmptyWordsAreUnlinked) {
    // Preformatted text makes empty words for empty lines.
    MarkupFile* f = parse("<PRE>\nab\n\ncd\n</PRE>");
    int words = 0;
    MarkupNode* last = nullptr;
    for (MarkupNode* n = f->first; n; n = n->next) {
        if (n->type == NODE_TEXT) {
            EXPECT_NE(n->text[0], 0);
            ++words;
        }
        last = n;
    }
    EXPECT_EQ(words, 2);
    EXPECT_EQ(f->last, last);

    // By hand: empty words at the start, in the middle and at the end.
    MarkupFile* g = keep(markup_file_new("hand"));
    const char* texts[] = {"", "a", "", "", "b", ""};
    for (const char* t : texts) {
        MarkupNode* n = markup_node_append(g);
        markup_node_set_text(n, t);
        n->type = NODE_TEXT;
    }
    prepare_document(dv, g);
    ASSERT_NE(g->first, nullptr);
    EXPECT_STREQ(g->first->text, "a");
    ASSERT_NE(g->first->next, nullptr);
    EXPECT_STREQ(g->first->next->text, "b");
    EXPECT_EQ(g->first->next->next, nullptr);
    EXPECT_EQ(g->last, g->first->next);
}

TEST_F(Prepare, CurrentFontSurvivesBetweenDocuments) {
    parse("one <FONT NAME=big.bmp>");
    MarkupFile* second = parse("two three");
    EXPECT_STREQ(word(second, "two")->font->name, "big.bmp");
    // Once forgotten (a screen change) text falls back to font1.bmp.
    document_forget_screen(dv);
    MarkupFile* third = parse("four");
    EXPECT_EQ(word(third, "four")->font, font1);
}

struct FontCase {
    const char* source;
    const char* expected;  // font of the word "w"
};

TEST_F(Prepare, FontTag) {
    Sprite* button = sprite_add_bitmap(dv.screen.sprite_list, "red.bmp", "knob", 0, 0, 0, 1);
    ASSERT_NE(button, nullptr);
    const FontCase cases[] = {
        {"<FONT NAME=big.bmp>w", "big.bmp"},                // loaded by file name
        {"<FONT NAME=font1.bmp>w", "font1.bmp"},            // found on the screen
        {"<FONT NAME=big.bmp><FONT NAME=nothing.raw>w", "font1.bmp"},  // neither: falls back
        {"<FONT NAME=knob>w", "font1.bmp"},                 // a picture is no font
        {"<FONT NAME=big.bmp NAME=font1.bmp>w", "font1.bmp"},  // in order, the last wins
        {"<FONT SIZE=3>w", "font1.bmp"},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.source);
        dv.screen.current_font = nullptr;
        MarkupFile* f = parse(c.source);
        ASSERT_NE(word(f, "w")->font, nullptr);
        EXPECT_STREQ(word(f, "w")->font->name, c.expected);
    }
    // One sprite per font file, however often it is named.
    int bigs = 0;
    for (Sprite* s = dv.screen.sprite_list->head; s; s = s->next) bigs += std::strcmp(s->name, "big.bmp") == 0;
    EXPECT_EQ(bigs, 1);
}

struct ImageCase {
    const char* source;
    bool has_picture;
    int width, height, align, transparent;
};

TEST_F(Prepare, ImageTag) {
    const ImageCase cases[] = {
        {"<IMG NAME=red.bmp>", true, 30, 20, ALIGN_NONE, 0},
        {"<IMG NAME=red.bmp ALIGN=left>", true, 30, 20, ALIGN_LEFT, 0},
        {"<IMG NAME=red.bmp ALIGN=right>", true, 30, 20, ALIGN_RIGHT, 0},
        {"<IMG NAME=red.bmp ALIGN=none>", true, 30, 20, ALIGN_NONE, 0},
        {"<IMG NAME=red.bmp ALIGN=LEFT>", true, 30, 20, ALIGN_NONE, 0},    // capitals: like a word
        {"<IMG ALIGN=left NAME=red.bmp>", true, 30, 20, ALIGN_NONE, 0},    // NAME resets the side
        {"<IMG NAME=red.bmp ALIGN=left ALIGN=centre>", true, 30, 20, ALIGN_LEFT, 0},
        {"<IMG NAME=blue.bmp I=1>", true, 40, 10, ALIGN_NONE, 1},
        {"<IMG NAME=blue.bmp I=2>", true, 40, 10, ALIGN_NONE, 0},
        {"<IMG ALIGN=left>", false, 0, 0, ALIGN_LEFT, 0},                  // no name: no picture
        {"<IMG NAME=red.bmp></IMG>", true, 30, 20, ALIGN_NONE, 0},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.source);
        MarkupFile* f = parse(c.source);
        MarkupNode* n = tag(f, "IMG");
        EXPECT_EQ(n->picture != nullptr, c.has_picture);
        EXPECT_EQ(n->width, c.width);
        EXPECT_EQ(n->height, c.height);
        EXPECT_EQ(n->align, c.align);
        EXPECT_EQ(n->transparent, c.transparent);
    }
}

TEST_F(Prepare, PicturesAreSharedSpritesOfGroup257) {
    MarkupFile* f = parse("<IMG NAME=tall.bmp I=1> <IMG NAME=tall.bmp>");
    MarkupNode* a = tag(f, "IMG", 0);
    MarkupNode* b = tag(f, "IMG", 1);
    ASSERT_NE(a->picture, nullptr);
    EXPECT_EQ(a->picture, b->picture);
    EXPECT_STREQ(a->picture->name, "tall.bmp");
    EXPECT_EQ(a->picture->group, 257);
    EXPECT_EQ(a->picture->kind, SPRITE_BITMAP);
    // The first IMG that made the sprite decides its transparency for both.
    EXPECT_EQ(a->picture->keyed, 1);
    EXPECT_EQ(b->transparent, 0);
    // A closing IMG has no name, so it gets nothing.
    MarkupFile* g = parse("<IMG NAME=red.bmp></IMG>");
    MarkupNode* closing = tag(g, "IMG", 1);
    EXPECT_EQ(closing->kind, KIND_CLOSE);
    EXPECT_EQ(closing->picture, nullptr);
}

}  // namespace
}  // namespace doctest

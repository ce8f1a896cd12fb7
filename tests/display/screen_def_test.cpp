// Screen definitions: the vocabulary, the values carried from tag to tag,
// closing tags, the start document, the picture-size query, the failures,
// and a whole screen drawn and saved as PNG.
#include <cstring>
#include <fstream>
#include <string>

#include "display/screen_def.h"
#include "display_fixtures.h"

namespace {

// Writes the text byte for byte, with no newline translation; the temporary stream is closed at
// the end of the statement, so the file is complete before the loader opens it.
void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Each test starts from an empty sprite list and three solid BMPs of distinct sizes (40 x 30, 6 x
// 8, 10 x 4), so a sprite's width and height show which file it was loaded from.
class ScreenDef : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // start_document is not reset by a load (a screen without STARTDOC keeps the old value),
        // so clearing it here keeps one test's start document out of the next.
        start_document[0] = '\0';
        list = sprite_list_create();
        write_solid_bmp("tlo.bmp", 40, 30, 0x102030);
        write_solid_bmp("btn.bmp", 6, 8, 0xA0A0A0);
        write_solid_bmp("bar.bmp", 10, 4, 0x00C000);
    }
    void TearDown() override
    {
        // Tests that replace `list` keep the member pointing at the live list, so this frees
        // whichever list the test ended with.
        sprite_list_destroy(list);
        DisplayTest::TearDown();
    }
    // The sprites of the list, in order.
    std::vector<Sprite*> sprites() const
    {
        std::vector<Sprite*> all;
        // Follows `next` from the head, so the vector is in list order, which the tests take to be
        // the order of the tags in the file.
        for (Sprite* s = list->head; s; s = s->next)
            all.push_back(s);
        return all;
    }
    SpriteList* list = nullptr;
};

TEST_F(ScreenDef, TagsMakeSpritesInFileOrder)
{
    write_text("main.sdl",
               "<BITMAP FILE=tlo.bmp NAME=tlo0 X=0 Y=0>\n"
               "<BUTTON FILE=btn.bmp NAME=next X=5 Y=6 T=1 G=2>\n"
               "<PROGRESSBAR FILE=bar.bmp NAME=page X=7 Y=8>\n"
               "<EMPTY NAME=viewport X=1 Y=2 W=30 H=20>\n"
               "<STARTDOC FILE=index.hdp>\n"
               "some text that is ignored <UNKNOWN A=1>\n");
    bool start_met = false;
    // Neither the loose text nor the unknown tag makes a sprite, and neither does STARTDOC, so
    // these six lines give four sprites.
    EXPECT_EQ(screen_definition_load(list, "main.sdl", &start_met), 1);
    std::vector<Sprite*> all = sprites();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_STREQ(all[0]->name, "tlo0");
    EXPECT_EQ(all[0]->kind, SPRITE_BITMAP);
    EXPECT_EQ(all[0]->width, 40);
    EXPECT_STREQ(all[1]->name, "next");
    EXPECT_EQ(all[1]->kind, SPRITE_BUTTON);
    EXPECT_EQ(all[1]->x, 5);
    EXPECT_EQ(all[1]->y, 6);
    EXPECT_EQ(all[1]->keyed, 1);
    EXPECT_EQ(all[1]->group, 2);
    EXPECT_EQ(all[2]->kind, SPRITE_PROGRESS_BAR);
    EXPECT_EQ(all[2]->x, 7);
    EXPECT_EQ(all[2]->keyed, 0);  // T starts at 0 for every tag
    EXPECT_EQ(all[2]->group, 0);
    EXPECT_EQ(all[3]->kind, SPRITE_EMPTY);
    // An EMPTY has no picture; its W and H land in the first frame's size rather than in width and
    // height.
    EXPECT_EQ(all[3]->frame_w[0], 30);
    EXPECT_EQ(all[3]->frame_h[0], 20);
    EXPECT_STREQ(start_document, "index.hdp");
    EXPECT_TRUE(start_met);
}

TEST_F(ScreenDef, SmallLettersWorkAndValuesKeepTheirCase)
{
    write_text("small.sdl", "<bitmap file=tlo.bmp name=Tlo0 x=3 y=4 t=1 g=300>");
    screen_definition_load(list, "small.sdl");
    std::vector<Sprite*> all = sprites();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_STREQ(all[0]->name, "Tlo0");
    EXPECT_EQ(all[0]->x, 3);
    EXPECT_EQ(all[0]->y, 4);
    EXPECT_EQ(all[0]->keyed, 1);
    EXPECT_EQ(all[0]->group, 300);
    // Finding is case-sensitive: "Tlo0" as written is not found as "tlo0".
    EXPECT_EQ(sprite_find_by_name(list, "tlo0"), nullptr);
}

TEST_F(ScreenDef, FileAndNameCarryOverButPositionsStartAtZero)
{
    write_text("carry.sdl",
               "<BITMAP FILE=btn.bmp NAME=tlo0 X=9 Y=9 T=1 G=1>\n"
               "<BUTTON>\n"
               "<EMPTY NAME=a X=1 Y=1 W=11 H=12>\n"
               "<EMPTY NAME=b X=2>\n"
               "<BITMAP Y=3>\n");
    // Traced: the BUTTON gets btn.bmp (width 6) and the name tlo0 but X, Y, T and G at zero; the
    // EMPTY "b" keeps W=11 and H=12 but not Y; the last BITMAP takes btn.bmp and the name "b".
    screen_definition_load(list, "carry.sdl");
    std::vector<Sprite*> all = sprites();
    ASSERT_EQ(all.size(), 5u);
    // The button takes the bitmap's FILE and NAME; a find still gives the bitmap.
    EXPECT_STREQ(all[1]->name, "tlo0");
    EXPECT_EQ(all[1]->kind, SPRITE_BUTTON);
    EXPECT_EQ(all[1]->width, 6);
    EXPECT_EQ(all[1]->x, 0);
    EXPECT_EQ(all[1]->keyed, 0);
    EXPECT_EQ(all[1]->group, 0);
    // With two sprites named tlo0, the find gives the one earlier in the list.
    EXPECT_EQ(sprite_find_by_name(list, "tlo0"), all[0]);
    // The second EMPTY has the first one's size.
    EXPECT_EQ(all[3]->frame_w[0], 11);
    EXPECT_EQ(all[3]->frame_h[0], 12);
    EXPECT_EQ(all[3]->x, 2);
    EXPECT_EQ(all[3]->y, 0);
    // The last BITMAP takes FILE from the first and NAME from the EMPTY.
    EXPECT_STREQ(all[4]->name, "b");
    EXPECT_EQ(all[4]->width, 6);
    EXPECT_EQ(all[4]->y, 3);
}

TEST_F(ScreenDef, FileWrittenOnAnEmptyTagCarriesOverToTheNextPicture)
{
    // An EMPTY has no picture, but its FILE is a value seen like any other.
    write_text("emptyfile.sdl",
               "<BITMAP FILE=tlo.bmp NAME=tlo0>\n"
               "<EMPTY NAME=area FILE=btn.bmp W=2 H=2>\n"
               "<BUTTON NAME=next>\n");
    screen_definition_load(list, "emptyfile.sdl");
    std::vector<Sprite*> all = sprites();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]->kind, SPRITE_EMPTY);
    EXPECT_EQ(all[1]->surface, nullptr);
    EXPECT_EQ(all[2]->width, 6);  // btn.bmp, not tlo.bmp
    EXPECT_EQ(all[2]->height, 8);
    // The size query gathers the same way.
    write_text("emptysize.sdl", "<EMPTY NAME=x FILE=btn.bmp W=1 H=1><BITMAP NAME=tlo0>");
    int w = 0, h = 0;
    // The BITMAP has no FILE of its own, so the query sizes it by btn.bmp, taken from the EMPTY: 6
    // x 8.
    screen_definition_picture_size("emptysize.sdl", "tlo0", &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 8);
}

TEST_F(ScreenDef, NameWrittenOnStartDocIsNotCarried)
{
    write_text("sdname.sdl", "<BITMAP FILE=tlo.bmp NAME=tlo0><STARTDOC FILE=btn.bmp NAME=doc><BITMAP>");
    // NAME on the STARTDOC is dropped while its FILE is kept, so the last BITMAP is tlo0 drawn
    // from btn.bmp.
    screen_definition_load(list, "sdname.sdl");
    std::vector<Sprite*> all = sprites();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[1]->name, "tlo0");
    EXPECT_EQ(all[1]->width, 6);  // the STARTDOC's FILE is carried
}

TEST_F(ScreenDef, ClosingTagIsOneMoreSpriteWithTheCarriedValues)
{
    // The closing tag reads as a second BITMAP with no attributes: FILE and NAME carry over, X, Y,
    // T and G start at zero.
    write_text("closing.sdl", "<BITMAP FILE=btn.bmp NAME=pic X=4 Y=5 T=1 G=7></BITMAP>");
    screen_definition_load(list, "closing.sdl");
    std::vector<Sprite*> all = sprites();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[1]->name, "pic");
    EXPECT_EQ(all[1]->width, 6);
    EXPECT_EQ(all[1]->x, 0);
    EXPECT_EQ(all[1]->y, 0);
    EXPECT_EQ(all[1]->keyed, 0);
    EXPECT_EQ(all[1]->group, 0);
}

TEST_F(ScreenDef, TheLastStartDocWinsAndSurvivesBetweenScreens)
{
    write_text("two.sdl", "<STARTDOC FILE=first.zml><STARTDOC FILE=second.zml>");
    screen_definition_load(list, "two.sdl");
    EXPECT_STREQ(start_document, "second.zml");
    write_text("none.sdl", "<EMPTY NAME=x W=1 H=1>");
    screen_definition_load(list, "none.sdl");
    EXPECT_STREQ(start_document, "second.zml");
}

TEST_F(ScreenDef, StartDocFileCarriesOverToTheNextPicture)
{
    write_text("sdfile.sdl", "<STARTDOC FILE=btn.bmp><BITMAP NAME=pic>");
    screen_definition_load(list, "sdfile.sdl");
    ASSERT_NE(sprite_find_by_name(list, "pic"), nullptr);
    EXPECT_EQ(sprite_find_by_name(list, "pic")->width, 6);
}

TEST_F(ScreenDef, LongStartDocIsCutToTheBuffer)
{
    std::string name(1500, 'd');
    write_text("long.sdl", "<STARTDOC FILE=" + name + ">");
    screen_definition_load(list, "long.sdl");
    // 1500 characters come back as 1023.
    EXPECT_EQ(std::strlen(start_document), 1023u);
}

TEST_F(ScreenDef, QuotesStayInValuesAndRepeatedAttributesCountLast)
{
    // Quotes are part of the value, so NAME keeps them and X="5" reads as 0 because the text
    // starts with a quote; for repeated Y and H the last one counts (8 and 6).
    write_text("quotes.sdl", "<EMPTY NAME=\"tlo0\" X=\"5\" Y=1 Y=8 W=3 H=4 H=6>");
    screen_definition_load(list, "quotes.sdl");
    std::vector<Sprite*> all = sprites();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_STREQ(all[0]->name, "\"tlo0\"");
    EXPECT_EQ(all[0]->x, 0);
    EXPECT_EQ(all[0]->y, 8);
    EXPECT_EQ(all[0]->frame_h[0], 6);
}

TEST_F(ScreenDef, NumbersReadLikeAtoi)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"12", 12}, {"-7", -7}, {"+3", 3}, {"9px", 9}, {"px", 0}, {"", 0}};
    for (const Case& c : cases) {
        // A leading sign is read, trailing text is ignored, and text with no leading digits, or
        // none at all, gives 0.
        write_text("num.sdl", std::string("<EMPTY NAME=n W=1 H=1 X=") + c.text + ">");
        // A fresh list for each case, so its head is the sprite from that case's file.
        SpriteList* l = sprite_list_create();
        screen_definition_load(l, "num.sdl");
        ASSERT_NE(l->head, nullptr) << c.text;
        EXPECT_EQ(l->head->x, c.value) << c.text;
        sprite_list_destroy(l);
    }
}

TEST_F(ScreenDef, MissingFilesAreFatal)
{
    // Loading and the size query give the same message for a missing definition file.
    EXPECT_EQ(fatal_message_of([&] { screen_definition_load(list, "absent.sdl"); }),
              "Can't load SDL ! [absent.sdl] - file not found");
    int w = 0, h = 0;
    EXPECT_EQ(fatal_message_of([&] { screen_definition_picture_size("absent.sdl", "tlo0", &w, &h); }),
              "Can't load SDL ! [absent.sdl] - file not found");
    write_text("nopic.sdl", "<BITMAP FILE=nothere.bmp NAME=tlo0>");
    EXPECT_EQ(fatal_message_of([&] { screen_definition_load(list, "nopic.sdl"); }),
              "Error while loading bitmap - [nothere.bmp] - probably file not found");
    // For a missing picture, loading names the file, while the size query only reports "SDL
    // error!".
    EXPECT_EQ(fatal_message_of([&] { screen_definition_picture_size("nopic.sdl", "tlo0", &w, &h); }), "SDL error!");
}

TEST_F(ScreenDef, PictureSizeOfTheFirstBitmapOfThatName)
{
    write_text("size.sdl",
               "<BUTTON FILE=btn.bmp NAME=tlo0>"
               "<BITMAP FILE=tlo.bmp NAME=tlo0>"
               "<BITMAP FILE=bar.bmp NAME=tlo0>");
    int w = -1, h = -1;
    // The BUTTON named tlo0 is passed over and the first BITMAP counts: 40 x 30 from tlo.bmp, not
    // btn.bmp's 6 x 8 or bar.bmp's 10 x 4.
    EXPECT_EQ(screen_definition_picture_size("size.sdl", "tlo0", &w, &h), 1);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    // No such bitmap: the size is left alone.
    w = h = -1;
    // A name with no BITMAP still returns 1, leaving the outputs as they were.
    EXPECT_EQ(screen_definition_picture_size("size.sdl", "other", &w, &h), 1);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

TEST_F(ScreenDef, PictureSizeDoesNotCarryTheStartDocFile)
{
    write_text("sdsize.sdl", "<STARTDOC FILE=tlo.bmp><BITMAP NAME=tlo0>");
    int w = 0, h = 0;
    // Unlike loading, the size query does not carry a FILE from a STARTDOC, so the BITMAP has no
    // picture and the query ends with "SDL error!".
    EXPECT_EQ(fatal_message_of([&] { screen_definition_picture_size("sdsize.sdl", "tlo0", &w, &h); }),
              "SDL error!");
}

TEST_F(ScreenDef, ScreenIsDrawnAndSavedAsPng)
{
    write_text("shot.sdl",
               "<BITMAP FILE=tlo.bmp NAME=tlo0>\n"
               "<BUTTON FILE=btn.bmp NAME=ok X=30 Y=20>\n"
               "<PROGRESSBAR FILE=bar.bmp NAME=page X=2 Y=24 G=1>\n");
    int w = 0, h = 0;
    // The display is sized from the background picture before any sprite is loaded, so the screen
    // is 40 x 30.
    screen_definition_picture_size("shot.sdl", "tlo0", &w, &h);
    ASSERT_EQ(w, 40);
    display_reset();
    display_init(w, h, 0);
    // The list is replaced, not just reused, so `list` still points at the list that TearDown
    // frees.
    sprite_list_destroy(list);
    list = sprite_list_create();
    screen_definition_load(list, "shot.sdl");
    sprite_find_by_name(list, "page")->progress = 128;
    sprite_list_redraw(list);
    EXPECT_EQ(px(0, 0), 0x102030u);
    EXPECT_EQ(px(30, 20), 0xA0A0A0u);   // released frame, 4 rows
    // The button picture is 8 rows tall, but only 4 rows are drawn, so row 24 (20 + 4) shows the
    // background again.
    EXPECT_EQ(px(30, 24), 0x102030u);
    // The bar's top-left pixel at (2, 24) shows the bar's colour, and it is drawn over the
    // background.
    EXPECT_EQ(px(2, 24), 0x00C000u);
    ASSERT_EQ(display_screenshot("screen.png"), 1);
    FILE* f = std::fopen("screen.png", "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    // Only the eight-byte PNG signature is checked; the pixels in the file are not.
    EXPECT_EQ(std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0);
}

}  // namespace

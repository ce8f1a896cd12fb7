// The link dispatcher's history and the document cache, in process: the
// shell's fixture magazine as plain files in a scratch folder (plus a few
// documents and screens of these tests), a screen loaded on SDL's dummy video
// driver, and open_link, history_back and history_home called directly, as
// the input handlers call them. The sanitizer build also checks that nothing
// reads a document the cache has freed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/document_cache.h"
#include "app/input.h"
#include "app/links.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/window.h"
#include "app/viewer.h"
#include "display/display.h"
#include "display/screen_def.h"
#include "display/sprite.h"
#include "document/document.h"
#include "document/engine.h"
#include "markup/markup.h"
#include "platform/platform.h"
#include "tests/kit/kit.h"
#include "tests/shell/fixture_files.h"
#include "tests/shell/test_util.h"

namespace {

// The back stack as at start: every entry empty. (A History holds megabytes
// of saved link areas, so the fresh one is made on the heap.)
void fresh_history() {
    auto fresh = std::make_unique<History>();
    viewer.history = *fresh;
}

// Screen chains: every screen's start document is the next screen, the last
// one's is a document.
constexpr int NESTING_LIMIT = 16;

std::unique_ptr<kit::TempDir> scratch;  // the fixture magazine's folder, for the suite
std::string folder;

// A 320 x 240 screen of the fixture's pictures whose start document is `start`.
std::string screen(const std::string& start) {
    return "<BITMAP FILE=main.bmp NAME=tlo0 X=0 Y=0 T=0 G=0>\n"
           "<EMPTY NAME=viewport X=10 Y=30 W=280 H=200>\n"
           "<EMPTY NAME=title X=10 Y=4 W=280 H=20>\n"
           "<PROGRESSBAR FILE=bar.bmp NAME=page X=10 Y=232 T=0 G=0>\n"
           "<STARTDOC FILE=" + start + ">\n";
}

std::string link(const std::string& target, const std::string& text) {
    return "<LINK NAME=" + target + ">" + text + "</LINK><B>\n";
}

void write_test_files() {
    auto file = [](const std::string& name, const std::string& text) { write_file(folder + "/" + name, text); };
    file("hist.sdl", screen("start.zml"));
    file("start.zml", "<TITLE NAME=Start>\n" + link("a.zml", "alpha") + link("b.zml", "beta") + link("long.zml", "long"));
    // Sixty lines of ten pixels, each a link, with a section half way down:
    // far longer than the 200-pixel viewport.
    std::string long_text = "<TITLE NAME=Long>\n";
    for (int i = 0; i < 60; i++) {
        if (i == 30) long_text += "<SECTION NAME=#mid>";
        long_text += link("a.zml", "line " + std::to_string(i));
    }
    file("long.zml", long_text);
    for (const char* name : {"a", "b", "c"})
        file(std::string(name) + ".zml", std::string("<TITLE NAME=") + name + ">\n" + link("start.zml", "start") +
                                             link("long.zml", "long") + link("long.zml#mid", "middle"));
    for (int i = 0; i < 130; i++) {
        const std::string n = std::to_string(i);
        file("d" + n + ".zml", "<TITLE NAME=d" + n + ">\n" + link("start.zml", "doc " + n));
    }
    // Immediate links to pages: the first replaces itself while being laid
    // out, the second opens itself again from inside its own layout.
    file("replace.hdp", link("a.zml", "before") + "<IMMLINK NAME=c.hdp>after\n");
    file("c.hdp", "<TITLE NAME=C>\n" + link("start.zml", "replacement"));
    file("self.hdp", link("a.zml", "before") + "<IMMLINK NAME=self.hdp>after\n");
    for (int length : {NESTING_LIMIT, NESTING_LIMIT + 1}) {
        const std::string chain = "n" + std::to_string(length) + "_";
        for (int i = 1; i <= length; i++) {
            const std::string next = i < length ? chain + std::to_string(i + 1) + ".sdl" : "end" + std::to_string(length) + ".zml";
            file(chain + std::to_string(i) + ".sdl", screen(next));
        }
        file("end" + std::to_string(length) + ".zml", "<TITLE NAME=End>\n" + link("start.zml", "end"));
    }
    // Documents with pictures: two share one, one has its own.
    file("shared.bmp", kit::bmp_bytes(kit::canvas_of(16, 12, [](int x, int y) { return uint32_t(x * 16 + y); })));
    file("own.bmp", kit::bmp_bytes(kit::canvas_of(8, 8, [](int, int) { return 0x00FF00u; })));
    file("pic1.zml", "<TITLE NAME=P1>\n<IMG NAME=shared.bmp>\n" + link("pic2.zml", "two"));
    file("pic2.zml", "<TITLE NAME=P2>\n<IMG NAME=shared.bmp> <IMG NAME=own.bmp>\n" + link("start.zml", "start"));
}

std::string shown() { return viewer.doc.page.current_document && viewer.doc.page.current_document->name ? viewer.doc.page.current_document->name : "-"; }

std::string entry_name(int k) {
    const MarkupFile* d = viewer.history.entries[k].document;
    return d && d->name ? d->name : "-";
}

// The reader moves the keyboard selection to area `index`.
void select(int index) {
    clear_link_selection();
    viewer.doc.page.selected_link = index;
    if (index >= 0 && index < viewer.doc.page.link_area_count) viewer.doc.page.link_areas[index].selected = 1;
}

// The main loop's frame: the document is drawn (and counts as drawn).
void draw() {
    viewer.doc.page.redraw_pending = 1;
    draw_document(viewer.doc);
}

struct HistoryTest : ::testing::Test {
    std::unique_ptr<ScopedCwd> cwd;

    static void SetUpTestSuite() {
        scratch = std::make_unique<kit::TempDir>("zanto-history", std::filesystem::temp_directory_path());
        folder = scratch->path.string();
        write_fixture_files(folder.c_str());
        write_test_files();
    }
    static void TearDownTestSuite() {
        if (display.initialised) display_reset();
        if (viewer.display_created) platform_shutdown();
        viewer.display_created = 0;
        viewer.main_window = 0;
        scratch.reset();
    }

    void SetUp() override {
        cwd = std::make_unique<ScopedCwd>(folder);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(window_class_register());
        links_install_hooks();
        fresh_history();
        viewer.settings.fullscreen = 0;
        ASSERT_EQ(load_screen("hist.sdl"), 1);
        ASSERT_EQ(shown(), "start.zml");
        ASSERT_EQ(viewer.history.depth, 1);
    }

    // As shutdown does: everything that borrows is forgotten, then the cache
    // lets every document go.
    void TearDown() override {
        if (viewer.doc.screen.sprite_list) sprite_list_destroy(viewer.doc.screen.sprite_list);
        viewer.doc.screen.sprite_list = nullptr;
        viewer.doc.screen.line_sprite = nullptr;
        fresh_history();
        viewer.doc.page.current_document = nullptr;
        viewer.doc.page.link_area_count = 0;
        document_forget_screen(viewer.doc);
        document_cache_clear();
        viewer.doc.page = Page{};
        cwd.reset();
    }
};

// ---- Back, home and show again ------------------------------------------------

struct DrawnCase {
    const char* name;
    bool drawn;  // each document drawn before the next is opened: back restores its saved layout
};
const DrawnCase DRAWN_CASES[] = {{"laid out again", false}, {"restored from the saved layout", true}};

TEST_F(HistoryTest, BackRestoresTheScrollPositionAndTheSelection) {
    for (const DrawnCase& c : DRAWN_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load_screen("hist.sdl"), 1);
        if (c.drawn) draw();
        open_link("long.zml");
        if (c.drawn) draw();
        viewer.doc.page.scroll_position = 57;
        select(3);
        open_link("a.zml");
        if (c.drawn) draw();
        ASSERT_EQ(shown(), "a.zml");
        EXPECT_EQ(viewer.doc.page.scroll_position, 0);
        EXPECT_EQ(viewer.history.depth, 3);

        ASSERT_EQ(history_back(), 1);
        EXPECT_EQ(shown(), "long.zml");
        EXPECT_EQ(viewer.history.depth, 2);
        EXPECT_EQ(viewer.doc.page.scroll_position, 57);
        EXPECT_EQ(viewer.doc.page.selected_link, 3);
        ASSERT_EQ(viewer.doc.page.link_area_count, 60);
        for (int i = 0; i < viewer.doc.page.link_area_count; i++) EXPECT_EQ(viewer.doc.page.link_areas[i].selected, i == 3 ? 1 : 0) << i;
        EXPECT_STREQ(viewer.doc.page.link_areas[3].target, "a.zml");

        ASSERT_EQ(history_back(), 1);
        EXPECT_EQ(shown(), "start.zml");
        EXPECT_EQ(viewer.history.depth, 1);
        EXPECT_EQ(viewer.doc.page.scroll_position, 0);
        // The first document is as far back as it goes.
        EXPECT_EQ(history_back(), 0);
        EXPECT_EQ(shown(), "start.zml");
        EXPECT_EQ(viewer.history.depth, 1);
    }
}

TEST_F(HistoryTest, ShowAgainRestoresTheSelectionAtScrollZero) {
    for (const DrawnCase& c : DRAWN_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load_screen("hist.sdl"), 1);
        open_link("long.zml");
        if (c.drawn) draw();
        viewer.doc.page.scroll_position = 57;
        select(5);
        open_link("a.zml");
        if (c.drawn) draw();
        const MarkupFile* parsed = viewer.history.entries[1].document;
        const size_t documents = document_cache_size();

        open_link("long.zml");  // in the history: shown again, not parsed
        EXPECT_EQ(shown(), "long.zml");
        EXPECT_EQ(viewer.doc.page.current_document, parsed);
        EXPECT_EQ(document_cache_size(), documents);
        EXPECT_EQ(viewer.history.depth, 4);
        EXPECT_EQ(entry_name(3), "long.zml");
        EXPECT_EQ(viewer.doc.page.scroll_position, 0);
        EXPECT_EQ(viewer.doc.page.selected_link, 5);
        ASSERT_EQ(viewer.doc.page.link_area_count, 60);
        EXPECT_EQ(viewer.doc.page.link_areas[5].selected, 1);

        // Back from the second showing goes to the document before it.
        ASSERT_EQ(history_back(), 1);
        EXPECT_EQ(shown(), "a.zml");
    }
}

TEST_F(HistoryTest, HomeGoesToTheFirstDocumentAndLeavesTheOthersFindable) {
    viewer.doc.page.scroll_position = 11;
    select(1);
    open_link("long.zml");
    select(7);
    open_link("a.zml");
    open_link("b.zml");
    history_home();
    EXPECT_EQ(shown(), "start.zml");
    EXPECT_EQ(viewer.history.depth, 1);
    EXPECT_EQ(viewer.doc.page.scroll_position, 11);
    EXPECT_EQ(viewer.doc.page.selected_link, 1);

    // The entries above the depth are still found and shown again.
    const size_t documents = document_cache_size();
    open_link("long.zml");
    EXPECT_EQ(shown(), "long.zml");
    EXPECT_EQ(viewer.history.depth, 2);
    EXPECT_EQ(viewer.doc.page.selected_link, 7);
    EXPECT_EQ(document_cache_size(), documents);
}

TEST_F(HistoryTest, TheNewest128DocumentsAreKeptAndBackVisitsThemInOrder) {
    // start.zml, then d0 ... d129: the three oldest go.
    for (int i = 0; i < 130; i++) {
        open_link(("d" + std::to_string(i) + ".zml").c_str());
        viewer.doc.page.scroll_position = 1000 + i;  // where the reader leaves each one
    }
    ASSERT_EQ(viewer.history.depth, HISTORY_SIZE);
    for (int k = 0; k < HISTORY_SIZE; k++) EXPECT_EQ(entry_name(k), "d" + std::to_string(k + 2) + ".zml") << k;
    EXPECT_EQ(history_find("start.zml"), -1);
    EXPECT_EQ(history_find("d1.zml"), -1);
    EXPECT_LE(document_cache_size(), size_t(HISTORY_SIZE) + 1);

    for (int i = 128; i >= 2; i--) {
        ASSERT_EQ(history_back(), 1) << i;
        EXPECT_EQ(shown(), "d" + std::to_string(i) + ".zml");
        EXPECT_EQ(viewer.history.depth, i - 1);
        EXPECT_EQ(viewer.doc.page.scroll_position, 1000 + i);
    }
    EXPECT_EQ(history_back(), 0);
    EXPECT_EQ(shown(), "d2.zml");
}

TEST_F(HistoryTest, ShowingAgainWhenAllEntriesAreInUseMovesTheEntryDownWithTheOthers) {
    for (int i = 0; i < 130; i++) open_link(("d" + std::to_string(i) + ".zml").c_str());
    ASSERT_EQ(viewer.history.depth, HISTORY_SIZE);
    open_link("d60.zml");
    EXPECT_EQ(shown(), "d60.zml");
    EXPECT_EQ(viewer.history.depth, HISTORY_SIZE);
    EXPECT_EQ(entry_name(0), "d3.zml");
    EXPECT_EQ(entry_name(HISTORY_SIZE - 2), "d129.zml");
    EXPECT_EQ(entry_name(HISTORY_SIZE - 1), "d60.zml");
    ASSERT_EQ(history_back(), 1);
    EXPECT_EQ(shown(), "d129.zml");
}

// ---- Screens ------------------------------------------------------------------------

struct NestingCase {
    const char* first;        // the first screen of the chain
    const char* left_on;      // start_document afterwards: the last screen loaded names it
    const char* shown;        // the document on the screen afterwards
};

TEST_F(HistoryTest, AtMost16ScreensAreLoadedOneInsideAnother) {
    const NestingCase cases[] = {
        // 16 screens: all loaded, the last one's document shown.
        {"n16_1.sdl", "end16.zml", "end16.zml"},
        // 17 screens: the 17th is not loaded; the 16th stays without a document.
        {"n17_1.sdl", "n17_17.sdl", "-"},
        // Screens naming each other in a loop: the loop ends, the 16th
        // screen (loopb) naming loopa.
        {"loop.sdl", "loop.sdl", "-"},
        {"loopa.sdl", "loopa.sdl", "-"},
    };
    for (const NestingCase& c : cases) {
        SCOPED_TRACE(c.first);
        open_link(c.first);
        EXPECT_STREQ(start_document, c.left_on);
        EXPECT_EQ(shown(), c.shown);
        // The count starts again for the next screen link.
        open_link("hist.sdl");
        EXPECT_EQ(shown(), "start.zml");
        EXPECT_EQ(viewer.history.depth, 1);
    }
}

TEST_F(HistoryTest, AScreenChangeForgetsTheDocuments) {
    open_link("a.zml");
    open_link("long.zml");
    ASSERT_EQ(viewer.history.depth, 3);
    open_link("other.sdl");
    EXPECT_EQ(shown(), "other.zml");
    EXPECT_EQ(viewer.history.depth, 1);
    for (int k = 1; k < HISTORY_SIZE; k++) {
        EXPECT_EQ(viewer.history.entries[k].document, nullptr) << k;
        EXPECT_EQ(viewer.history.entries[k].saved_link_count, 0) << k;
    }
    EXPECT_EQ(history_find("a.zml"), -1);
    EXPECT_EQ(history_find("long.zml"), -1);
    EXPECT_EQ(history_back(), 0);
    // Only the new screen's document is left.
    EXPECT_EQ(document_cache_size(), 1u);

    // Opened again, a document of the old screen is parsed anew.
    open_link("a.zml");
    EXPECT_EQ(shown(), "a.zml");
    EXPECT_EQ(viewer.history.depth, 2);
    EXPECT_EQ(document_cache_size(), 2u);
}

// ---- The document cache -------------------------------------------------------------

TEST_F(HistoryTest, SectionLinksOpenedOverAndOverKeepAtMostOneParsePerEntry) {
    for (const DrawnCase& c : DRAWN_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load_screen("hist.sdl"), 1);
        int mid = -1;
        for (int i = 0; i < 300; i++) {
            open_link("long.zml#mid");  // a section: always parsed anew
            if (c.drawn) draw();
            if (i == 0) mid = viewer.doc.page.scroll_position;
            ASSERT_LE(document_cache_size(), size_t(HISTORY_SIZE) + 1) << i;
        }
        EXPECT_GT(mid, 0);
        EXPECT_EQ(shown(), "long.zml");
        EXPECT_EQ(viewer.history.depth, HISTORY_SIZE);
        // Each entry holds a parse of its own.
        std::set<const MarkupFile*> parses;
        for (const HistoryEntry& e : viewer.history.entries) parses.insert(e.document);
        EXPECT_EQ(parses.size(), size_t(HISTORY_SIZE));
        EXPECT_GE(document_cache_size(), size_t(HISTORY_SIZE));

        // Back through every entry after the collections: each still works,
        // and what is left behind goes.
        for (int depth = HISTORY_SIZE - 1; depth >= 1; depth--) {
            ASSERT_EQ(history_back(), 1);
            EXPECT_EQ(viewer.history.depth, depth);
            EXPECT_EQ(shown(), "long.zml");
            EXPECT_EQ(viewer.doc.page.scroll_position, mid);
            ASSERT_EQ(viewer.doc.page.link_area_count, 60);
            EXPECT_STREQ(viewer.doc.page.link_areas[59].target, "a.zml");
            // A drawn entry is restored without a layout: the engine's last
            // placed word still belongs to a document left behind.
            EXPECT_GE(document_cache_size(), size_t(depth));
            EXPECT_LE(document_cache_size(), size_t(depth) + (c.drawn ? 1 : 0));
            if (c.drawn) draw();
        }
    }
}

TEST_F(HistoryTest, DocumentsLeftBehindAreFreed) {
    open_link("a.zml");
    open_link("b.zml");
    EXPECT_EQ(document_cache_size(), 3u);
    ASSERT_EQ(history_back(), 1);  // b's entry is dropped, a is laid out again
    EXPECT_EQ(document_cache_size(), 2u);
    open_link("c.zml");
    open_link("a.zml#x");  // a second parse of a, in an entry of its own
    EXPECT_EQ(document_cache_size(), 4u);
    history_home();
    // Home keeps the entries above the depth: they may be shown again.
    EXPECT_EQ(document_cache_size(), 4u);
    open_link("b.zml");  // replaces the entry of a, above the depth
    EXPECT_EQ(viewer.history.depth, 2);
    EXPECT_EQ(entry_name(1), "b.zml");
    EXPECT_EQ(document_cache_size(), 4u);  // start, b; c and the second a above the depth
}

// The pictures a document placed on the screen go when the last document
// showing them is freed; those of documents still in the history stay.
TEST_F(HistoryTest, PicturesGoWithTheLastDocumentThatShowsThem) {
    SpriteList* list = viewer.doc.screen.sprite_list;
    ASSERT_EQ(list->document_bytes, 0);
    // Not drawn before going back: back lays the document out again, so the
    // engine's last placed word no longer keeps the one left.
    open_link("pic1.zml");
    Sprite* shared = sprite_find_by_name(list, "shared.bmp");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(list->document_bytes, 16 * 12 * 4);
    open_link("pic2.zml");
    EXPECT_EQ(sprite_find_by_name(list, "shared.bmp"), shared);
    ASSERT_NE(sprite_find_by_name(list, "own.bmp"), nullptr);
    EXPECT_EQ(list->document_bytes, (16 * 12 + 8 * 8) * 4);

    ASSERT_EQ(history_back(), 1);  // pic2 is freed, pic1 is shown again
    EXPECT_EQ(shown(), "pic1.zml");
    EXPECT_EQ(sprite_find_by_name(list, "own.bmp"), nullptr);
    EXPECT_EQ(sprite_find_by_name(list, "shared.bmp"), shared);
    EXPECT_EQ(list->document_bytes, 16 * 12 * 4);
    draw();  // pic1 still draws its picture (the sanitizer build checks the memory)

    ASSERT_EQ(history_back(), 1);
    EXPECT_EQ(shown(), "start.zml");
    EXPECT_EQ(sprite_find_by_name(list, "shared.bmp"), nullptr);
    EXPECT_EQ(list->document_bytes, 0);
    // Opened again, the picture is loaded again.
    open_link("pic2.zml");
    draw();
    EXPECT_NE(sprite_find_by_name(list, "shared.bmp"), nullptr);
    EXPECT_EQ(list->document_bytes, (16 * 12 + 8 * 8) * 4);
}

TEST_F(HistoryTest, ADocumentReplacedByItsImmediateLinkIsFreed) {
    open_link("replace.hdp");
    EXPECT_EQ(shown(), "c.hdp");
    EXPECT_EQ(viewer.history.depth, 2);
    EXPECT_EQ(entry_name(1), "c.hdp");
    EXPECT_EQ(history_find("replace.hdp"), -1);
    EXPECT_EQ(document_cache_size(), 2u);  // start and c
    open_link("a.zml");
    ASSERT_EQ(history_back(), 1);
    EXPECT_EQ(shown(), "c.hdp");
}

TEST_F(HistoryTest, ADocumentThatOpensItselfDuringBackStaysUsable) {
    // Back lays the page out with the depth at its own entry; its immediate
    // link opens it again from inside that layout.
    open_link("self.hdp");
    EXPECT_EQ(shown(), "self.hdp");
    open_link("a.zml");
    ASSERT_EQ(history_back(), 1);
    EXPECT_EQ(shown(), "self.hdp");
    EXPECT_EQ(viewer.history.depth, 2);
    EXPECT_LE(document_cache_size(), 3u);
    open_link("b.zml");
    ASSERT_EQ(history_back(), 1);
    EXPECT_EQ(shown(), "self.hdp");
    ASSERT_EQ(history_back(), 1);
    EXPECT_EQ(shown(), "start.zml");
}

// Each of the things that borrow from a document keeps it alone.
struct BorrowerCase {
    const char* name;
    void (*lend)(MarkupFile* document, const LinkArea& area);
};

TEST_F(HistoryTest, ADocumentIsKeptWhileAnythingBorrowsFromIt) {
    const BorrowerCase cases[] = {
        {"the shown document", [](MarkupFile* d, const LinkArea&) { viewer.doc.page.current_document = d; }},
        {"an entry above the depth", [](MarkupFile* d, const LinkArea&) { viewer.history.entries[100].document = d; }},
        {"a link area", [](MarkupFile*, const LinkArea& a) {
             viewer.doc.page.link_areas[0] = a;
             viewer.doc.page.link_area_count = 1;
         }},
        {"an entry's saved link area", [](MarkupFile*, const LinkArea& a) {
             viewer.history.entries[7].saved_links[0] = a;
             viewer.history.entries[7].saved_link_count = 1;
         }},
        {"an entry's section list", [](MarkupFile* d, const LinkArea&) { viewer.history.entries[7].sections = d->sections; }},
        {"the engine's last placed word", [](MarkupFile* d, const LinkArea&) { viewer.doc.line.last_text_node = d->last; }},
    };
    for (const BorrowerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load_screen("hist.sdl"), 1);
        open_link("a.zml#x");
        MarkupFile* document = viewer.doc.page.current_document;
        ASSERT_NE(document, nullptr);
        ASSERT_GT(viewer.doc.page.link_area_count, 0);
        const LinkArea area = viewer.doc.page.link_areas[viewer.doc.page.link_area_count - 1];
        ASSERT_NE(area.target, nullptr);

        // Nothing borrows: the cache is emptied by a collection.
        auto forget_all = [] {
            history_forget_documents();
            viewer.doc.page.current_document = nullptr;
            viewer.doc.page.link_area_count = 0;
            viewer.doc.line.last_text_node = nullptr;
        };
        forget_all();
        // a.zml gets a section list of its own for the case that lends it.
        if (!document->sections) {
            document->sections = markup_file_new("sections");
            markup_node_append(document->sections);
        }
        c.lend(document, area);
        document_cache_collect();
        EXPECT_EQ(document_cache_size(), 1u);
        forget_all();
        document_cache_collect();
        EXPECT_EQ(document_cache_size(), 0u);
    }
}

}  // namespace

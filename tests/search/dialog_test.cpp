// The search dialog's logic: defaults and stored options, the option rules,
// the closing table, focus and keys, and the script commands. The platform
// side (ImGui drawing) and the link dispatcher are replaced by recorders
// here; the end-to-end tests run them for real.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/search_dialog.h"
#include "tests/foundation/fixture.h"
#include "vdisk/vdisk.h"

// ---- Recorders for what the dialog calls outside the search module ----------

static std::vector<std::string> opened_links;
static int dialog_opens = 0, dialog_closes = 0;

static int record_link(const char* target) {
    opened_links.push_back(target ? target : "(null)");
    return 1;
}
void platform_dialog_bind(const DialogView&) {}
void platform_dialog_open() { ++dialog_opens; }
void platform_dialog_close(const uint32_t*, int, int) { ++dialog_closes; }
void platform_dialog_frame(const uint32_t*, int, int) {}
bool platform_dialog_render(uint32_t*, int, int) { return true; }

namespace {

const std::vector<fixture::Member> kMembers = {
    {"a1.zml", "<TITLE NAME=\"Winter tales\"><AUTHOR NAME=\"Anna Nowak\"><P>snowman and snow</P>\n"},
    {"a2.zml", "<TITLE NAME=\"Spring\"><AUTHOR NAME=\"Adam Lis\"><P>snowdrop</P>\n"},
    {"index.hdp", "<P>index</P>\n"},
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive = std::make_unique<fixture::MountedArchive>(kMembers);
        ASSERT_TRUE(archive->mounted);
        config = std::make_unique<fixture::ScratchDir>();
        setenv("ZANTO_CONFIG_DIR", config->path.c_str(), 1);
        ASSERT_TRUE(settings_store_create_key());
        search_dialog_reset();
        search_open_link = record_link;
        opened_links.clear();
        dialog_opens = dialog_closes = 0;
    }
    void TearDown() override {
        search_dialog_reset();
        unsetenv("ZANTO_CONFIG_DIR");
        archive.reset();
    }
    static std::string stored(const char* name) {
        std::string v;
        return settings_store_read(name, &v) ? v : "(missing)";
    }
    static std::string options() {
        const SearchDialogState& d = search_dialog;
        return std::to_string(d.author_checked) + std::to_string(d.content_checked) +
               std::to_string(d.whole_state);
    }
    // Runs script lines; returns what they printed.
    static std::string script(const std::vector<std::string>& lines) {
        FILE* out = tmpfile();
        for (const std::string& line : lines) EXPECT_TRUE(search_dialog_script(line.c_str(), out)) << line;
        std::string text;
        rewind(out);
        for (int c; (c = fgetc(out)) != EOF;) text += char(c);
        fclose(out);
        return text;
    }
    void search_for(const char* text) {
        search_dialog_set_focus(DLG_TEXT, true);
        search_dialog_type(text);
        search_dialog_click(DLG_SEARCH);
    }
    std::unique_ptr<fixture::MountedArchive> archive;
    std::unique_ptr<fixture::ScratchDir> config;
};

TEST_F(DialogTest, FirstOpenStoresTheDefaults) {
    search_dialog_open({});
    EXPECT_TRUE(search_dialog_is_open());
    EXPECT_EQ(dialog_opens, 1);
    EXPECT_EQ(options(), "102");
    EXPECT_EQ(search_dialog.focus, DLG_TEXT);
    EXPECT_TRUE(search_state.search_labels.empty());
    std::string file = fixture::read_file(config->file("settings.ini"));
    EXPECT_EQ(file, "[SOFTWARE\\Zanto]\nbta=1\nbtc=2\nbtb=0\n");
    EXPECT_EQ(script({"dialog list"}), "dialog author=1 content=0 whole=2 focus=101\n");
}

// The options as the shell hands them over; null: missing.
SearchOptionTexts texts(const char* bta, const char* btb, const char* btc) {
    SearchOptionTexts t;
    if (bta) t.by_author = bta;
    if (btb) t.by_content = btb;
    if (btc) t.whole_words = btc;
    return t;
}

// Without "bta" the defaults are stored and shown, whatever "btb" and "btc"
// held; where the store refuses a default, the state it holds stays in force.
TEST_F(DialogTest, FirstOpenDefaultsReplaceTheOtherStates) {
    const struct {
        bool writes_fail;
        const char* controls;
        const char* stored;
    } cases[] = {{false, "102", "102"}, {true, "111", "(missing)11"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writes_fail ? "writes fail" : "writes succeed");
        search_dialog_reset();
        std::remove(config->file("settings.ini").c_str());
        ASSERT_TRUE(settings_store_create_key());
        settings_store_write("btb", "1");
        settings_store_write("btc", "1");
        // Files may grow to 8 bytes only: every write of the store fails
        // (this binds root too).
        struct rlimit old_limit;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
        if (c.writes_fail) {
            struct rlimit small = old_limit;
            small.rlim_cur = 8;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        search_dialog_open(texts(nullptr, "1", "1"));
        setrlimit(RLIMIT_FSIZE, &old_limit);
        signal(SIGXFSZ, old_handler);
        EXPECT_EQ(options(), c.controls);
        EXPECT_EQ(stored("bta") + stored("btb") + stored("btc"), c.stored);
    }
}

struct StoredCase {
    const char *bta, *btb, *btc;  // null: missing
    const char* controls;         // author, content, whole after opening
};

TEST_F(DialogTest, StoredOptionsAndTheRulesOnOpening) {
    const StoredCase cases[] = {
        {"0", "1", "1", "011"},
        {"0", "1", "0", "010"},
        {"0", "1", "2", "010"},    // content only: indeterminate becomes unchecked
        {"1", "0", "0", "102"},    // author only: the box goes indeterminate
        {"1", "0", "1", "102"},
        {"1", "1", "1", "111"},    // both: no rule applies
        {"1", "1", "2", "112"},
        {"0", "0", "1", "001"},    // neither: no rule applies
        {"1", nullptr, nullptr, "102"},  // missing btb, btc: 0 and 2
        {"0", nullptr, nullptr, "002"},
        {"7", "-3", "9", "110"},   // the controls know only their own states
        {" 1x", "01", "2 ", "112"},  // read as atoi does
        {"abc", "99999999999999999999", "1", "011"},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(std::string(c.bta) + "," + (c.btb ? c.btb : "-") + "," + (c.btc ? c.btc : "-"));
        search_dialog_reset();
        std::remove(config->file("settings.ini").c_str());
        ASSERT_TRUE(settings_store_create_key());
        settings_store_write("bta", c.bta);
        if (c.btb) settings_store_write("btb", c.btb);
        if (c.btc) settings_store_write("btc", c.btc);
        search_dialog_open(texts(c.bta, c.btb, c.btc));
        EXPECT_EQ(options(), c.controls);
        EXPECT_EQ(std::to_string(search_state.by_author) + std::to_string(search_state.by_content) + std::to_string(search_state.whole_words),
                  c.controls);
        EXPECT_EQ(stored("bta"), c.bta);  // opening stores nothing when "bta" exists
    }
}

TEST_F(DialogTest, OptionRulesAfterEachClick) {
    search_dialog_open({});  // 1 0 2
    struct Step {
        int id;
        const char* after;
    } steps[] = {
        {DLG_WHOLE_WORDS, "102"},  // 2 -> 0, but by author only: back to 2
        {DLG_BY_CONTENT, "010"},   // content: indeterminate becomes unchecked
        {DLG_WHOLE_WORDS, "011"},
        {DLG_WHOLE_WORDS, "010"},  // 1 -> 2 -> rule -> 0
        {DLG_BY_CONTENT, "010"},   // a checked radio stays checked
        {DLG_BY_AUTHOR, "102"},
        {DLG_BY_AUTHOR, "102"},
    };
    for (const Step& s : steps) {
        search_dialog_click(s.id);
        EXPECT_EQ(options(), s.after) << "after clicking " << s.id;
        EXPECT_EQ(search_dialog.focus, s.id);
    }
}

TEST_F(DialogTest, ClosingTable) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // script lines after the search for "snow"
        int key;                         // then this key (0: none)
        bool close_message;
        bool stores;
        std::vector<std::string> opens;
    } cases[] = {
        {"exit button", {"dialog click 2"}, 0, false, true, {}},
        {"Escape", {}, KEY_ESCAPE, false, true, {}},
        {"Enter on the focused exit button", {"dialog focus 2"}, KEY_ENTER, false, true, {}},
        {"double click on a result", {"dialog dblclick 1"}, 0, false, true, {"a2.zml"}},
        {"Enter on a result in the list", {"dialog select 1"}, KEY_ENTER, false, false, {"a2.zml"}},
        {"search button on a result", {"dialog select 0", "dialog click 1"}, 0, false, false, {"a1.zml"}},
        {"close message", {}, 0, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        search_dialog_reset();
        opened_links.clear();
        std::remove(config->file("settings.ini").c_str());
        ASSERT_TRUE(settings_store_create_key());
        search_dialog_open({});
        search_dialog_click(DLG_BY_CONTENT);  // 0 1 0: differs from what is stored
        search_for("snow");
        ASSERT_EQ(search_state.flist, 2);
        script(c.lines);
        if (c.key) search_dialog_key(c.key, false);
        if (c.close_message) {
            Message m;
            m.type = MsgType::Close;
            EXPECT_TRUE(search_dialog_message(m));
        }
        // "search" with the focus in the list opens; clicked, the button has
        // the focus and searches again: the dialog stays.
        bool stays = std::string(c.what) == "search button on a result";
        EXPECT_EQ(search_dialog_is_open(), stays);
        EXPECT_EQ(opened_links, stays ? std::vector<std::string>{} : c.opens);
        EXPECT_EQ(stored("bta") + stored("btb") + stored("btc"), c.stores ? "010" : "102");
    }
}

TEST_F(DialogTest, NotFoundLineAndNoSelectionOpenNothing) {
    search_dialog_open({});
    search_for("walrus");
    ASSERT_EQ(search_state.search_labels, std::vector<std::string>{"'walrus' not found :("});
    ASSERT_EQ(search_state.flist, 0);
    // Enter with the focus in the list but nothing selected: no search, nothing opened.
    search_dialog_set_focus(DLG_LIST, false);
    search_dialog_key(KEY_ENTER, false);
    EXPECT_TRUE(search_dialog_is_open());
    EXPECT_EQ(search_state.search_labels.size(), 1u);
    script({"dialog select 0"});
    search_dialog_key(KEY_ENTER, false);
    script({"dialog dblclick 0"});
    EXPECT_TRUE(search_dialog_is_open());
    EXPECT_TRUE(opened_links.empty());
    EXPECT_EQ(search_dialog.selection, 0);
}

TEST_F(DialogTest, HiddenEntryOpensTheIndex) {
    search_dialog_open({});
    search_for("quiet nooks");
    EXPECT_EQ(script({"dialog list"}), "item 0 quiet nooks =)\ndialog author=1 content=0 whole=2 focus=1\n");
    script({"dialog dblclick 0"});
    EXPECT_EQ(opened_links, std::vector<std::string>{"index.hdp"});
    EXPECT_FALSE(search_dialog_is_open());
}

TEST_F(DialogTest, EnterInTheTextBoxSearches) {
    search_dialog_open({});
    script({"text Anna"});
    search_dialog_key(KEY_ENTER, false);
    EXPECT_EQ(search_state.search_labels, std::vector<std::string>{"Winter tales"});
    EXPECT_TRUE(search_dialog_is_open());
    // A second search empties the list and the selection first.
    script({"dialog select 0", "dialog focus 101", "text Adam", "dialog click 1"});
    EXPECT_EQ(search_state.search_labels, std::vector<std::string>{"Spring"});
    EXPECT_EQ(search_dialog.selection, -1);
}

TEST_F(DialogTest, TypingAppendsUnlessTheTextWasSelectedByKeyboard) {
    search_dialog_open({});
    script({"text ab", "text  c d"});
    EXPECT_EQ(search_dialog.text, "ab c d");
    script({"dialog click 101", "text e"});  // a click puts the caret, no selection
    EXPECT_EQ(search_dialog.text, "ab c de");
    for (int i = 0; i < DIALOG_CONTROL_COUNT; ++i) search_dialog_key(KEY_TAB, false);  // round to 101
    EXPECT_EQ(search_dialog.focus, DLG_TEXT);
    script({"text new"});
    EXPECT_EQ(search_dialog.text, "new");
    script({"dialog focus 102", "text zz"});  // only the edit box takes text
    EXPECT_EQ(search_dialog.text, "new");
}

TEST_F(DialogTest, TabOrder) {
    search_dialog_open({});
    const int order[] = {DLG_LIST, DLG_SEARCH, DLG_BY_AUTHOR, DLG_BY_CONTENT, DLG_WHOLE_WORDS, DLG_EXIT, DLG_TEXT};
    for (int id : order) {
        search_dialog_key(KEY_TAB, false);
        EXPECT_EQ(search_dialog.focus, id);
    }
    search_dialog_key(KEY_TAB, true);
    EXPECT_EQ(search_dialog.focus, DLG_EXIT);
    EXPECT_EQ(options(), "102");  // moving the focus changes no option
}

TEST_F(DialogTest, ArrowsMoveInTheListAndTheRadioGroup) {
    search_dialog_open({});
    search_dialog_click(DLG_BY_CONTENT);
    search_for("snow");
    ASSERT_EQ(search_state.search_labels.size(), 2u);
    search_dialog_set_focus(DLG_LIST, true);
    const struct {
        int key;
        int selection;
    } steps[] = {{KEY_DOWN, 0}, {KEY_DOWN, 1}, {KEY_DOWN, 1}, {KEY_UP, 0}, {KEY_UP, 0},
                 {KEY_END, 1}, {KEY_HOME, 0}, {KEY_PAGEDOWN, 1}, {KEY_PAGEUP, 0}};
    for (const auto& s : steps) {
        search_dialog_key(s.key, false);
        EXPECT_EQ(search_dialog.selection, s.selection) << "key " << s.key;
    }
    search_dialog_set_focus(DLG_BY_CONTENT, true);
    search_dialog_key(KEY_UP, false);
    EXPECT_EQ(search_dialog.focus, DLG_BY_AUTHOR);
    EXPECT_EQ(options(), "102");
    search_dialog_key(' ', false);  // space on a radio button clicks it
    EXPECT_EQ(options(), "102");
    search_dialog_set_focus(DLG_WHOLE_WORDS, true);
    search_dialog_key(KEY_DOWN, false);  // arrows do nothing on the box
    EXPECT_EQ(search_dialog.focus, DLG_WHOLE_WORDS);
}

TEST_F(DialogTest, MessagesWhileOpen) {
    Message m;
    m.type = MsgType::KeyDown;
    m.key = KEY_ESCAPE;
    EXPECT_FALSE(search_dialog_message(m));  // closed: the viewer's
    search_dialog_open({});
    const struct {
        MsgType type;
        bool taken;
    } cases[] = {{MsgType::MouseMove, true}, {MsgType::LeftDown, true}, {MsgType::LeftUp, true},
                 {MsgType::RightDown, true}, {MsgType::Wheel, true},   {MsgType::Timer, false},
                 {MsgType::Paint, false},    {MsgType::Quit, false}};
    for (const auto& c : cases) {
        Message x;
        x.type = c.type;
        EXPECT_EQ(search_dialog_message(x), c.taken) << int(c.type);
        EXPECT_TRUE(search_dialog_is_open());
    }
    EXPECT_TRUE(search_dialog_message(m));  // Escape reaches the dialog
    EXPECT_FALSE(search_dialog_is_open());
    EXPECT_EQ(dialog_closes, 1);
}

TEST_F(DialogTest, ScriptLines) {
    FILE* out = tmpfile();
    EXPECT_FALSE(search_dialog_script("key Enter", out));
    EXPECT_FALSE(search_dialog_script("textual", out));
    EXPECT_FALSE(search_dialog_script("dialogs list", out));
    // Closed: the commands are taken (and complain) but change nothing.
    EXPECT_TRUE(search_dialog_script("dialog click 2", out));
    EXPECT_TRUE(search_dialog_script("text abc", out));
    EXPECT_EQ(search_dialog.text, "");
    search_dialog_open({});
    const char* bad[] = {"dialog click 7", "dialog focus 100", "dialog select", "dialog select x",
                         "dialog jump 1", "dialog click 1 2", "dialog"};
    for (const char* line : bad) EXPECT_TRUE(search_dialog_script(line, out)) << line;
    fclose(out);
    EXPECT_TRUE(search_dialog_is_open());
    EXPECT_TRUE(search_state.search_labels.empty());
    EXPECT_EQ(search_dialog.focus, DLG_TEXT);
    // Every character of the text line counts, blanks included.
    EXPECT_EQ(script({"text  two  words "}), "");
    EXPECT_EQ(search_dialog.text, " two  words ");
}

TEST_F(DialogTest, ListShowsEveryItem) {
    search_dialog_open({});
    script({"dialog click 104", "dialog focus 101", "text snow", "dialog click 1", "dialog select 1"});
    EXPECT_EQ(script({"dialog list"}),
              "item 0 Winter tales\nitem 1 Spring\ndialog author=0 content=1 whole=0 focus=102\n");
}

}  // namespace

// zanto-pack new: writes the source of a small, complete issue into a new
// folder, so that an author starts from something that packs, checks clean
// and shows in the viewer, and changes it step by step.
//
// The texts (screens, documents, notes) are written here; the binary members
// (fonts, pictures, the tune) are made by the sibling tools zanto-font,
// zanto-picture and zanto-module, found beside this program's own
// executable, never through PATH, and started without a shell.
#include "tools/pack_new.h"

#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Printed whole to stdout for --help and to stderr after every usage error. What it promises about
// refusing a non-empty DIR and removing partial output is carried out by the existence checks and
// the cleanup lambda in pack_new, so a change to either should be reflected here.
const char* const new_help =
    "Usage: zanto-pack new DIR [--title TEXT] [--language en|pl]\n"
    "Writes the source of a small, complete issue into the folder DIR: a cover,\n"
    "a main screen with every button, a contents page, one article with a\n"
    "picture and links, the help, music, error and settings pages, three fonts\n"
    "made from DejaVu, the pictures and a tune. Every screen and document is\n"
    "commented; docs/magazine.md describes every tag.\n"
    "\n"
    "  --title TEXT        the magazine's name, on the cover, the panel and the\n"
    "                      contents (\"My magazine\", \"Moja gazeta\")\n"
    "  --language en|pl    the language of the texts and button labels (en)\n"
    "\n"
    "The members are written into DIR/issue; DIR/build.sh packs them into\n"
    "DIR/zanto.res and checks the archive, and DIR/README.txt says what each\n"
    "file is and how to read the issue. Documents are written in code page 1250.\n"
    "Refuses, writing nothing, when DIR exists and is not an empty folder; on\n"
    "any later failure it removes what it wrote. Prints the commands that pack\n"
    "and read the new issue.\n"
    "The fonts, pictures and tune are made by zanto-font, zanto-picture and\n"
    "zanto-module, which must lie beside zanto-pack.\n";

// Reports an argument problem, then the full help, and returns 2, which pack_new hands back as its
// exit status. Every argument check runs before anything is written, so no cleanup is needed on
// this path.
int usage(const std::string& message) {
    std::fprintf(stderr, "zanto-pack: new: %s\n", message.c_str());
    std::fputs(new_help, stderr);
    return 2;
}

// Reports a runtime failure with exit status 1. Inside pack_new, once the issue folder exists, a
// lambda of the same name shadows this one; it removes what was written and then calls this
// function as ::fail.
int fail(const std::string& message) {
    std::fprintf(stderr, "zanto-pack: new: %s\n", message.c_str());
    return 1;
}

// The texts of one language. Everything in UTF-8 here; the documents are
// stored in code page 1250, the viewer's own.
struct Texts {
    // The default magazine name, used when --title is missing or given empty.
    const char* title;
    const char* subtitle;          // on the cover
    const char* issue;             // on the cover and the contents
    const char* hint;              // at the cover's foot
    const char* footer;            // at the panel's foot
    const char* scroll, *page;     // labels of the button groups
    const char* settings_heading;  // on the settings picture
    const char* settings_footer;
    // Labels drawn on the five wide buttons by zanto-picture; they are passed as UTF-8 arguments,
    // not converted to code page 1250. exit also labels the leave link at the foot of the settings
    // page.
    const char* menu, *help, *music, *exit, *move;  // button labels
    const char* contents_title;
    const char* contents_body;
    const char* article_title;
    const char* article_author;
    // Inserted into the article unescaped so that its tags act; any literal <, > or & in it must
    // already be written as an entity.
    const char* article_body;   // markup: a paragraph with a floating picture
    const char* back;           // link text back to the contents
    const char* help_title;
    const char* help_body;
    const char* music_title;
    const char* music_body;
    // Used both as the link text on the music page and as the label of the music value on the
    // settings page.
    const char* tune_name;
    const char* error_title;
    const char* error_body;
    const char* settings_title;
    const char* settings_body;
    const char* settings_help_title;
    const char* settings_help_body;
    // Indexed by position in setup_zml: 0 is the start-reading link, 1, 3, 5, 7 and 10 are group
    // labels, and 2, 4, 6, 8, 9 and 11 are the values under them. Every language's list must keep
    // this order.
    const char* words[12];      // setting labels, see setup_zml()
};

// Aggregate-initialised in the order of the fields of Texts, so each string's place decides which
// field it fills; a string inserted out of place shifts every later one without a compile error.
// Each string must also fit code page 1250, or writing the issue fails at the conversion step.
const Texts ENGLISH = {
    "My magazine",
    "an electronic magazine",
    "issue 1",
    "click or press Esc to enter",
    "F7 search   H help   M music   Esc back   Q quit",
    "scroll", "page",
    "settings",
    "Click a value to choose it; the tick shows what is chosen now.",
    "menu", "help", "music", "exit", "move",
    "Contents",
    "Welcome to the first issue. Click a title, or choose it with the arrow keys and press Enter.",
    "The first article",
    "Your Name",
    "This is where your article begins. Write in plain words; the viewer breaks the lines\n"
    "itself, and an empty tag P starts a new paragraph. The picture beside this text\n"
    "floats at the right edge of the column, and the words flow around it.\n"
    "<P>\n"
    "Polish letters are written in code page 1250: Zażółć gęślą jaźń.\n"
    "Links are gold; the one below leads to the help page, and Escape comes back here:\n"
    "<LINK NAME=help.zml>how to read this magazine</LINK>.\n",
    "Back to the contents",
    "Help",
    "Everything gold is a link: click it, or move to it with the arrow keys and press Enter. "
    "Escape or the right mouse button goes back, the wheel and the arrow buttons scroll, "
    "F7 searches the articles, M shows the music page and Q closes the magazine.",
    "Music",
    "One tune came with this issue. Click its title to play it; it repeats until you choose "
    "another. The tune played at the start is chosen in the settings.",
    "Evening tune",
    "Not found",
    "The link you followed leads to a page that this issue does not hold.",
    "Settings",
    "Choose how the magazine looks and sounds. A click on a value stores it at once; "
    "the tick shows the value in force.",
    "Help: settings",
    "Every value is a link: click it, or choose it with the arrow keys and press Enter. "
    "Full screen and sound take effect the next time the magazine starts.",
    {"Start reading", "Main screen", "the panel", "Cover", "the cover picture", "Music at start",
     "silence", "Display", "in a window", "full screen", "Sound", "no sound"},
};

// Chosen by --language pl and laid out field for field like ENGLISH.
const Texts POLISH = {
    "Moja gazeta",
    "magazyn elektroniczny",
    "numer 1",
    "kliknij albo naciśnij Esc",
    "F7 szukaj   H pomoc   M muzyka   Esc wstecz   Q koniec",
    "przewijanie", "strony",
    "ustawienia",
    "Kliknij wartość, by ją wybrać; ptaszek pokazuje wybraną.",
    "spis", "pomoc", "muzyka", "koniec", "przesuń",
    "Spis treści",
    "Witaj w pierwszym numerze. Kliknij tytuł albo wybierz go strzałkami i naciśnij Enter.",
    "Pierwszy artykuł",
    "Imię Nazwisko",
    "Tu zaczyna się Twój artykuł. Pisz zwyczajnie; przeglądarka sama łamie wiersze,\n"
    "a pusty znacznik P zaczyna nowy akapit. Obrazek obok tekstu stoi przy prawej\n"
    "krawędzi kolumny, a słowa opływają go.\n"
    "<P>\n"
    "Polskie litery zapisuje się w stronie kodowej 1250: Zażółć gęślą jaźń.\n"
    "Odnośniki są złote; ten poniżej prowadzi do pomocy, a Esc wraca tutaj:\n"
    "<LINK NAME=help.zml>jak czytać tę gazetę</LINK>.\n",
    "Wróć do spisu treści",
    "Pomoc",
    "Złote słowa to odnośniki: kliknij albo wybierz strzałkami i naciśnij Enter. "
    "Esc lub prawy przycisk myszy cofa, kółko i strzałki przewijają, F7 otwiera "
    "wyszukiwarkę, M stronę z muzyką, a Q zamyka gazetę.",
    "Muzyka",
    "Do tego numeru dołączono jedną melodię. Kliknij tytuł, by jej posłuchać; gra, "
    "dopóki nie wybierzesz innej. Melodię na start wybiera się w ustawieniach.",
    "Wieczorna melodia",
    "Nie znaleziono",
    "Tej strony nie ma w tym numerze gazety.",
    "Ustawienia",
    "Wybierz, jak gazeta ma wyglądać i brzmieć. Kliknięcie zapisuje wartość od razu, "
    "a ptaszek pokazuje wybraną.",
    "Pomoc: ustawienia",
    "Każda wartość to odnośnik: kliknij ją albo wybierz strzałkami i naciśnij Enter. "
    "Pełny ekran i dźwięk zmieniają się przy następnym uruchomieniu.",
    {"Czytaj", "Ekran główny", "panel", "Okładka", "obrazek okładki", "Muzyka na start",
     "cisza", "Obraz", "w oknie", "pełny ekran", "Dźwięk", "bez dźwięku"},
};

// UTF-8 to code page 1250; false when a character has no place in it.
bool to_cp1250(const std::string& utf8, std::string& out) {
    // A converter is opened and closed on each call. If iconv cannot provide this pair, the
    // function returns false, and callers report that as an unrepresentable character.
    iconv_t cd = iconv_open("CP1250", "UTF-8");
    if (cd == iconv_t(-1)) return false;
    // Code page 1250 spends one byte per character and UTF-8 at least one, so the output is never
    // longer than the input. For example, "żó" is four UTF-8 bytes and two output bytes. The extra
    // byte keeps the buffer non-empty for an empty input.
    out.assign(utf8.size() + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size(), out_left = out.size();
    char* op = out.data();
    // One call converts the whole input; it returns size_t(-1) when it meets a character the
    // target cannot hold, and stops there.
    bool ok = iconv(cd, &in, &in_left, &op, &out_left) != size_t(-1);
    iconv_close(cd);
    // Trims to the bytes produced; on failure that is a partial prefix, which callers discard.
    out.resize(out.size() - out_left);
    return ok;
}

// Text for a document: the markup characters written as entities.
std::string escaped(const std::string& text) {
    // Only the three markup characters are replaced, and a double quote passes through unchanged.
    // For example, "a<b & c" becomes "a&lt;b &amp; c".
    std::string s;
    for (char c : text) {
        if (c == '<') s += "&lt;";
        else if (c == '>') s += "&gt;";
        else if (c == '&') s += "&amp;";
        else s += c;
    }
    return s;
}

// A title in words joined by &nbsp;, so that it stays one word for the dots.
std::string one_word(const std::string& text) {
    std::string s;
    // Escaping runs first, so only the text's own spaces are replaced and the ampersands of the
    // new entities are not escaped again: "Your Name" becomes "Your&nbsp;Name".
    for (char c : escaped(text)) s += c == ' ' ? std::string("&nbsp;") : std::string(1, c);
    return s;
}

// ---- the screens -----------------------------------------------------------

const char* const COVER_SDL =
    "<!-- The cover: the first screen the reader sees. Only its picture shows;\n"
    "     the viewer dissolves it in, pixel by pixel, in the order of the blue\n"
    "     channel of plazma.jpg. A click or Escape goes on to the main screen.\n"
    "     The document areas are a single pixel, as the cover has no text.\n"
    "     The cover's picture must be 800 x 600. -->\n"
    "<BITMAP NAME=tlo0 FILE=okladka.jpg X=0 Y=0>\n"
    "<EMPTY NAME=viewport X=0 Y=0 W=1 H=1>\n"
    "<EMPTY NAME=title X=0 Y=0 W=1 H=1>\n"
    "<STARTDOC FILE=okladka.zml>\n";

// These coordinates must agree with the background that make_panel draws. The viewport at 44,92
// lies inside the paper area at 36,86 (608 x 468), and the page bar at 40,562 lies inside its
// 604-pixel groove. Buttons at x 664 (104 wide) and x 718 (50 wide) both end at 768, inside the
// button column from 656 to 776.
const char* const PANEL_SDL =
    "<!-- The main screen. The first tag is the background, named tlo0: its size\n"
    "     is the window's size. Later tags are drawn over earlier ones.\n"
    "     viewport is where documents are drawn, title where their TITLE goes,\n"
    "     page is the page bar (its picture: empty bar above full bar).\n"
    "     Buttons act by their names: up, down, left, right, menu, music, help,\n"
    "     exit and move; each picture holds the released button above the\n"
    "     pressed one. STARTDOC names the document shown first. -->\n"
    "<BITMAP NAME=tlo0 FILE=tlo.jpg X=0 Y=0>\n"
    "<EMPTY NAME=title X=42 Y=60 W=596 H=20>\n"
    "<EMPTY NAME=viewport X=44 Y=92 W=592 H=456>\n"
    "<PROGRESSBAR NAME=page FILE=pasek.bmp X=40 Y=562>\n"
    "<BUTTON NAME=move FILE=b_move.bmp X=664 Y=14>\n"
    "<BUTTON NAME=menu FILE=b_menu.bmp X=664 Y=64>\n"
    "<BUTTON NAME=help FILE=b_help.bmp X=664 Y=98>\n"
    "<BUTTON NAME=music FILE=b_music.bmp X=664 Y=132>\n"
    "<BUTTON NAME=up FILE=b_up.bmp X=664 Y=258>\n"
    "<BUTTON NAME=down FILE=b_down.bmp X=718 Y=258>\n"
    "<BUTTON NAME=left FILE=b_left.bmp X=664 Y=360>\n"
    "<BUTTON NAME=right FILE=b_right.bmp X=718 Y=360>\n"
    "<BUTTON NAME=exit FILE=b_exit.bmp X=664 Y=516>\n"
    "<STARTDOC FILE=index.hdp>\n";

// A reduced copy of the panel layout with three buttons. It reuses pasek.bmp and the b_move,
// b_help and b_exit pictures made for the panel, over its own ustawienia.jpg background.
const char* const SETUP_SDL =
    "<!-- The settings screen, shown by \"zanto setup\" and by the setup program.\n"
    "     The viewer asks for it by this name. -->\n"
    "<BITMAP NAME=tlo0 FILE=ustawienia.jpg X=0 Y=0>\n"
    "<EMPTY NAME=title X=42 Y=60 W=596 H=20>\n"
    "<EMPTY NAME=viewport X=44 Y=92 W=592 H=456>\n"
    "<PROGRESSBAR NAME=page FILE=pasek.bmp X=40 Y=562>\n"
    "<BUTTON NAME=move FILE=b_move.bmp X=664 Y=14>\n"
    "<BUTTON NAME=help FILE=b_help.bmp X=664 Y=98>\n"
    "<BUTTON NAME=exit FILE=b_exit.bmp X=664 Y=516>\n"
    "<STARTDOC FILE=setup.zml>\n";

// The head every page shares: its title, the colours and the column.
std::string page_head(const std::string& title, const char* why) {
    // The title goes into a quoted attribute unescaped, and why goes into a <!-- --> comment.
    // Callers therefore pass only fixed texts, none of which holds a double quote or the comment's
    // closing marker.
    return std::string("<!-- ") + why +
           "\n     Every document starts with COLOR (colours carry over from the\n"
           "     previous document otherwise) and a column 2 % in from the left edge,\n"
           "     so the tick beside a visited link is not cut off. -->\n"
           "<TITLE NAME=\"" + title + "\">\n"
           "<COLOR TEXT=#D8DCF0 LINK=#F2D27A>\n"
           "<PAGE START=2>\n";
}

// Switches to the headline font and colour for the text, then back to font1.bmp and #D8DCF0, the
// body colour page_head set, so whatever follows is drawn in the body style.
std::string headline(const std::string& text) {
    return "<FONT NAME=naglowek.bmp><COLOR TEXT=#8FB8FF>" + escaped(text) +
           "<FONT NAME=font1.bmp><COLOR TEXT=#D8DCF0>\n<P>\n";
}

// The only document that holds the author's --title, escaped here. The link targets must match
// member names written by pack_new. The author goes through one_word so the text after DOTS stays
// a single word, and the music and help lines show their keys, M and H.
std::string index_hdp(const Texts& t, const std::string& title) {
    return page_head(t.contents_title, "The contents, shown first on the main screen (STARTDOC of panel.sdl).\n"
                                       "     One line per article: a link, dots, and one word after them.") +
           "<C><FONT NAME=naglowek.bmp><COLOR TEXT=#F2D27A>" + escaped(title) +
           "<FONT NAME=font1.bmp><COLOR TEXT=#9AA3C8> " + escaped(t.issue) + "</C>\n<P>\n"
           "<COLOR TEXT=#D8DCF0><J>" + escaped(t.contents_body) + "</J>\n<P>\n"
           "<LINK NAME=artykul.zml>" + escaped(t.article_title) + "</LINK><DOTS>" + one_word(t.article_author) +
           "</DOTS>\n<P>\n"
           "<LINK NAME=music.zml>" + escaped(t.music_title) + "</LINK><DOTS>M</DOTS>\n"
           "<LINK NAME=help.zml>" + escaped(t.help_title) + "</LINK><DOTS>H</DOTS>\n";
}

// The body is inserted raw because it carries markup. The author is placed raw inside a quoted
// AUTHOR attribute, while headline escapes the title.
std::string article_zml(const Texts& t) {
    return page_head(t.article_title, "An article. AUTHOR names who wrote it, for the search by author (F7).") +
           "<AUTHOR NAME=\"" + t.article_author + "\">\n" + headline(t.article_title) +
           "<IMG NAME=obrazek.jpg ALIGN=right>\n"
           "<J>" + t.article_body + "</J>\n<P>\n"
           "<LINK NAME=index.hdp>" + escaped(t.back) + "</LINK>\n";
}

std::string help_zml(const Texts& t) {
    return page_head(t.help_title, "The help page: the button help and the key H open it by this name.") +
           headline(t.help_title) + "<J>" + escaped(t.help_body) + "</J>\n<P>\n"
           "<LINK NAME=index.hdp>" + escaped(t.back) + "</LINK>\n";
}

// The link to melodia.xm must name the member that zanto-module writes in pack_new; the settings
// page and its defaults name the same file.
std::string music_zml(const Texts& t) {
    return page_head(t.music_title, "The music page: the button music and the key M open it by this name.\n"
                                    "     A link to a module (.xm) plays it.") +
           headline(t.music_title) + "<J>" + escaped(t.music_body) + "</J>\n<P>\n"
           "<LINK NAME=melodia.xm>" + escaped(t.tune_name) + "</LINK>\n<P>\n"
           "<LINK NAME=index.hdp>" + escaped(t.back) + "</LINK>\n";
}

// Carries the same back link as the other pages, centred, so a reader who lands on a missing page
// can return to the contents.
std::string error_zml(const Texts& t) {
    return page_head(t.error_title, "Shown instead of a document that is not in the archive.") +
           headline(t.error_title) + "<C>" + escaped(t.error_body) + "</C>\n<P>\n"
           "<C><LINK NAME=index.hdp>" + escaped(t.back) + "</LINK></C>\n";
}

// Holds only a comment: the cover screen still needs a STARTDOC target, and its text areas are a
// single pixel.
std::string cover_zml() {
    return "<!-- The cover's start document: the cover shows no text, but a screen\n"
           "     needs a start document. -->\n";
}

// Settings: each value is a reg:// link that stores NAME = VALUE; the tick
// marks the value in force. setupdef.zml stores the defaults on the first run.
std::string setup_zml(const Texts& t) {
    // Labels come from t.words by position; the note on that field gives the index layout.
    const char* const* w = t.words;
    // A group label in green, then the body colour is restored so the values under it are drawn
    // normally.
    auto group = [](const std::string& label) { return "<COLOR TEXT=#BFE8A0>" + escaped(label) + "<COLOR TEXT=#D8DCF0><B>\n"; };
    auto value = [](const std::string& target, const std::string& label) {
        return "<LINK NAME=" + target + ">" + escaped(label) + "</LINK><B>\n";
    };
    return page_head(t.settings_title, "The settings page (STARTDOC of setup.sdl). A link reg://NAME#VALUE\n"
                                       "     stores a setting: panel and cover name screens, music a module\n"
                                       "     or none, fullscreen 0 or 1, samplerate a rate or nosound.") +
           headline(t.settings_title) + "<J>" + escaped(t.settings_body) + "</J>\n<P>\n"
           "<C><LINK NAME=zanto.exe>" + escaped(w[0]) + "</LINK></C>\n<P>\n" +
           group(w[1]) + value("reg://panel#panel.sdl", w[2]) + "<P>\n" +
           group(w[3]) + value("reg://cover#cover.sdl", w[4]) + "<P>\n" +
           group(w[5]) + value("reg://music#melodia.xm", t.tune_name) + value("reg://music#none", w[6]) + "<P>\n" +
           group(w[7]) + value("reg://fullscreen#0", w[8]) + value("reg://fullscreen#1", w[9]) + "<P>\n" +
           group(w[10]) + value("reg://samplerate#44100", "44100 Hz") + value("reg://samplerate#22050", "22050 Hz") +
           value("reg://samplerate#nosound", w[11]) + "<P>\n"
           "<LINK NAME=zanto://exit>" + escaped(t.exit) + "</LINK>\n";
}

// One IMMLINK with the NAME attribute repeated five times, one per default; each pair matches a
// value link in setup_zml.
const char* const SETUPDEF_ZML =
    "<!-- Opened once, on the very first run of the settings screen: the\n"
    "     defaults, stored at once by immediate links. -->\n"
    "<IMMLINK NAME=reg://panel#panel.sdl NAME=reg://cover#cover.sdl NAME=reg://music#melodia.xm "
    "NAME=reg://fullscreen#0 NAME=reg://samplerate#44100>\n";

std::string setuphelp_zml(const Texts& t) {
    return page_head(t.settings_help_title, "The help of the settings screen, opened by its help button.") +
           headline(t.settings_help_title) + "<J>" + escaped(t.settings_help_body) + "</J>\n<P>\n"
           "<LINK NAME=setup.zml>" + escaped(t.settings_title) + "</LINK>\n";
}

// ---- the notes beside the issue ------------------------------------------------

std::string build_sh(const std::string& pack) {
    // The zanto-pack path is fixed when the folder is made and serves only as the default for
    // ZANTO_PACK. The cd to the script's own folder lets it run from anywhere, and set -e stops it
    // before the check when create fails.
    return "#!/bin/sh\n"
           "# Packs the members in issue/ into zanto.res and checks the archive.\n"
           "# Set ZANTO_PACK to use another zanto-pack.\n"
           "set -e\n"
           "cd \"$(dirname \"$0\")\"\n"
           "pack=\"${ZANTO_PACK:-" + pack + "}\"\n"
           "\"$pack\" create zanto.res issue\n"
           "\"$pack\" check zanto.res\n";
}

// The tool paths come from the folder found through /proc/self/exe, so the printed commands are
// absolute. The member list must be kept in step with the texts, pictures and fonts that pack_new
// writes.
std::string readme_txt(const std::string& title, const fs::path& tools) {
    return title + "\n\n"
           "The source of an issue, made by \"zanto-pack new\".\n\n"
           "  ./build.sh            packs issue/ into zanto.res and checks it\n"
           "  " + (tools / "zanto").string() + "\n"
           "                        reads it (run it in this folder; the first run\n"
           "                        shows the settings, then the cover)\n\n"
           "What is in issue/ (the viewer asks for the names marked *):\n"
           "  cover.sdl, okladka.jpg, okladka.zml   the cover screen\n"
           "  plazma.jpg *                          the order of the cover's dissolve\n"
           "  panel.sdl, tlo.jpg, b_*.bmp, pasek.bmp   the main screen, its buttons, page bar\n"
           "  index.hdp *                           the contents (panel.sdl's STARTDOC)\n"
           "  artykul.zml, obrazek.jpg              the article and its picture\n"
           "  help.zml *, music.zml *, error.zml *  help, music and missing-page pages\n"
           "  setup.sdl *, ustawienia.jpg, setup.zml, setupdef.zml *, setuphelp.zml *\n"
           "                                        the settings screen\n"
           "  font1.bmp *, naglowek.bmp, dosfont.bmp *   text, headline and regular fonts\n"
           "  ptaszek.bmp *, linia.jpg *            the visited tick, the link underline\n"
           "  melodia.xm                            the tune\n\n"
           "Documents (.zml, .hdp, .sdl) are in code page 1250. docs/magazine.md in the\n"
           "zanto sources describes every tag. To change a picture, make a new one with\n"
           "  " + (tools / "zanto-picture").string() + " import photo.png issue/obrazek.jpg --size 240x0\n"
           "and pack again. zanto-picture, zanto-font and zanto-module print their usage\n"
           "when run without arguments.\n";
}

// ---- making the folder -----------------------------------------------------------

// Runs a sibling tool with the arguments, its standard output discarded.
bool run_tool(const fs::path& tool, const std::vector<std::string>& args, std::string& error) {
    // The char* entries point into path and into a local copy of args, taken because execv wants
    // non-const pointers. Both stay alive until execv, which is all the child needs.
    std::vector<char*> argv;
    std::string path = tool.string();
    argv.push_back(path.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Flushing every output stream before fork stops text still buffered in this process from
    // being written a second time by the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start ") + path + ": " + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Only the child's standard output is discarded. Its standard error stays shared, so a
        // tool's own complaint reaches the user; a failed reopen is ignored.
        FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        // execv takes the full path, so neither PATH nor a shell is involved, and each argument,
        // spaces and all, reaches the tool as one string.
        execv(path.c_str(), argv.data());
        std::fprintf(stderr, "zanto-pack: new: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
        // _exit rather than exit, so the child neither runs the parent's exit handlers nor flushes
        // its copied stdio buffers; 127 is the usual status for a command that could not be run.
        _exit(127);
    }
    int status = 0;
    // Waits again when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) break;
    // Succeeds only on a normal exit with status 0. A non-zero status or a death by signal is
    // reported with the whole command line, such as "…/zanto-module evening DIR/issue/melodia.xm
    // failed".
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::string line = path;
    for (const std::string& a : args) line += " " + a;
    error = line + " failed";
    return false;
}

// Bytes are written unchanged (binary mode), and any existing file is truncated. Closing before
// the check makes a failure during the final flush count.
bool write_text(const fs::path& path, const std::string& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    if (out) return true;
    error = path.string() + ": cannot write it";
    return false;
}

// One picture to make; member is the file name inside issue/.
struct Picture {
    const char* member;
    std::vector<std::string> args;  // the kind first; OUT is put after it
};

}  // namespace

// argv[0] is "new", so parsing starts at 1. Every argument, the title included, is checked before
// anything touches the disk. Only then are the sibling tools located and the folder made; the
// members follow in this order: texts, pictures, fonts, tune, then build.sh and README.txt.
int pack_new(int argc, char** argv) {
    std::string dir_name, title, language = "en";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Help goes to stdout with status 0, unlike the usage path.
        if (a == "--help" || a == "-h") return std::fputs(new_help, stdout), 0;
        if (a == "--title" || a == "--language") {
            // The next argument is taken as the value whatever it looks like, so --title
            // --language gives the title "--language".
            if (i + 1 >= argc) return usage(a + " needs a value");
            (a == "--title" ? title : language) = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            return usage("unknown option " + a);
        } else if (dir_name.empty()) {
            dir_name = a;
        } else {
            return usage("one folder only");
        }
    }
    if (dir_name.empty()) return usage("needs a folder");
    if (language != "en" && language != "pl") return usage("--language takes en or pl");
    const Texts& t = language == "pl" ? POLISH : ENGLISH;
    // An empty title, whether missing or given as --title "", falls back to the chosen language's
    // default.
    if (title.empty()) title = t.title;
    // The title is drawn on the cover, panel and settings pictures and written into index.hdp;
    // these three characters are refused outright, before anything is written.
    if (title.find_first_of("<>\"") != std::string::npos) return usage("the title may not hold <, > or \"");
    std::string probe;
    // The converted copy in probe is thrown away; all that matters is whether the title fits,
    // since index.hdp holds it in code page 1250. A title holding an emoji, for instance, is
    // refused here.
    if (!to_cp1250(title, probe))
        return usage("the title holds a character that code page 1250 (the documents' code page) cannot hold");

    // The sibling tools, beside this program.
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running executable, so the tools folder is found
    // however zanto-pack was started.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("cannot find this program's own folder: " + ec.message());
    fs::path tools = self.parent_path();
    // Only execute permission is tested, and only for these three; the zanto viewer that the notes
    // and the final message name is not checked.
    for (const char* tool : {"zanto-font", "zanto-picture", "zanto-module"})
        if (access((tools / tool).c_str(), X_OK) != 0)
            return fail(std::string(tool) + " is not beside zanto-pack (" + tools.string() +
                        "); new needs it to make the fonts, pictures and tune");

    fs::path dir = dir_name;
    // Records whether this run will create DIR, so that the cleanup removes DIR itself only in
    // that case.
    const bool made_dir = !fs::exists(dir, ec);
    if (!made_dir) {
        // Both refusals come before anything is written, so they use the plain fail with no
        // cleanup.
        if (!fs::is_directory(dir, ec)) return fail(dir_name + " exists and is not a folder; nothing written");
        if (!fs::is_empty(dir, ec)) return fail(dir_name + " is not empty; nothing written (choose a new folder)");
    }
    fs::path issue = dir / "issue";
    // Also makes DIR, and any missing parents, when DIR does not exist, with issue inside it.
    fs::create_directories(issue, ec);
    if (ec) return fail(issue.string() + ": cannot make the folder: " + ec.message());
    // On a failure from here on, what was written goes again: DIR was empty
    // or did not exist, so nothing of the author's is touched.
    auto fail = [&](const std::string& message) {
        // Removes exactly the names this run writes, so an empty DIR that already existed is left
        // in place, while a DIR made here goes too. Removal errors are ignored so the original
        // message is still reported.
        std::error_code ignored;
        fs::remove_all(issue, ignored);
        fs::remove(dir / "build.sh", ignored);
        fs::remove(dir / "README.txt", ignored);
        if (made_dir) fs::remove(dir, ignored);
        return ::fail(message + "; nothing kept");
    };

    // The texts, in code page 1250.
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"cover.sdl", COVER_SDL},
        {"panel.sdl", PANEL_SDL},
        {"setup.sdl", SETUP_SDL},
        {"okladka.zml", cover_zml()},
        {"index.hdp", index_hdp(t, title)},
        {"artykul.zml", article_zml(t)},
        {"help.zml", help_zml(t)},
        {"music.zml", music_zml(t)},
        {"error.zml", error_zml(t)},
        {"setup.zml", setup_zml(t)},
        {"setupdef.zml", SETUPDEF_ZML},
        {"setuphelp.zml", setuphelp_zml(t)},
    };
    // Filled by write_text or run_tool with the message that the cleanup lambda then reports.
    std::string error;
    for (const auto& [name, utf8] : texts) {
        std::string bytes;
        // Every text is converted, not only the title; the fixed documents and the chosen
        // language's strings must also fit code page 1250.
        if (!to_cp1250(utf8, bytes)) return fail(std::string(name) + ": cannot write it in code page 1250");
        if (!write_text(issue / name, bytes, error)) return fail(error);
    }

    // Fonts, pictures and the tune, by the sibling tools.
    const std::string face = "3C4A8C";
    // Sizes here must fit the screens: buttons 104 or 50 wide by 28 high for their places in
    // PANEL_SDL, the page bar 600 by 8 for its groove, and the article picture 240 by 160. Texts
    // passed here stay in UTF-8, since zanto-picture draws them with DejaVu; the four arrow labels
    // are UTF-8 escapes.
    const std::vector<Picture> pictures = {
        {"plazma.jpg", {"plasma"}},
        {"okladka.jpg", {"cover", "--title", title, "--subtitle", t.subtitle, "--issue", t.issue, "--line",
                         t.article_title, "--hint", t.hint}},
        {"tlo.jpg", {"panel", t.issue, "--title", title, "--scroll", t.scroll, "--page", t.page, "--footer",
                     t.footer}},
        {"ustawienia.jpg", {"setup", "--title", title, "--heading", t.settings_heading, "--footer",
                            t.settings_footer}},
        {"b_menu.bmp", {"button", t.menu, "104", "28", face}},
        {"b_help.bmp", {"button", t.help, "104", "28", face}},
        {"b_music.bmp", {"button", t.music, "104", "28", face}},
        {"b_exit.bmp", {"button", t.exit, "104", "28", face}},
        {"b_move.bmp", {"button", t.move, "104", "28", face}},
        {"b_up.bmp", {"button", "\xE2\x96\xB2", "50", "28", face}},
        {"b_down.bmp", {"button", "\xE2\x96\xBC", "50", "28", face}},
        {"b_left.bmp", {"button", "\xE2\x97\x80", "50", "28", face}},
        {"b_right.bmp", {"button", "\xE2\x96\xB6", "50", "28", face}},
        {"pasek.bmp", {"progress", "600", "8"}},
        {"ptaszek.bmp", {"tick"}},
        {"linia.jpg", {"underline"}},
        {"obrazek.jpg", {"sunset", "240", "160"}},
    };
    for (const Picture& p : pictures) {
        std::vector<std::string> args = p.args;
        // OUT goes right after the kind, so {"button", "menu", "104", "28", "3C4A8C"} becomes
        // button DIR/issue/b_menu.bmp menu 104 28 3C4A8C.
        args.insert(args.begin() + 1, (issue / p.member).string());
        if (!run_tool(tools / "zanto-picture", args, error)) return fail(error);
    }
    // The output names must match the fonts the documents select: font1.bmp for text and
    // naglowek.bmp for headlines, plus dosfont.bmp as the README lists it.
    const std::vector<std::vector<std::string>> fonts = {
        {"proportional", "DejaVuSans.ttf", "13", (issue / "font1.bmp").string()},
        {"proportional", "DejaVuSerif-Bold.ttf", "22", (issue / "naglowek.bmp").string()},
        {"regular", "DejaVuSansMono.ttf", "13", (issue / "dosfont.bmp").string(), "--colour", "FFC860"},
    };
    // The first failing tool stops the run, and the cleanup removes everything written so far.
    for (const auto& f : fonts)
        if (!run_tool(tools / "zanto-font", f, error)) return fail(error);
    // melodia.xm is the name that music.zml links to and that the settings offer as the starting
    // tune.
    if (!run_tool(tools / "zanto-module", {"evening", (issue / "melodia.xm").string()}, error)) return fail(error);

    // The notes and the one command that packs.
    if (!write_text(dir / "build.sh", build_sh((tools / "zanto-pack").string()), error)) return fail(error);
    ::chmod((dir / "build.sh").c_str(), 0755);
    // The notes come last, after every member exists; build.sh has just been written and made
    // executable.
    if (!write_text(dir / "README.txt", readme_txt(title, tools), error)) return fail(error);

    // Paths are printed as given and unquoted, for the author to copy; the viewer's path is the
    // absolute one beside this program.
    std::printf("%s: a new issue, \"%s\" (%s)\n"
                "Pack and check it:   cd %s && ./build.sh\n"
                "Then read it there:  %s\n",
                dir_name.c_str(), title.c_str(), language.c_str(), dir_name.c_str(), (tools / "zanto").c_str());
    // Reached only when every member, build.sh and README.txt were written.
    return 0;
}

// Programs and URLs in the browser (the web edition's process.cpp).
//
// A page can start no program. The reader's own two programs are the page
// itself, so starting them is a reload of the page in their mode: "setup"
// (or "setup.exe") opens the settings screen, "zanto" (or "zanto.exe") the
// magazine. The reload happens once the viewer has ended, as the program it
// stands for would start while the viewer quits. Any other program is
// refused with a notice on the page, and nothing is started.
//
// URLs open in a new tab of the browser: web pages and mail addresses only,
// the schemes a browser opens by itself.
#include "platform/platform.h"

#include <emscripten.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The mode the page is reloaded in for one of the reader's own programs,
// or null for any other program.
const char* own_program_mode(const std::string& name) {
    if (name == "setup" || name == "setup.exe") return "setup";
    if (name == "zanto" || name == "zanto.exe") return "";
    return nullptr;
}

}  // namespace

// Nothing in a browser can be run as a program file.
std::string platform_resolve_program(const char*) { return {}; }

bool platform_open_url(const char* url) {
    if (!url || !*url) return false;
    if (!starts_with(url, "http://") && !starts_with(url, "https://") && !starts_with(url, "mailto:")) {
        EM_ASM({ Module.zantoNotice("This address cannot be opened from the browser: " + UTF8ToString($0)); }, url);
        return false;
    }
    // noopener: the magazine's page is not handed to the page it opens.
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url);
    return true;
}

bool platform_start_program(const char* target, const char* argument) {
    if (!target || !*target) return false;
    const char* mode = own_program_mode(target);
    if (!mode) {
        EM_ASM({ Module.zantoNotice("The magazine asked to start the program \"" + UTF8ToString($0) +
                                    "\". Programs cannot be started from the web edition, so nothing was started."); },
               target);
        return false;
    }
    // The viewer passes its mode to the setup program it starts ("setup");
    // the page takes the mode of the program asked for.
    (void)argument;
    EM_ASM({ Module.zantoReloadAfterExit(UTF8ToString($0)); }, mode);
    return true;
}

// The page has no executable file of its own; starting "itself" again is a
// reload, in the settings mode when that is asked for.
std::string platform_own_executable() { return {}; }

bool platform_start_self(const std::vector<std::string>& arguments) {
    bool setup = false;
    for (const std::string& a : arguments) setup = setup || a == "setup";
    return platform_start_program(setup ? "setup" : "zanto", nullptr);
}

bool platform_start_file(const std::string&, const char*) { return false; }

// Screenshots (F12) land in the page's own file system; the browser has no
// pictures folder to give the program.
std::string platform_pictures_dir() { return "/zanto/pictures"; }

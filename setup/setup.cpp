// setup: starts the viewer as the settings screen ("zanto setup") and ends
// with status 1 without waiting for it. The viewer is ./zanto in the working
// directory, where the magazine lives; when there is none (the launcher
// installed in a bin folder as zanto-setup), the zanto that sits beside the
// launcher's own executable. PATH is never searched. The rest of the command
// line is not looked at, except --help and --version as the first argument.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

const char* program_name(const char* argv0) {
    if (!argv0 || !*argv0) return "setup";
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* name = program_name(argc > 0 ? argv[0] : nullptr);
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s %s\n", name, ZANTO_VERSION);
            return 0;
        }
        std::printf(
            "Usage: %s [--help] [--version]\n"
            "\n"
            "Starts the viewer on the magazine's settings screen (\"zanto setup\") in\n"
            "the working directory, and ends without waiting for it. The viewer is\n"
            "./zanto when the working directory has one, else the zanto beside this\n"
            "program; it is never looked for through PATH. Other arguments are\n"
            "ignored.\n"
            "\n"
            "Exit status: 1 (0 for --help and --version); when there is no viewer to\n"
            "start, a line on standard error says so.\n",
            name);
        return 0;
    }
    std::string viewer = platform_resolve_program("zanto");
    std::string beside;
    if (viewer.empty()) {
        std::string folder = platform_own_folder();
        if (!folder.empty()) beside = folder + "/zanto";
        viewer = beside;
    }
    if (!platform_start_file(viewer, "setup")) {
        if (!viewer.empty() && access(viewer.c_str(), X_OK) == 0)
            std::fprintf(stderr, "%s: cannot start %s\n", name, viewer.c_str());
        else
            std::fprintf(stderr, "%s: no viewer to start: there is no ./zanto here%s%s\n", name,
                         beside.empty() ? "" : " and none at ", beside.c_str());
    }
    return 1;
}

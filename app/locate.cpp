// Where the magazine is, and changing into its folder.
#include "app/locate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"

#ifndef ZANTO_DEMO_RELATIVE
// The demo folder, taken relative to the executable's own folder; a build can define this macro to
// choose another.
#define ZANTO_DEMO_RELATIVE "../share/zanto/demo"
#endif

namespace {

const char* const ARCHIVE_NAME = "zanto.res";

std::string archive_path;  // absolute, set by magazine_enter

// lstat looks at the name itself, so a symbolic link counts as present even when its target is
// gone.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// When the absolute path cannot be formed, the path as given is normalized instead;
// lexically_normal only rewrites text, turning "a/./b/../c" into "a/c".
std::string absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

}  // namespace

MagazinePlace magazine_locate(const char* given, const std::string& demo_folder) {
    MagazinePlace place;
    place.archive = ARCHIVE_NAME;
    if (given) {
        std::string path = given;
        struct stat st;
        // An empty path never reaches stat and is reported with ENOENT's message.
        if (path.empty() || stat(path.c_str(), &st) != 0) {
            place.error = "zanto: --magazine " + path + ": " + std::strerror(path.empty() ? ENOENT : errno);
            return place;
        }
        // A folder must hold the default archive name; the archive stays "zanto.res".
        if (S_ISDIR(st.st_mode)) {
            if (!exists(path + "/" + ARCHIVE_NAME)) {
                place.error = "zanto: --magazine " + path + ": there is no " + ARCHIVE_NAME +
                              " in this folder; name a magazine's zanto.res or the folder that holds it";
                return place;
            }
            place.folder = path;
            return place;
        }
        // An archive file, whatever its name: the viewer works beside it.
        std::filesystem::path file(path);
        // "x.res" has no parent path, giving folder "." and archive "x.res"; "mags/x.res" gives
        // folder "mags".
        place.folder = file.has_parent_path() ? file.parent_path().string() : ".";
        place.archive = file.filename().string();
        return place;
    }
    // With no path given, the working directory wins over the demo issue; an empty folder means no
    // chdir.
    if (exists(ARCHIVE_NAME)) return place;
    if (!demo_folder.empty() && exists(demo_folder + "/" + ARCHIVE_NAME)) {
        place.folder = demo_folder;
        return place;
    }
    // A note, not an error: the run goes on.
    place.note = std::string("zanto: no magazine found: there is no ") + ARCHIVE_NAME +
                 " in the working directory" +
                 (demo_folder.empty() ? std::string() : " and no demo issue in " + demo_folder) +
                 ".\nName one with: zanto --magazine PATH (a zanto.res file or a folder holding one),"
                 " or start zanto in the magazine's folder.";
    return place;
}

std::string magazine_demo_folder() {
    std::string self = platform_own_executable();
    if (self.empty()) return {};
    std::filesystem::path folder = std::filesystem::path(self).parent_path() / ZANTO_DEMO_RELATIVE;
    return folder.lexically_normal().string();
}

bool magazine_enter(const MagazinePlace& place) {
    // A settings folder named relative to where the viewer was started keeps
    // meaning that folder once the viewer works elsewhere.
    const char* config = std::getenv("ZANTO_CONFIG_DIR");
    // Only a relative value is rewritten, and only when a chdir follows; it must be made absolute
    // before the chdir below, while it still names the starting folder.
    if (!place.folder.empty() && config && *config && config[0] != '/')
        setenv("ZANTO_CONFIG_DIR", absolute(config).c_str(), 1);
    if (!place.folder.empty() && chdir(place.folder.c_str()) != 0) return false;
    // Taken after the chdir, so a relative archive name is resolved in the magazine's folder.
    archive_path = absolute(place.archive);
    return true;
}

const std::string& magazine_archive() { return archive_path; }

std::optional<std::vector<std::string>> magazine_own_program(const char* target) {
    if (!target) return std::nullopt;
    std::string name = target;
    bool viewer = name == "zanto" || name == "zanto.exe";
    bool launcher = name == "setup" || name == "setup.exe";
    // Before magazine_enter has run, archive_path is empty and no arguments are returned.
    if (!(viewer || launcher) || archive_path.empty()) return std::nullopt;
    // A program of that name that the platform can resolve is started as it is, not replaced.
    if (!platform_resolve_program(target).empty()) return std::nullopt;
    std::vector<std::string> args{"--magazine", archive_path};
    if (launcher) args.push_back("setup");
    return args;
}

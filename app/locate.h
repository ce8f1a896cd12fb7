// Where the magazine is: named on the command line (--magazine PATH), in the
// working directory, or the demo issue installed with the viewer. The viewer
// then works in the magazine's folder as in its working directory, so every
// relative name (history.log, programs started by links, ./setup) is taken
// there.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct MagazinePlace {
    std::string folder;   // the folder to work in; empty: the working directory as it is
    std::string archive;  // the archive's name in that folder, normally "zanto.res"
    std::string error;    // not empty: the named magazine is not there (the run ends, status 1)
    std::string note;     // not empty: no magazine anywhere; said before the archive's box
};

// Finds the magazine. `given` is the --magazine PATH (a zanto.res file, an
// archive of another name, or a folder holding zanto.res) or null;
// `demo_folder` the installed demo issue's folder.
MagazinePlace magazine_locate(const char* given, const std::string& demo_folder);

// The folder of the demo issue installed beside the viewer: the program's own
// folder, then the data folder's zanto/demo relative to it.
std::string magazine_demo_folder();

// Changes into the place's folder, and remembers the archive's absolute path
// for magazine_archive(). false (errno set) when the folder cannot be entered.
bool magazine_enter(const MagazinePlace& place);
// The absolute path of the magazine's archive, once entered.
const std::string& magazine_archive();

// The arguments that start this viewer again on the same magazine when a
// link names the viewer ("zanto", "zanto.exe") or its launcher ("setup",
// "setup.exe") and no such program stands in the magazine's folder; none for
// any other program.
std::optional<std::vector<std::string>> magazine_own_program(const char* target);

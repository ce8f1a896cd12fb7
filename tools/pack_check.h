// zanto-pack check: the authors' lint. It reads every screen and document of
// a mounted archive the way the viewer does and reports what a reader would
// run into: missing or unreadable pictures and fonts, links that lead
// nowhere, quoted values where the viewer reads numbers or names, missing
// required files, incomplete screens, words too wide for their column.
#pragma once
#include <string>
#include <vector>

struct CheckProblem {
    bool error = true;     // false: a warning
    std::string member;    // the archive member (or the archive itself)
    std::string where;     // the tag as written (upper-cased names), or the word
    std::string message;
    int line = 0, column = 0;  // where in the member, from 1 (column in characters); 0: the file as a whole
};

// Checks the archive mounted now (vdisk_mount). Problems in member order,
// then in the order they are met inside each member.
std::vector<CheckProblem> check_magazine();

// "MEMBER:LINE:COLUMN: error: WHERE: MESSAGE" (":LINE:COLUMN" left out when
// there is no place, WHERE when it is empty).
std::string format_problem(const CheckProblem& problem);

// The `check` command of zanto-pack: argv[0] is "check". Prints one line per
// problem and a summary; exit status 1 when there was an error, 2 on a usage
// error, 0 otherwise (warnings alone included).
int pack_check(int argc, char** argv);

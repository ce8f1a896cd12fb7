// zanto-pack check: checks a magazine archive. Not written yet.
#include <cstdio>

int pack_check(int /*argc*/, char** /*argv*/) {
    std::fputs("check: not available yet\n", stderr);
    return 1;
}

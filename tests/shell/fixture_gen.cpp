// shell_fixture_gen DIR: writes the shell's fixture magazine into DIR.
#include <cstdio>

#include "tests/shell/fixture_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_fixture_gen DIR\n");
        return 2;
    }
    write_fixture_files(argv[1]);
    return 0;
}

#include "display_fuzz_common.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "display/display.h"

#include <fcntl.h>

namespace {
void throw_fatal(const char*) { throw FuzzFatal{}; }
char folder[] = "/tmp/zanto-fuzz-XXXXXX";
}  // namespace

FuzzFolder::FuzzFolder() : previous(open(".", O_RDONLY | O_DIRECTORY))
{
    if (previous < 0 || chdir(folder) != 0)
        std::abort();
}

FuzzFolder::~FuzzFolder()
{
    if (fchdir(previous) != 0)
        std::abort();
    close(previous);
}

void fuzz_display_setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!mkdtemp(folder))
        std::abort();
    fatal_error_hook = throw_fatal;
    display_init(64, 48, 0);
}

void fuzz_write(const std::string& name, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

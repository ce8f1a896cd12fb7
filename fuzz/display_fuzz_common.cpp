/*
 * Prepares the display fuzz targets once per process: a temporary folder, a fatal error hook that
 * throws FuzzFatal, and a 64 x 48 display. fuzz_display_setup must run before any FuzzFolder,
 * whose constructor dereferences the folder.
 */
#include "display_fuzz_common.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "display/display.h"
#include "tests/kit/kit.h"

#include <fcntl.h>

namespace {
void throw_fatal(const char*) { throw FuzzFatal{}; }
// Made by the first input, removed at exit.
std::unique_ptr<kit::TempDir> folder;
}  // namespace

// The descriptor of the current folder lets the destructor return there with fchdir.
FuzzFolder::FuzzFolder() : previous(open(".", O_RDONLY | O_DIRECTORY))
{
    if (previous < 0 || chdir(folder->path.c_str()) != 0)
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
    folder = std::make_unique<kit::TempDir>("zanto-fuzz", std::filesystem::temp_directory_path());
    fatal_error_hook = throw_fatal;
    display_init(64, 48, 0);
}

void fuzz_write(const std::string& name, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        std::abort();
    // An empty input still leaves an empty file.
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

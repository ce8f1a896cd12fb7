// setup: starts the viewer from the working directory as the settings
// screen ("zanto setup"), does not wait for it, and ends with status 1. Its
// own command line is not looked at, and nothing is reported.
#include "platform/platform.h"

int main() {
    platform_start_program("zanto", "setup");
    return 1;
}

// zanto: the magazine viewer.
#include "app/shell.h"
#include "app/viewer.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

int main(int argc, char** argv) {
    int status = zanto_main(argc, argv);
#ifdef __EMSCRIPTEN__
    // In a page SDL's timers and audio keep the runtime alive after main
    // returns; the end of the viewer is the end of the program, and the page
    // learns of it (its exit handler saves the storage and shows the end).
    emscripten_force_exit(status);
#endif
    return status;
}

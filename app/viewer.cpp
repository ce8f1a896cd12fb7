// The one Viewer of the program, and the reset that puts it, and the layers
// below it, back to their start.
#include "app/viewer.h"

#include <memory>

#include "display/display.h"
#include "markup/markup.h"
#include "platform/platform.h"
#include "search/search_dialog.h"

Viewer viewer;

void viewer_reset() {
    if (viewer.visited) markup_file_free(viewer.visited);
    // A Viewer holds the history's saved link areas (megabytes): the fresh
    // one is made on the heap, never on the stack.
    auto fresh = std::make_unique<Viewer>();
    viewer = std::move(*fresh);
    links_install_hooks();
    input_install_destroy_hook();
    search_dialog_reset();
    display_reset();
    platform_events_reset();
    platform_set_magazine_key("");
}

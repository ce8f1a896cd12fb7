/*
 * Defines the shared screen-state variables with their start values; shown_reset writes the same
 * values back, so a variable added here must be reset there too.
 */
#include "common/shown.h"

MarkupFile* current_document = nullptr;
int scroll_position = 0;
int document_bottom = -1;
int redraw_pending = 0;
int selected_link = -1;
int history_depth = 0;
int pending_link_set = 0;
char pending_link[1024] = {};
SpriteList* sprite_list = nullptr;
int setup_mode = 0;

void shown_reset() {
    current_document = nullptr;
    scroll_position = 0;
    document_bottom = -1;
    redraw_pending = 0;
    selected_link = -1;
    history_depth = 0;
    pending_link_set = 0;
    pending_link[0] = 0;
    sprite_list = nullptr;
    setup_mode = 0;
}

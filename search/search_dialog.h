// The search dialog: F7 opens it over the viewer; while it is open the
// viewer's frame loop pauses but timer ticks still reach the window procedure.
#pragma once
#include <cstdint>
#include <cstdio>

// Opens the dialog (F7). Returns at once; the dialog then runs from the main
// loop through search_dialog_frame until it closes itself.
void search_dialog_open();
bool search_dialog_is_open();
// One pass of the open dialog: takes its input and draws it. The main loop
// calls this instead of making a viewer frame while the dialog is open.
void search_dialog_frame();
// Script mode: handles "text ..." and "dialog ..." lines (writing the output
// of "dialog list" to `out`); false when the line is not one of them.
bool search_dialog_script(const char* line, FILE* out);
// Draws the open dialog over a copy of the frame, for screenshots.
void search_dialog_overlay(uint32_t* pixels, int width, int height);

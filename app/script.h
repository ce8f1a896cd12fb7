// Script mode: the reader's input read from a file, one command a line.
#pragma once

// Opens the script; false when it cannot be read.
bool script_open(const char* path);
// Called by the main loop whenever the viewer is idle (no message waiting,
// nothing left to draw, the last frame presented): runs the script's next
// commands up to the next one that gives the viewer work. At the end of the
// file the window is closed.
void script_idle();
// Closes the script; the number of lines that could not be run.
int script_close();

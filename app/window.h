// The main window: its creation for the first screen and the window
// procedure that hands every message to its handler.
#pragma once
#include "platform/platform.h"

extern const char* const WINDOW_TITLE;  // "Zanto #3 (0.1.65) win32"

// The platform is ready for a window (SDL initialised); 1 or 0.
int window_class_register();
// Creates the borderless window, centred (or full screen); 1 or 0.
int window_create(int width, int height, int fullscreen);
// Hands one message to its handler.
void window_proc(const Message& message);

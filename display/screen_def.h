// Screen definition files (.sdl): the sprites of a screen and its start document.
#pragma once
#include "display/sprite.h"

extern char start_document[1024];  // FILE of the last STARTDOC loaded; survives screen changes

// Adds the sprites of the definition `file` to `list` and takes its start
// document; `start_met`, when given, is set once a STARTDOC tag was read
// (the viewer then starts its history afresh).
int screen_definition_load(SpriteList* list, const char* file, bool* start_met = nullptr);
int screen_definition_picture_size(const char* file, const char* name, int* width, int* height);

// Screen definition files (.sdl): the sprites of a screen and its start document.
#pragma once
#include "display/sprite.h"

extern char start_document[1024];  // FILE of the last STARTDOC loaded; survives screen changes

int screen_definition_load(SpriteList* list, const char* file);
int screen_definition_picture_size(const char* file, const char* name, int* width, int* height);

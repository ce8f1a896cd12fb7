// The shell: the visited list, screen loading, the program.
#pragma once
#include "display/sprite.h"

struct MarkupFile;

int visited_contains(const char* name);
void visited_add(const char* name);

// Replaces the current screen with the one of `path` (.sdl).
int load_screen(const char* path);

// The program: command line, start-up, main loop, shutdown; the exit status.
int zanto_main(int argc, char** argv);
// Runs until the quit message; its status.
int main_loop();

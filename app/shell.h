// The shell: the visited list, screen loading, the program.
#pragma once
#include "display/sprite.h"

struct MarkupFile;

// Reads the visited list from `path` (history.log).
void visited_load(const char* path);
int visited_contains(const char* name);
void visited_add(const char* name);

// Replaces the current screen with the one of `path` (.sdl).
int load_screen(const char* path);
// The screen the setting `setting` ("panel", "cover") names: loaded when
// the magazine has it, else the run ends with a box that names the setting
// and how to choose again.
int load_setting_screen(const char* setting, const char* path);
// The magazine has a file `name` (a member, or a file beside it).
bool screen_exists(const char* name);

// The program: command line, start-up, main loop, shutdown; the exit status.
int zanto_main(int argc, char** argv);
// Runs until the quit message; its status.
int main_loop();

// Program state owned by the shell: modes, the visited list, screen loading.
#pragma once
#include "display/sprite.h"

struct MarkupFile;

extern int sound_enabled;
extern int first_setup;
extern int no_cover;
extern MarkupFile* visited;  // the visited list (history.log)

int visited_contains(const char* name);
void visited_add(const char* name);

// Replaces the current screen with the one of `path` (.sdl).
int load_screen(const char* path);
extern int display_created;
extern int screen_width, screen_height;

// The program: command line, start-up, main loop, shutdown; the exit status.
int zanto_main(int argc, char** argv);
// Runs until the quit message; its status.
int main_loop();

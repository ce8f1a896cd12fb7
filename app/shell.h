// The shell: the visited list, screen loading, the program.
#pragma once
#include <string>

#include "display/sprite.h"

struct MarkupFile;

// Reads the visited list from `path` (history.log).
void visited_load(const char* path);
int visited_contains(const char* name);
// history.log: where this run keeps it ("history.log" beside the magazine,
// or a path in the magazine's state folder), reading it into the visited
// list, whether it is there but cannot be read, and writing the list back
// (atomically where it can, in place where it must; failures said on
// standard error).
std::string history_log_choose();
void history_log_load(const std::string& path);
bool history_log_unreadable(const std::string& path);
void history_log_write(const std::string& path);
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

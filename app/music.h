// Music: one tracker module plays, looping, while the magazine is read.
#pragma once

int music_check_version();       // 0 (with the box) when the module library is not usable
void music_start();              // opens the audio output, then open_link(music_file)
int music_play(const char* target);  // 1 playing (or a missing file: nothing changed), 0 refused
const char* music_current_name();    // the playing module's name, or null
void music_shutdown();                // closes the audio output
void music_shutdown_for_exit();       // silences it and leaves it to the end of the process

// The five settings of the viewer, kept in the settings store.
#pragma once
#include "search/search_dialog.h"

extern char panel_screen[1024];    // "panel": the main screen's definition
extern char cover_screen[1024];    // "cover": the cover screen's definition
extern char music_file[1024];      // "music": the module played at start
extern char fullscreen_text[1024]; // "fullscreen" as text
extern char samplerate_text[1024]; // "samplerate" as text
extern int fullscreen;
extern int sample_rate;            // 11025, 22050 or 44100; anything else turns sound off

int settings_key_open();
int settings_key_create();
void settings_read();
int settings_write(const char* name, const char* value);
extern int settings_key;           // 1 once the key SOFTWARE\Zanto is open

// `text` read as a decimal integer: leading white space, an optional sign,
// the digits that follow; 0 when it does not begin so.
int decimal_value(const char* text);
// The search dialog's options as stored now ("bta", "btb", "btc"), whole
// and however long: the dialog reads them by its own rules.
SearchOptionTexts settings_search_options();
// How many of the five texts above equal `value` (the settings ticks).
int settings_matching(const char* value);
// Back to the start state (tests).
void settings_reset();

// The five settings of the viewer, kept in the settings store.
#pragma once
#include "search/search_dialog.h"

// The settings in force, as last read (the viewer owns them).
struct Settings {
    char panel_screen[1024] = {};    // "panel": the main screen's definition
    char cover_screen[1024] = {};    // "cover": the cover screen's definition
    char music_file[1024] = {};      // "music": the module played at start
    char fullscreen_text[1024] = {}; // "fullscreen" as text
    char samplerate_text[1024] = {}; // "samplerate" as text
    int fullscreen = 0;
    int sample_rate = 0;             // 11025, 22050 or 44100; anything else turns sound off
    int settings_key = 0;            // 1 once the key SOFTWARE\Zanto is open
};

int settings_key_open();
int settings_key_create();
void settings_read();
int settings_write(const char* name, const char* value);

// `text` read as a decimal integer: leading white space, an optional sign,
// the digits that follow; 0 when it does not begin so.
int decimal_value(const char* text);
// The search dialog's options as stored now ("bta", "btb", "btc"), whole
// and however long: the dialog reads them by its own rules.
SearchOptionTexts settings_search_options();
// How many of the five texts above equal `value` (the settings ticks).
int settings_matching(const char* value);

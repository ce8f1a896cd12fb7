// Screen definition files (.sdl): the sprites of a screen and its start document.
#pragma once
#include <string>
#include <vector>

#include "display/sprite.h"

struct MarkupFile;
struct MarkupNode;

extern char start_document[1024];  // FILE of the last STARTDOC loaded; survives screen changes

// Adds the sprites of the definition `file` to `list` and takes its start
// document; `start_met`, when given, is set once a STARTDOC tag was read
// (the viewer then starts its history afresh).
int screen_definition_load(SpriteList* list, const char* file, bool* start_met = nullptr);
int screen_definition_picture_size(const char* file, const char* name, int* width, int* height);

// ---- Reading a parsed definition ----------------------------------------------
// The loader and zanto-pack's check read a definition through this one
// function, so the checker judges exactly the sprites the viewer makes.

enum class ScreenTag { StartDoc, Bitmap, Button, ProgressBar, Empty };

// One tag the loader acts on, with the values in force after it.
struct ScreenItem {
    ScreenTag tag = ScreenTag::Bitmap;
    const MarkupNode* node = nullptr;  // the tag it was read from (a closing tag counts too)
    // FILE in force: the picture, or for STARTDOC the start document, cut to
    // what start_document holds.
    std::string file;
    std::string name;
    int x = 0, y = 0;
    int keyed = 0, group = 0;   // T and G of a picture sprite
    int width = 0, height = 0;  // W and H of an EMPTY sprite
};

// The tags of a parsed definition that make sprites or name the start
// document, in file order. Without `with_start_doc` STARTDOC tags are passed
// over altogether, so their FILE does not carry over either (the picture
// size query reads a definition so).
std::vector<ScreenItem> screen_definition_read(const MarkupFile* parsed, bool with_start_doc = true);

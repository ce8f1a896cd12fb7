// Sprites: named display objects of the current screen, drawn incrementally
// into the frame buffer when dirty.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include "display/display.h"

enum SpriteKind : int32_t {
    SPRITE_BITMAP = 0,
    SPRITE_BUTTON = 1,
    SPRITE_FONT = 2,
    SPRITE_EMPTY = 3,
    SPRITE_PROGRESS_BAR = 4,
    SPRITE_REGULAR_FONT = 5,
};

constexpr int SPRITE_MAX_FRAMES = 256;
constexpr int SPRITE_NAME_SIZE = 128;

struct Sprite {
    char name[SPRITE_NAME_SIZE] = {};  // up to 127 characters
    uint32_t id = 0;
    int32_t frame_count = 0;
    int32_t current_frame = 0;
    Surface* surface = nullptr;        // may be shared by several sprites
    int32_t keyed = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t frame_x[SPRITE_MAX_FRAMES] = {};
    int32_t frame_y[SPRITE_MAX_FRAMES] = {};
    int32_t frame_w[SPRITE_MAX_FRAMES] = {};
    int32_t frame_h[SPRITE_MAX_FRAMES] = {};
    int32_t space_width = 0;
    int32_t progress = 0;
    SpriteKind kind = SPRITE_BITMAP;
    int32_t dirty = 1;
    int32_t group = 0;
    int32_t tint = 0;
    Surface* glyph_mask = nullptr;     // fonts: the untinted picture that tints start from
    Sprite* next = nullptr;
};

// What one screen may spend, whatever its magazine asks for: the sprites of
// the screen with their pictures, and, apart from them, the pictures that
// documents place on it (group 257 and up). A sprite or picture beyond its
// budget is refused the way a missing one is.
constexpr int64_t SCREEN_SPRITE_BUDGET = int64_t{128} << 20;
constexpr int64_t DOCUMENT_PICTURE_BUDGET = int64_t{256} << 20;

// A picture surface that bitmaps, buttons and progress bars made from the
// same file (with the same keying) share.
struct SharedPicture {
    Surface* surface = nullptr;
    int32_t users = 0;
    bool document = false;  // charged to the documents' budget
};

struct SpriteList {
    Sprite* head = nullptr;
    Sprite* tail = nullptr;
    uint32_t next_id = 1;
    const Rect* clip = nullptr;  // the display's screen_rect, shared
    std::unordered_map<std::string, SharedPicture> pictures;  // by keying and file name
    int64_t screen_bytes = 0;    // sprites and the screen's pictures
    int64_t document_bytes = 0;  // pictures placed by documents
};

SpriteList* sprite_list_create();
void sprite_list_destroy(SpriteList* list);
Sprite* sprite_alloc(SpriteList* list);
// sprite_alloc, ending the program with "Can't add new sprite! [what] -
// probably not enought memory" when there is no memory for it.
Sprite* sprite_alloc_or_fail(SpriteList* list, const char* what);
// Copies `name` into the sprite's name field, cut at 127 characters.
void sprite_set_name(Sprite* sprite, const char* name);
Sprite* sprite_from_picture(SpriteList* list, const char* file, int x, int y, int frame_count, int keyed);
Sprite* sprite_add_bitmap(SpriteList* list, const char* file, const char* name, int x, int y, int keyed, int group);
Sprite* sprite_add_button(SpriteList* list, const char* file, const char* name, int x, int y, int keyed, int group);
Sprite* sprite_add_progress_bar(SpriteList* list, const char* file, const char* name, int x, int y, int keyed, int group);
Sprite* sprite_add_empty(SpriteList* list, const char* name, int x, int y, int w, int h);

void sprite_blit(Sprite* sprite, int x, int y, int frame);
void sprite_blit_clipped(Sprite* sprite, int x, int y, int frame, Rect clip);
void sprite_blit_partial(Sprite* sprite, int x, int y, int fraction, int frame, Rect clip);
void sprite_list_redraw(SpriteList* list);
// Underlines from x_from to x_to at y with the picture `line` (the screen's
// "linia.jpg"; null draws nothing).
void draw_line(Sprite* line, int x_from, int x_to, int y, Rect clip);

// Unlinks a picture sprite that documents placed (group 257 and up) and
// frees it, with its picture once no other sprite shares it.
void sprite_list_remove_document_picture(SpriteList* list, Sprite* sprite);

Sprite* sprite_find_by_name(SpriteList* list, const char* name);
Sprite* sprite_find_at(SpriteList* list, int x, int y, int kind_mask);
Sprite* button_press_at(SpriteList* list, int x, int y);
int button_release_at(SpriteList* list, Sprite* pressed, int x, int y);

// Called by sprite_list_destroy with the list about to go, so that holders of
// sprite pointers (the shell's pressed button, the document engine's font)
// can forget them. Null by default.
extern void (*sprite_list_destroy_hook)(SpriteList* list);

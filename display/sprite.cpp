// Sprites: the named display objects of one screen, kept in creation order,
// which is both the drawing order and the order in which finds search.
#include "display/sprite.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "display/font.h"
#include "display/picture.h"

void (*sprite_list_destroy_hook)(SpriteList* list) = nullptr;

namespace {

bool frame_exists(const Sprite* sprite, int frame)
{
    return frame >= 0 && frame < sprite->frame_count && frame < SPRITE_MAX_FRAMES;
}

// The clipped copy shared by sprite_blit_clipped and sprite_blit_partial:
// `fw` is the frame width to draw (the partial copy narrows it first).
void blit_clipped(Sprite* sprite, int x_in, int y_in, int frame, int fw_in, Rect clip)
{
    // 64-bit arithmetic: positions come from screen definitions and
    // documents, and x + width must not overflow.
    int64_t x = x_in, y = y_in, fw = fw_in;
    int64_t fx = sprite->frame_x[frame];
    int64_t fy = sprite->frame_y[frame];
    int64_t fh = sprite->frame_h[frame];
    if (y + fh <= clip.top || y >= clip.bottom || x + fw <= clip.left || x >= clip.right)
        return;
    if (x < clip.left) {
        fw -= clip.left - x;
        fx += clip.left - x;
        x = clip.left;
    }
    if (x + fw > clip.right)
        fw = clip.right - x;
    if (y < clip.top) {
        fh -= clip.top - y;
        fy += clip.top - y;
        y = clip.top;
    }
    if (y + fh > clip.bottom)
        fh = clip.bottom - y;
    if (sprite->kind == SPRITE_FONT)
        sprite_tint(sprite, pen_colour);
    if (fw <= 0 || fh <= 0 || fx < INT32_MIN || fy < INT32_MIN || fx + fw > INT32_MAX || fy + fh > INT32_MAX)
        return;
    frame_blit(static_cast<int>(x), static_cast<int>(y), sprite->surface,
               Rect{static_cast<int32_t>(fx), static_cast<int32_t>(fy), static_cast<int32_t>(fx + fw),
                    static_cast<int32_t>(fy + fh)},
               sprite->keyed);
}

}  // namespace

SpriteList* sprite_list_create()
{
    SpriteList* list = new SpriteList;
    list->clip = &display.screen_rect;
    return list;
}

void sprite_list_destroy(SpriteList* list)
{
    if (!list)
        return;
    if (sprite_list_destroy_hook)
        sprite_list_destroy_hook(list);
    // Several sprites may share one surface (the backing sprites share the
    // background's); each surface is released once.
    std::unordered_set<Surface*> released;
    Sprite* sprite = list->head;
    while (sprite) {
        Sprite* next = sprite->next;
        if (sprite->surface && released.insert(sprite->surface).second)
            surface_release(sprite->surface);
        if (sprite->glyph_mask && released.insert(sprite->glyph_mask).second)
            surface_release(sprite->glyph_mask);
        delete sprite;
        sprite = next;
    }
    delete list;
}

void sprite_list_remove_document_picture(SpriteList* list, Sprite* sprite)
{
    if (!list || !sprite || sprite->group < 256)
        return;
    Sprite* previous = nullptr;
    Sprite* s = list->head;
    while (s && s != sprite) {
        previous = s;
        s = s->next;
    }
    if (!s)
        return;
    (previous ? previous->next : list->head) = sprite->next;
    if (list->tail == sprite)
        list->tail = previous;
    for (auto it = list->pictures.begin(); it != list->pictures.end(); ++it) {
        if (it->second.surface != sprite->surface)
            continue;
        if (--it->second.users == 0) {
            const int64_t bytes = static_cast<int64_t>(sprite->surface->pixels.size() * sizeof(uint32_t));
            (it->second.document ? list->document_bytes : list->screen_bytes) -= bytes;
            surface_release(sprite->surface);
            list->pictures.erase(it);
        }
        break;
    }
    list->screen_bytes -= static_cast<int64_t>(sizeof(Sprite));
    delete sprite;
}

Sprite* sprite_alloc(SpriteList* list)
{
    if (!list)
        return nullptr;
    // Every sprite counts against the screen's budget: a screen of a
    // hundred thousand buttons is refused, not given gigabytes.
    if (list->screen_bytes + static_cast<int64_t>(sizeof(Sprite)) > SCREEN_SPRITE_BUDGET)
        return nullptr;
    Sprite* sprite = new (std::nothrow) Sprite;
    if (!sprite)
        return nullptr;
    list->screen_bytes += static_cast<int64_t>(sizeof(Sprite));
    sprite->id = list->next_id++;
    sprite->dirty = 1;
    if (list->tail)
        list->tail->next = sprite;
    else
        list->head = sprite;
    list->tail = sprite;
    return sprite;
}

Sprite* sprite_alloc_or_fail(SpriteList* list, const char* what)
{
    Sprite* sprite = sprite_alloc(list);
    if (!sprite)
        fatal_error(("Can't add new sprite! [" + std::string(what ? what : "") + "] - probably not enought memory").c_str());
    return sprite;
}

void sprite_set_name(Sprite* sprite, const char* name)
{
    if (!name)
        name = "";
    size_t n = std::strlen(name);
    if (n > SPRITE_NAME_SIZE - 1)
        n = SPRITE_NAME_SIZE - 1;
    std::memcpy(sprite->name, name, n);
    sprite->name[n] = '\0';
}

namespace {

int64_t surface_bytes(int64_t width, int64_t height)
{
    return width * height * static_cast<int64_t>(sizeof(uint32_t));
}

// What is left of the budget a picture of `group` is charged to, in pixels.
int64_t pixels_left(const SpriteList* list, bool document)
{
    const int64_t left = document ? DOCUMENT_PICTURE_BUDGET - list->document_bytes
                                  : SCREEN_SPRITE_BUDGET - list->screen_bytes;
    return left > 0 ? left / static_cast<int64_t>(sizeof(uint32_t)) : 0;
}

// Loads `file` for `sprite` (its size and first frame set by the caller),
// charged to the screen's or the documents' budget, ending the program as
// for a missing picture when it cannot be read or has no room. With
// `shared`, a picture already loaded from the same file with the same keying
// is used again instead of loaded twice.
void load_picture(SpriteList* list, Sprite* sprite, const char* file, int keyed, bool shared, bool document)
{
    const std::string key = std::string(keyed ? "1" : "0") + file;
    if (shared) {
        auto found = list->pictures.find(key);
        if (found != list->pictures.end()) {
            ++found->second.users;
            sprite->surface = found->second.surface;
            sprite->width = sprite->surface->width;
            sprite->height = sprite->surface->height;
            return;
        }
    }
    std::string why;
    std::unique_ptr<Image> image = picture_load(file, pixels_left(list, document), &why);
    if (!image) {
        if (!why.empty())
            std::fprintf(stderr, "zanto: %s refused: %s\n", file, why.c_str());
        fatal_error(("Error while loading bitmap - [" + std::string(file) + "] - probably file not found").c_str());
    }
    const int64_t bytes = surface_bytes(image->width, image->height);
    (document ? list->document_bytes : list->screen_bytes) += bytes;
    sprite->width = image->width;
    sprite->height = image->height;
    sprite->surface = surface_adopt(std::move(image->pixels), image->width, image->height, keyed);
    if (shared)
        list->pictures[key] = SharedPicture{sprite->surface, 1, document};
}

// A sprite of `file` cut into `frame_count` equal horizontal strips.
Sprite* picture_sprite(SpriteList* list, const char* file, int x, int y, int frame_count, int keyed, bool shared,
                       bool document)
{
    if (!file)
        file = "";
    Sprite* sprite = sprite_alloc_or_fail(list, file);
    load_picture(list, sprite, file, keyed, shared, document);
    sprite->name[0] = '\0';
    sprite->x = x;
    sprite->y = y;
    sprite->keyed = keyed;
    // Equal horizontal strips; rows left over at the bottom belong to no
    // frame. The tables hold 256 frames, so more are not kept.
    const int strip = frame_count > 0 ? sprite->height / frame_count : 0;
    sprite->frame_count = frame_count < 0 ? 0 : (frame_count > SPRITE_MAX_FRAMES ? SPRITE_MAX_FRAMES : frame_count);
    for (int i = 0; i < sprite->frame_count; ++i) {
        sprite->frame_x[i] = 0;
        sprite->frame_y[i] = i * strip;
        sprite->frame_w[i] = sprite->width;
        sprite->frame_h[i] = strip;
    }
    return sprite;
}

}  // namespace

Sprite* sprite_from_picture(SpriteList* list, const char* file, int x, int y, int frame_count, int keyed)
{
    // A picture of its own: fonts tint theirs in place.
    return picture_sprite(list, file, x, y, frame_count, keyed, false, false);
}

namespace {

// What the three kinds of picture sprite share: the picture cut into
// `frame_count` frames, the name, kind and group, the first frame shown and
// a first draw due.
Sprite* add_picture_sprite(SpriteList* list, const char* file, const char* name, int x, int y, int frame_count,
                           int keyed, SpriteKind kind, int group)
{
    Sprite* sprite = picture_sprite(list, file, x, y, frame_count, keyed, true, group >= 256);
    sprite_set_name(sprite, name);
    sprite->kind = kind;
    sprite->group = group;
    sprite->current_frame = 0;
    sprite->dirty = 1;
    return sprite;
}

}  // namespace

Sprite* sprite_add_bitmap(SpriteList* list, const char* file, const char* name, int x, int y, int keyed, int group)
{
    Sprite* sprite = add_picture_sprite(list, file, name, x, y, 1, keyed, SPRITE_BITMAP, group);
    sprite->tint = -1;
    return sprite;
}

Sprite* sprite_add_button(SpriteList* list, const char* file, const char* name, int x, int y, int keyed, int group)
{
    return add_picture_sprite(list, file, name, x, y, 2, keyed, SPRITE_BUTTON, group);
}

Sprite* sprite_add_progress_bar(SpriteList* list, const char* file, const char* name, int x, int y, int keyed,
                                int group)
{
    Sprite* sprite = add_picture_sprite(list, file, name, x, y, 2, keyed, SPRITE_PROGRESS_BAR, group);
    sprite->progress = 0;
    return sprite;
}

Sprite* sprite_add_empty(SpriteList* list, const char* name, int x, int y, int w, int h)
{
    if (!name)
        name = "";
    Sprite* sprite = sprite_alloc_or_fail(list, name);
    sprite_set_name(sprite, name);
    sprite->surface = nullptr;
    sprite->frame_count = 1;
    sprite->frame_x[0] = 0;
    sprite->frame_y[0] = 0;
    sprite->frame_w[0] = w;
    sprite->frame_h[0] = h;
    sprite->width = w;
    sprite->height = h;
    sprite->x = x;
    sprite->y = y;
    sprite->keyed = 0;
    sprite->kind = SPRITE_EMPTY;
    sprite->current_frame = 0;
    return sprite;
}

void sprite_blit(Sprite* sprite, int x, int y, int frame)
{
    if (!sprite)
        fatal_error("Trying to blit NULL sprite! [none]");
    if (!frame_exists(sprite, frame))
        return;
    int64_t fx = sprite->frame_x[frame], fy = sprite->frame_y[frame];
    int64_t right = fx + sprite->frame_w[frame], bottom = fy + sprite->frame_h[frame];
    if (right > INT32_MAX || bottom > INT32_MAX)
        return;
    frame_blit(x, y, sprite->surface,
               Rect{static_cast<int32_t>(fx), static_cast<int32_t>(fy), static_cast<int32_t>(right),
                    static_cast<int32_t>(bottom)},
               sprite->keyed);
}

void sprite_blit_clipped(Sprite* sprite, int x, int y, int frame, Rect clip)
{
    if (!sprite || !frame_exists(sprite, frame))
        return;
    blit_clipped(sprite, x, y, frame, sprite->frame_w[frame], clip);
}

void sprite_blit_partial(Sprite* sprite, int x, int y, int fraction, int frame, Rect clip)
{
    if (!sprite || !frame_exists(sprite, frame))
        return;
    if (fraction < 0 || fraction > 256)
        return;
    int fw = static_cast<int>(static_cast<int64_t>(fraction) * sprite->frame_w[frame] / 256);
    blit_clipped(sprite, x, y, frame, fw, clip);
}

void sprite_list_redraw(SpriteList* list)
{
    if (!list)
        return;
    const Rect clip = list->clip ? *list->clip : display.screen_rect;
    for (Sprite* sprite = list->head; sprite; sprite = sprite->next) {
        if (sprite->dirty != 1 || sprite->group >= 256)
            continue;
        switch (sprite->kind) {
        case SPRITE_BITMAP:
            sprite_blit_clipped(sprite, sprite->x, sprite->y, 0, clip);
            break;
        case SPRITE_BUTTON:
            sprite_blit_clipped(sprite, sprite->x, sprite->y, sprite->current_frame, clip);
            break;
        case SPRITE_PROGRESS_BAR:
            sprite_blit_clipped(sprite, sprite->x, sprite->y, 0, clip);
            sprite_blit_partial(sprite, sprite->x, sprite->y, sprite->progress, 1, clip);
            break;
        default:
            break;
        }
        sprite->dirty = 0;
    }
}

void draw_line(Sprite* line, int x_from, int x_to, int y, Rect clip)
{
    if (y < clip.top || y > int64_t{clip.bottom} - 1)
        return;
    // Only the top and bottom of `clip` matter: the line runs from x_from to
    // x_to (at most the picture's width).
    sprite_blit_clipped(line, x_from, y, 0, Rect{x_from, clip.top, x_to, clip.bottom});
}

Sprite* sprite_find_by_name(SpriteList* list, const char* name)
{
    if (!list)
        fatal_error("Sprite list not initialized! [find by name]");
    if (!name)
        return nullptr;
    for (Sprite* sprite = list->head; sprite; sprite = sprite->next)
        if (std::strcmp(sprite->name, name) == 0)
            return sprite;
    return nullptr;
}

Sprite* sprite_find_at(SpriteList* list, int x, int y, int kind_mask)
{
    if (!list)
        fatal_error("Sprite list not initialized! [find by point and type]");
    for (Sprite* sprite = list->head; sprite; sprite = sprite->next) {
        if ((sprite->kind & kind_mask) == 0)
            continue;
        int frame = sprite->current_frame;
        if (frame < 0 || frame >= SPRITE_MAX_FRAMES)
            continue;
        // Both edges are inclusive: a sprite 10 pixels wide at 0 is hit at 10.
        if (sprite->x <= x && x <= int64_t{sprite->x} + sprite->frame_w[frame] && sprite->y <= y &&
            y <= int64_t{sprite->y} + sprite->frame_h[frame])
            return sprite;
    }
    return nullptr;
}

Sprite* button_press_at(SpriteList* list, int x, int y)
{
    // Mask 3 matches kinds 1, 2, 3 and 5 (any kind sharing a bit with it).
    Sprite* sprite = sprite_find_at(list, x, y, 3);
    if (sprite && sprite->kind == SPRITE_BUTTON) {
        sprite->current_frame = 1;
        sprite->dirty = 1;
    }
    return sprite;
}

int button_release_at(SpriteList* list, Sprite* pressed, int x, int y)
{
    if (!pressed)
        return 0;
    pressed->current_frame = 0;
    pressed->dirty = 1;
    Sprite* under = sprite_find_at(list, x, y, 3);
    return under && under->id == pressed->id ? 1 : 0;
}

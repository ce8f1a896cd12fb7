// The document area of a screen made in code, set as the shell's
// viewport_setup sets it from a screen's "viewport" area: the clip rectangle
// one row taller than the area. Header only, so that the kit itself needs
// nothing of the viewer's core.
#pragma once
#include "display/sprite.h"
#include "document/document.h"

namespace kit {

inline void set_document_area(Viewport& viewport, int left, int top, int width, int height)
{
    viewport.left = left;
    viewport.top = top;
    viewport.width = width;
    viewport.height = height;
    viewport.right = left + width;
    viewport.bottom = top + height;
    viewport.clip = Rect{left, top, left + width, top + height + 1};
}

// Frame 0 of `back`, the background under the document, becomes the clip
// rectangle of the document area.
inline void frame_to_document_area(const Viewport& viewport, Sprite* back)
{
    back->frame_x[0] = viewport.clip.left;
    back->frame_y[0] = viewport.clip.top;
    back->frame_w[0] = viewport.clip.right - viewport.clip.left;
    back->frame_h[0] = viewport.clip.bottom - viewport.clip.top;
}

}  // namespace kit

// The search dialog drawn with Dear ImGui: the only file that includes ImGui.
//
// The dialog's state (text, focus, selection, control states) belongs to
// the search, which binds it with a DialogView; this file draws it as it
// stands and hands every click, double click and key to the same logic
// functions script mode uses.
//
// ImGui renders through its SDL_Renderer backend into a software renderer
// over a copy of the frame, so the window and a screenshot show the same
// pixels: the composed copy is presented with platform_present like any
// frame. Sizes follow the dialog units of the resource: DejaVu Sans at the
// pixel size of an 8-point font, its average letter width and its height
// giving the base units, as a dialog template's font does.
#include "platform/dialog.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// 8 points at 96 dots per inch is 10.67 pixels to the em; ImGui sizes a
// font by its ascent minus descent, which for DejaVu Sans is 2384/2048 em.
constexpr float kFontPixels = 8.0f * 96.0f / 72.0f * 2384.0f / 2048.0f;

// Every character code page 1250 can hold: ASCII and Latin-1, Latin
// Extended-A, the caron and the other spacing accents, the quotes, dashes
// and the euro sign, and the replacement character for anything else.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x017F, 0x02C7, 0x02DD, 0x2013, 0x203A,
    0x20AC, 0x20AC, 0x2122, 0x2122, 0xFFFD, 0xFFFD, 0,
};

struct DialogPlatform {
    ImGuiContext* context = nullptr;
    ImFont* font = nullptr;
    bool font_ok = false;
    int base_x = 6, base_y = 13;  // dialog base units in pixels
    bool window_backend = false;  // ImGui's SDL input backend is bound to the window
    // The software renderer over `canvas`.
    std::vector<uint32_t> canvas;
    int canvas_w = 0, canvas_h = 0;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    // What the last presented pass showed, to skip passes that change
    // nothing: the frame below (its buffer, size and generation) and the
    // dialog's state (its change count).
    const uint32_t* shown_pixels = nullptr;
    int shown_w = 0, shown_h = 0;
    uint64_t shown_generation = 0;
    uint64_t frame_generation = 1;  // counts platform_dialog_frame_changed
    int last_changes = -1;
    int passes_due = 0;  // input arrived: ImGui needs a few passes to settle
    int shown_selection = -2;
    // ImGui's edit box was being edited when its last pass ended. ImGui
    // keeps that in its own state, but the public API tells it only about
    // the item just drawn, so the dialog remembers it from pass to pass.
    bool text_active = false;
};

DialogPlatform dp;

// Ends whatever ImGui is editing or holding (the edit box above all). The
// public API does it by taking the focus from every window, which lets go
// of the active widget; the dialog's window has no title bar and no
// keyboard navigation, so nothing it draws depends on that focus.
void stop_editing() {
    ImGui::SetWindowFocus(nullptr);
    dp.text_active = false;
}

// A check mark with its top left at `pos`, `size` pixels wide, as ImGui's
// check box draws it: a stroke of three points, a fifth of the size thick.
void check_mark(ImDrawList* draw, ImVec2 pos, ImU32 colour, float size) {
    float thickness = std::max(size / 5.0f, 1.0f);
    size -= thickness * 0.5f;
    pos = ImVec2(pos.x + thickness * 0.25f, pos.y + thickness * 0.25f);
    float third = size / 3.0f;
    float bx = pos.x + third;
    float by = pos.y + size - third * 0.5f;
    draw->PathLineTo(ImVec2(bx - third, by - third));
    draw->PathLineTo(ImVec2(bx, by));
    draw->PathLineTo(ImVec2(bx + third * 2.0f, by - third * 2.0f));
    draw->PathStroke(colour, 0, thickness);
}

int mul_div(int value, int numerator, int denominator) {
    return (value * numerator + denominator / 2) / denominator;
}

void style_dialog() {
    ImGuiStyle& s = ImGui::GetStyle();
    ImGui::StyleColorsLight(&s);
    s.WindowRounding = s.FrameRounding = s.ChildRounding = s.GrabRounding = 0;
    s.ScrollbarRounding = 0;
    s.WindowBorderSize = 1;
    s.FrameBorderSize = 1;
    s.ChildBorderSize = 1;
    s.WindowPadding = ImVec2(0, 0);
    s.ItemSpacing = ImVec2(0, 0);
    s.ScrollbarSize = 13;
    ImVec4* c = s.Colors;
    const ImVec4 face(0.831f, 0.816f, 0.784f, 1);  // the classic dialog face
    c[ImGuiCol_WindowBg] = face;
    c[ImGuiCol_Border] = ImVec4(0.50f, 0.50f, 0.50f, 1);
    c[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);
    c[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_FrameBgHovered] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_FrameBgActive] = ImVec4(1, 1, 1, 1);
    c[ImGuiCol_Button] = face;
    c[ImGuiCol_ButtonHovered] = ImVec4(0.88f, 0.87f, 0.85f, 1);
    c[ImGuiCol_ButtonActive] = ImVec4(0.75f, 0.74f, 0.71f, 1);
    c[ImGuiCol_Header] = ImVec4(0.04f, 0.14f, 0.42f, 1);  // selected list item
    c[ImGuiCol_HeaderHovered] = ImVec4(0.04f, 0.14f, 0.42f, 0.25f);
    c[ImGuiCol_HeaderActive] = ImVec4(0.04f, 0.14f, 0.42f, 1);
    c[ImGuiCol_TextSelectedBg] = ImVec4(0.04f, 0.14f, 0.42f, 0.35f);
    c[ImGuiCol_ChildBg] = ImVec4(1, 1, 1, 1);
}

bool ensure_context() {
    if (dp.context) return true;
    IMGUI_CHECKVERSION();
    dp.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(dp.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigInputTextCursorBlink = false;  // no redraws just to blink
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the viewer owns the pointer
    style_dialog();
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    dp.font = io.Fonts->AddFontFromFileTTF(kFontPath, kFontPixels, &config, kGlyphRanges);
    dp.font_ok = dp.font != nullptr;
    if (!dp.font) dp.font = io.Fonts->AddFontDefault();
    io.Fonts->Build();
    // Base units as a dialog template's font gives them: the average width
    // of the 52 letters, rounded, and the height of a line.
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    float width = dp.font->CalcTextSizeA(dp.font->FontSize, FLT_MAX, 0, letters).x;
    dp.base_x = (int(width + 0.5f) / 26 + 1) / 2;
    dp.base_y = int(dp.font->Ascent - dp.font->Descent + 0.5f);
    if (dp.base_x < 1) dp.base_x = 1;
    if (dp.base_y < 1) dp.base_y = 1;
    return true;
}

// The software renderer over a canvas of the screen's size.
bool ensure_canvas(int width, int height) {
    if (dp.renderer && dp.canvas_w == width && dp.canvas_h == height) return true;
    if (dp.renderer) {
        ImGui_ImplSDLRenderer_Shutdown();
        SDL_DestroyRenderer(dp.renderer);
        dp.renderer = nullptr;
    }
    if (dp.surface) SDL_FreeSurface(dp.surface);
    dp.surface = nullptr;
    dp.canvas.assign(size_t(width) * height, 0);
    dp.canvas_w = width;
    dp.canvas_h = height;
    dp.surface = SDL_CreateRGBSurfaceWithFormatFrom(dp.canvas.data(), width, height, 32, width * 4,
                                                    SDL_PIXELFORMAT_RGB888);
    if (!dp.surface) return false;
    dp.renderer = SDL_CreateSoftwareRenderer(dp.surface);
    if (!dp.renderer) return false;
    ImGui_ImplSDLRenderer_Init(dp.renderer);
    return true;
}

DialogPixels outer_rect(int width, int height) {
    // The client area in dialog units, with the one-pixel static edge around it.
    int w = mul_div(DIALOG_WIDTH, dp.base_x, 4) + 2;
    int h = mul_div(DIALOG_HEIGHT, dp.base_y, 8) + 2;
    int left = (width - w) / 2, top = (height - h) / 2;
    return {left, top, left + w, top + h};
}

DialogPixels control_rect(const DialogControl& c, const DialogPixels& dialog) {
    int left = dialog.left + 1 + mul_div(c.x, dp.base_x, 4);
    int top = dialog.top + 1 + mul_div(c.y, dp.base_y, 8);
    return {left, top, left + mul_div(c.width, dp.base_x, 4), top + mul_div(c.height, dp.base_y, 8)};
}

DialogView view;  // bound by the search

const DialogControl* control(int id) {
    if (!view.controls) return nullptr;
    for (int i = 0; i < DIALOG_CONTROL_COUNT; ++i)
        if (view.controls[i].id == id) return &view.controls[i];
    return nullptr;
}

ImU32 color(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// The dotted rectangle a focused control shows.
void focus_frame(ImDrawList* draw, ImVec2 a, ImVec2 b) {
    for (float x = a.x; x < b.x; x += 2) {
        draw->AddRectFilled(ImVec2(x, a.y), ImVec2(x + 1, a.y + 1), color(0, 0, 0));
        draw->AddRectFilled(ImVec2(x, b.y - 1), ImVec2(x + 1, b.y), color(0, 0, 0));
    }
    for (float y = a.y; y < b.y; y += 2) {
        draw->AddRectFilled(ImVec2(a.x, y), ImVec2(a.x + 1, y + 1), color(0, 0, 0));
        draw->AddRectFilled(ImVec2(b.x - 1, y), ImVec2(b.x, y + 1), color(0, 0, 0));
    }
}

// A flat push button; true when clicked.
bool push_button(const DialogControl& c, const DialogPixels& r, bool is_default) {
    const DialogState& d = *view.state;
    ImGui::SetCursorScreenPos(ImVec2(float(r.left), float(r.top)));
    ImGui::PushID(c.id);
    bool clicked = ImGui::Button(c.text, ImVec2(float(r.right - r.left), float(r.bottom - r.top)));
    ImGui::PopID();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 a(float(r.left), float(r.top)), b(float(r.right), float(r.bottom));
    // The default button wears a dark frame unless the other button has the focus.
    if (is_default && d.focus != DLG_EXIT) draw->AddRect(a, b, color(0, 0, 0));
    if (d.focus == c.id) focus_frame(draw, ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3));
    return clicked;
}

// A radio button or the three-state box ("text on the left"); true when clicked.
bool option_control(const DialogControl& c, const DialogPixels& r, int state, bool radio) {
    ImVec2 a(float(r.left), float(r.top)), b(float(r.right), float(r.bottom));
    ImGui::SetCursorScreenPos(a);
    ImGui::PushID(c.id);
    bool clicked = ImGui::InvisibleButton("##option", ImVec2(b.x - a.x, b.y - a.y));
    ImGui::PopID();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float box = 13;
    float mid = (a.y + b.y) / 2;
    ImVec2 text_size = ImGui::CalcTextSize(c.text);
    ImVec2 box_a, text_pos;
    if (radio) {
        box_a = ImVec2(a.x, mid - box / 2);
        text_pos = ImVec2(a.x + box + 4, mid - text_size.y / 2);
    } else {
        box_a = ImVec2(b.x - box, mid - box / 2);
        text_pos = ImVec2(a.x, mid - text_size.y / 2);
    }
    ImVec2 box_b(box_a.x + box, box_a.y + box);
    if (radio) {
        ImVec2 centre((box_a.x + box_b.x) / 2, (box_a.y + box_b.y) / 2);
        draw->AddCircleFilled(centre, box / 2, color(255, 255, 255), 16);
        draw->AddCircle(centre, box / 2 - 0.5f, color(128, 128, 128), 16);
        if (state) draw->AddCircleFilled(centre, 2.5f, color(0, 0, 0), 12);
    } else {
        // Indeterminate shows a grey check on a grey face, as such a box does.
        draw->AddRectFilled(box_a, box_b, state == 2 ? color(212, 208, 200) : color(255, 255, 255));
        draw->AddRect(box_a, box_b, color(128, 128, 128));
        if (state)
            check_mark(draw, ImVec2(box_a.x + 2, box_a.y + 2), state == 2 ? color(128, 128, 128) : color(0, 0, 0),
                       box - 4);
    }
    draw->AddText(text_pos, color(0, 0, 0), c.text);
    if (view.state->focus == c.id)
        focus_frame(draw, ImVec2(text_pos.x - 1, text_pos.y - 1),
                    ImVec2(text_pos.x + text_size.x + 1, text_pos.y + text_size.y + 1));
    return clicked;
}

// Lays out and draws the dialog from its state. With `interactive`, the
// widgets' clicks go to the dialog's logic; a pass may close the dialog.
void draw_dialog(int width, int height, bool interactive) {
    DialogState& d = *view.state;
    DialogPixels outer = outer_rect(width, height);
    ImGui::SetNextWindowPos(ImVec2(float(outer.left), float(outer.top)));
    ImGui::SetNextWindowSize(ImVec2(float(outer.right - outer.left), float(outer.bottom - outer.top)));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                             ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                             ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin("search", nullptr, flags);

    // 101: the edit box. ImGui owns the text while it edits it; the dialog's
    // state follows every change, and the state is shown otherwise.
    {
        DialogPixels r = control_rect(*control(DLG_TEXT), outer);
        static char buffer[1024];
        bool active = dp.text_active;
        if (active && (!interactive || d.focus != DLG_TEXT)) {
            stop_editing();
            active = false;
        }
        if (!active) {
            std::strncpy(buffer, d.text.c_str(), sizeof buffer - 1);
            buffer[sizeof buffer - 1] = '\0';
        }
        if (interactive && d.focus == DLG_TEXT && !active) ImGui::SetKeyboardFocusHere();
        float h = float(r.bottom - r.top);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, (h - ImGui::GetFontSize()) / 2));
        ImGui::SetCursorScreenPos(ImVec2(float(r.left), float(r.top)));
        ImGui::SetNextItemWidth(float(r.right - r.left));
        // Reached by keyboard, the box starts with its whole text selected,
        // so typing replaces it, as a dialog's edit box does.
        ImGuiInputTextFlags text_flags = d.text_selected ? ImGuiInputTextFlags_AutoSelectAll : 0;
        bool edited = ImGui::InputText("##text", buffer, sizeof buffer, text_flags);
        ImGui::PopStyleVar();
        if (interactive) {
            if (ImGui::IsItemActivated() && d.focus != DLG_TEXT) {
                // A click into the box takes the focus; an activation left
                // over from an earlier focus request does not.
                if (ImGui::IsMouseClicked(0) && ImGui::IsItemHovered())
                    view.set_focus(DLG_TEXT, false);
                else
                    stop_editing();
            }
            if (edited) view.set_text(buffer);
        }
        dp.text_active = ImGui::IsItemActive();
    }

    // 102: the result list.
    {
        DialogPixels r = control_rect(*control(DLG_LIST), outer);
        ImGui::SetCursorScreenPos(ImVec2(float(r.left), float(r.top)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(2, 1));
        if (ImGui::BeginListBox("##list", ImVec2(float(r.right - r.left), float(r.bottom - r.top)))) {
            bool focused = d.focus == DLG_LIST;
            bool scroll = d.selection != dp.shown_selection;
            dp.shown_selection = d.selection;
            float row = ImGui::GetTextLineHeight();
            int pick = -1;
            bool pick_double = false;
            for (int k = 0; k < int((*view.labels).size()); ++k) {
                ImGui::PushID(k);
                bool selected = k == d.selection;
                ImVec2 at = ImGui::GetCursorScreenPos();
                if (ImGui::Selectable("##item", selected, ImGuiSelectableFlags_AllowDoubleClick,
                                      ImVec2(0, row))) {
                    pick = k;
                    pick_double = ImGui::IsMouseDoubleClicked(0);
                }
                ImGui::GetWindowDrawList()->AddText(
                    ImVec2(at.x + 1, at.y), selected ? color(255, 255, 255) : color(0, 0, 0),
                    (*view.labels)[k].c_str());
                if (selected && focused) {
                    ImVec2 b = ImGui::GetItemRectMax();
                    focus_frame(ImGui::GetWindowDrawList(), at, b);
                }
                if (selected && scroll) ImGui::SetScrollHereY();
                ImGui::PopID();
            }
            if (interactive && pick < 0 && ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0))
                view.set_focus(DLG_LIST, false);
            ImGui::EndListBox();
            if (interactive && pick >= 0) {
                if (pick_double) view.double_click(pick);
                else view.select(pick);
            }
        }
        ImGui::PopStyleVar();
    }

    // The buttons and the options. A click may close the dialog; the rest of
    // the pass still draws, and nothing more is handed on.
    bool clicked_search = push_button(*control(DLG_SEARCH), control_rect(*control(DLG_SEARCH), outer), true);
    bool clicked_author = option_control(*control(DLG_BY_AUTHOR), control_rect(*control(DLG_BY_AUTHOR), outer),
                                         d.author_checked, true);
    bool clicked_content = option_control(*control(DLG_BY_CONTENT), control_rect(*control(DLG_BY_CONTENT), outer),
                                          d.content_checked, true);
    bool clicked_whole = option_control(*control(DLG_WHOLE_WORDS), control_rect(*control(DLG_WHOLE_WORDS), outer),
                                        d.whole_state, false);
    bool clicked_exit = push_button(*control(DLG_EXIT), control_rect(*control(DLG_EXIT), outer), false);
    ImGui::End();

    if (!interactive) return;
    if (clicked_search && d.open) view.click(DLG_SEARCH);
    if (clicked_author && d.open) view.click(DLG_BY_AUTHOR);
    if (clicked_content && d.open) view.click(DLG_BY_CONTENT);
    if (clicked_whole && d.open) view.click(DLG_WHOLE_WORDS);
    if (clicked_exit && d.open) view.click(DLG_EXIT);
}

// One ImGui pass over `base` into the canvas.
bool compose(const uint32_t* base, int width, int height, bool interactive) {
    if (width <= 0 || height <= 0 || !ensure_context() || !ensure_canvas(width, height)) return false;
    ImGui::SetCurrentContext(dp.context);
    std::memcpy(dp.canvas.data(), base, size_t(width) * height * 4);
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplSDLRenderer_NewFrame();
    if (interactive && dp.window_backend) {
        ImGui_ImplSDL2_NewFrame();
        // The backend reports window coordinates; the dialog lives in screen pixels.
        if (io.MousePos.x > -FLT_MAX / 2) {
            int x = 0, y = 0;
            platform_window_to_screen(int(io.MousePos.x), int(io.MousePos.y), &x, &y);
            io.MousePos = ImVec2(float(x), float(y));
        }
    } else {
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        for (bool& down : io.MouseDown) down = false;
    }
    io.DisplaySize = ImVec2(float(width), float(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    ImGui::NewFrame();
    draw_dialog(width, height, interactive);
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderFlush(dp.renderer);
    return true;
}

// ---- Input while the dialog is open -------------------------------------------

int dialog_key(SDL_Keycode k) {
    switch (k) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return KEY_ENTER;
    case SDLK_ESCAPE: return KEY_ESCAPE;
    case SDLK_TAB: return KEY_TAB;
    case SDLK_UP: return KEY_UP;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_HOME: return KEY_HOME;
    case SDLK_END: return KEY_END;
    case SDLK_PAGEUP: return KEY_PAGEUP;
    case SDLK_PAGEDOWN: return KEY_PAGEDOWN;
    case SDLK_SPACE: return ' ';
    default: return 0;
    }
}

// Every system event is offered here first while the dialog is open. Input
// belongs to the dialog (the viewer gets none: the dialog is modal); the
// dialog's own keys go to its logic, editing keys and typed text to ImGui's
// edit box when it has the focus.
bool filter(const void* event) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(event);
    if (!view.state || !view.state->open) return false;
    if (dp.context) ImGui::SetCurrentContext(dp.context);
    auto to_imgui = [&] {
        if (dp.window_backend) ImGui_ImplSDL2_ProcessEvent(&e);
    };
    switch (e.type) {
    case SDL_QUIT:
        view.close();
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            view.close();
            return true;
        }
        to_imgui();
        dp.passes_due = 3;
        return false;  // exposure and focus also concern the viewer
    case SDL_KEYDOWN: {
        dp.passes_due = 3;
        if (e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT)) {
            view.close();
            return true;
        }
        // The screenshot key is the viewer's, also over the dialog (the
        // shot shows it).
        if (e.key.keysym.sym == SDLK_F12) return false;
        int key = dialog_key(e.key.keysym.sym);
        bool editing = view.state->focus == DLG_TEXT;
        bool dialog_key_in_edit = key == KEY_ENTER || key == KEY_ESCAPE || key == KEY_TAB ||
                                  key == KEY_UP || key == KEY_DOWN || key == KEY_PAGEUP ||
                                  key == KEY_PAGEDOWN;
        if (editing && !dialog_key_in_edit) {
            to_imgui();
        } else if (key) {
            view.key(key, (e.key.keysym.mod & KMOD_SHIFT) != 0);
        }
        return true;
    }
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        dp.passes_due = 3;
        if (view.state->focus == DLG_TEXT) to_imgui();
        return true;
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        dp.passes_due = 3;
        to_imgui();
        return true;
    default:
        return false;
    }
}

}  // namespace

void platform_dialog_bind(const DialogView& bound) { view = bound; }

void platform_dialog_open() {
    platform_event_filter = filter;
    dp.passes_due = 3;
    dp.last_changes = -1;
    dp.shown_pixels = nullptr;  // the frame below is shown anew
    dp.shown_selection = -2;
    // The edit box starts anew: ImGui must not keep editing the last text.
    if (dp.context) {
        ImGui::SetCurrentContext(dp.context);
        stop_editing();
    }
    SDL_Window* window = platform_sdl_window();
    if (window && ensure_context() && !dp.window_backend) {
        ImGui::SetCurrentContext(dp.context);
        dp.window_backend = ImGui_ImplSDL2_InitForSDLRenderer(window);
    }
    if (window) SDL_StartTextInput();
}

void platform_dialog_close(const uint32_t* pixels, int width, int height) {
    if (platform_event_filter == filter) platform_event_filter = nullptr;
    // The frame without the dialog goes back on the screen.
    if (pixels && width > 0 && height > 0) platform_present(pixels, width, height);
}

void platform_dialog_frame_changed() { ++dp.frame_generation; }

bool platform_dialog_pass_due(const uint32_t* pixels, int w, int h) {
    if (!view.state || !view.state->open || !pixels || w <= 0 || h <= 0) return false;
    // A few counters, not the frame's pixels: an idle dialog costs next to
    // nothing per timer tick.
    bool base_changed = pixels != dp.shown_pixels || w != dp.shown_w || h != dp.shown_h ||
                        dp.shown_generation != dp.frame_generation;
    return base_changed || dp.passes_due > 0 || dp.last_changes != view.state->changes;
}

void platform_dialog_frame(const uint32_t* pixels, int w, int h) {
    if (!view.state || !view.state->open) return;
    if (!platform_dialog_pass_due(pixels, w, h)) {
        // Nothing to show anew: sleep until the next event or timer tick.
        platform_wait_message(25);
        return;
    }
    if (dp.passes_due > 0) --dp.passes_due;
    dp.shown_pixels = pixels;
    dp.shown_w = w;
    dp.shown_h = h;
    dp.shown_generation = dp.frame_generation;
    int changes = view.state->changes;
    if (!compose(pixels, w, h, true)) return;
    // A click may have closed the dialog: then the frame shows without it.
    if (!view.state->open) return;
    if (view.state->changes != changes) dp.passes_due = dp.passes_due < 2 ? 2 : dp.passes_due;
    dp.last_changes = view.state->changes;
    platform_present(dp.canvas.data(), w, h);
}

bool platform_dialog_render(uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0 || !view.state) return false;
    // Two passes: ImGui settles the list's scrolling in the first one.
    if (!compose(pixels, width, height, false)) return false;
    if (!compose(pixels, width, height, false)) return false;
    std::memcpy(pixels, dp.canvas.data(), size_t(width) * height * 4);
    return true;
}

void platform_dialog_feed_key(int key, bool shift) {
    SDL_Keycode code = SDLK_UNKNOWN;
    for (SDL_Keycode k : {SDLK_RETURN, SDLK_ESCAPE, SDLK_TAB, SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT,
                          SDLK_HOME, SDLK_END, SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_SPACE})
        if (dialog_key(k) == key) code = k;
    if (code == SDLK_UNKNOWN) return;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = code;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void platform_dialog_feed_text(const char* utf8) {
    if (!utf8) return;
    // A text event holds a few characters; longer text comes in pieces,
    // never cutting a character.
    size_t n = std::strlen(utf8);
    for (size_t at = 0; at < n;) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        size_t take = std::min(n - at, sizeof e.text.text - 1);
        while (take > 0 && at + take < n && (static_cast<unsigned char>(utf8[at + take]) & 0xC0) == 0x80) --take;
        if (take == 0) return;
        std::memcpy(e.text.text, utf8 + at, take);
        SDL_PushEvent(&e);
        at += take;
    }
}

DialogPixels platform_dialog_rect(int width, int height) {
    ensure_context();
    return outer_rect(width, height);
}

DialogPixels platform_dialog_control_rect(int id, int width, int height) {
    ensure_context();
    const DialogControl* c = control(id);
    if (!c) return {0, 0, 0, 0};
    return control_rect(*c, outer_rect(width, height));
}

// The handlers of keys, mouse and timer on state set up in code: link areas
// and a viewport made by hand, sprite lists built from empty areas, a small
// frame buffer and plasma for the cover.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/input.h"
#include "app/viewer.h"
#include "display/display.h"
#include "display/sprite.h"
#include "document/document.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"
#include "tests/kit/document_area.h"

namespace {

void set_viewport(int left, int top, int right, int bottom) {
    kit::set_document_area(viewer.doc.screen.viewport, left, top, right - left, bottom - top);
}

void set_areas(std::vector<LinkArea> areas) {
    viewer.doc.page.link_area_count = (int)areas.size();
    for (size_t i = 0; i < areas.size(); i++) viewer.doc.page.link_areas[i] = areas[i];
}

LinkArea area(int left, int top, int right, int bottom, int stay = 0, const char* target = "x.zml") {
    LinkArea a;
    a.left = left;
    a.top = top;
    a.right = right;
    a.bottom = bottom;
    a.stay = stay;
    a.target = target;
    return a;
}

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        viewer_reset();
        viewer.doc.page.link_area_count = 0;
        // The viewport of the tests: x 10..210, y 100..300.
        set_viewport(10, 100, 210, 300);
        Message m;
        while (platform_get_message(&m)) {
        }
    }
    void TearDown() override {
        if (viewer.doc.screen.sprite_list) sprite_list_destroy(viewer.doc.screen.sprite_list);
        viewer.doc.screen.sprite_list = nullptr;
        viewer_reset();
        viewer.doc.page.link_area_count = 0;
    }
};

// ---- Link-area queries -------------------------------------------------------

struct VisibleCase {
    LinkArea area;
    int scroll;
    int visible;
};

class LinkVisible : public Input, public ::testing::WithParamInterface<VisibleCase> {};

TEST_P(LinkVisible, WhollyInsideTheViewportAtTheScrollPosition) {
    set_areas({GetParam().area});
    viewer.doc.page.scroll_position = GetParam().scroll;
    EXPECT_EQ(link_visible(0), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkVisible,
    ::testing::Values(VisibleCase{area(20, 100, 60, 300), 0, 1},    // edges on the viewport's edges
                      VisibleCase{area(20, 99, 60, 120), 0, 0},     // one row above
                      VisibleCase{area(20, 290, 60, 301), 0, 0},    // one row below
                      VisibleCase{area(20, 150, 60, 350), 50, 1},   // scrolled into view
                      VisibleCase{area(20, 100, 60, 120), 50, 0},   // scrolled out of view
                      VisibleCase{area(20, 120, 60, 140, 1), 0, 0},  // a STAY area never counts
                      VisibleCase{area(-500, 120, 900, 140), 0, 1}));  // only rows are compared

TEST_F(Input, LinkVisibleOutsideTheTableIsZero) {
    set_areas({area(20, 120, 60, 140)});
    EXPECT_EQ(link_visible(-1), 0);
    EXPECT_EQ(link_visible(1), 0);
    EXPECT_EQ(link_visible(0), 1);
}

TEST_F(Input, FirstAndLastVisibleLink) {
    set_areas({area(20, 120, 60, 140), area(20, 290, 60, 310), area(20, 400, 60, 420)});
    EXPECT_EQ(first_visible_link(), 0);
    EXPECT_EQ(last_visible_link(), 0);  // area 0 is the only one in view
    viewer.doc.page.scroll_position = 300;
    EXPECT_EQ(first_visible_link(), 2);
    EXPECT_EQ(last_visible_link(), 2);
    viewer.doc.page.scroll_position = 1000;
    EXPECT_EQ(first_visible_link(), -1);
    EXPECT_EQ(last_visible_link(), -1);
    viewer.doc.page.link_area_count = 0;
    viewer.doc.page.scroll_position = 0;
    EXPECT_EQ(first_visible_link(), -1);
    EXPECT_EQ(last_visible_link(), -1);
}

struct AtCase {
    int x, y, scroll;
    int expected;
};

class LinkAt : public Input, public ::testing::WithParamInterface<AtCase> {};

TEST_P(LinkAt, StrictlyInsideAnAreaAndInsideTheViewportWithItsEdges) {
    set_areas({area(20, 110, 60, 130),          // 0: scrolls
               area(100, 110, 140, 130, 1),     // 1: STAY, tested on the screen
               area(0, 90, 300, 400)});         // 2: larger than the viewport
    viewer.doc.page.scroll_position = GetParam().scroll;
    EXPECT_EQ(link_at(GetParam().x, GetParam().y), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkAt,
    ::testing::Values(AtCase{40, 120, 0, 0}, AtCase{21, 111, 0, 0},
                      AtCase{20, 120, 0, 2},    // area 0's left edge: not inside it
                      AtCase{60, 120, 0, 2},    // right edge
                      AtCase{40, 110, 0, 2},    // top edge
                      AtCase{40, 130, 0, 2},    // bottom edge
                      AtCase{10, 100, 0, 2},    // the viewport's corner counts as inside
                      AtCase{210, 300, 0, 2},   // and its far corner
                      AtCase{9, 150, 0, -1},    // left of the viewport
                      AtCase{211, 150, 0, -1},  // right of it
                      AtCase{50, 99, 0, -1},    // above
                      AtCase{50, 301, 0, -1},   // below
                      AtCase{40, 120, 100, 2},  // area 0 scrolled away
                      AtCase{40, 100, 0, 2},    //
                      AtCase{120, 120, 0, 1},   // the STAY area
                      AtCase{120, 120, 500, 1}  // stays where it is whatever the scroll
                      ));

// Only a STAY value of exactly 1 is tested on the screen: an area of a page
// with another STAY number is hit at its scrolled place, although it never
// counts as visible for the keys.
TEST_F(Input, OnlyStayOneIsHitWhereItStands) {
    set_areas({area(20, 160, 60, 180, 2)});
    viewer.doc.page.scroll_position = 50;
    EXPECT_EQ(link_at(40, 170), -1);
    EXPECT_EQ(link_at(40, 120), 0);  // 120 + 50 = 170
    viewer.doc.page.scroll_position = 0;
    EXPECT_EQ(link_visible(0), 0);
}

TEST_F(Input, LinkAtScrollsNonStayAreas) {
    set_areas({area(20, 160, 60, 180)});
    viewer.doc.page.scroll_position = 50;
    EXPECT_EQ(link_at(40, 120), 0);  // 120 + 50 = 170
    EXPECT_EQ(link_at(40, 170), -1);
}

TEST_F(Input, ClearLinkSelectionClearsTheAreasInUse) {
    set_areas({area(0, 0, 1, 1), area(0, 0, 1, 1), area(0, 0, 1, 1)});
    for (int i = 0; i < 3; i++) viewer.doc.page.link_areas[i].selected = 1;
    viewer.doc.page.link_area_count = 2;
    clear_link_selection();
    EXPECT_EQ(viewer.doc.page.link_areas[0].selected, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[1].selected, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[2].selected, 1);  // beyond the table in use
}

// ---- Keys ---------------------------------------------------------------------

// Three areas in view (y 120, 160, 200) and one far below (y 600).
void four_links() {
    set_areas({area(20, 120, 60, 130), area(20, 160, 60, 170), area(20, 200, 60, 210),
               area(20, 600, 60, 610)});
    viewer.doc.page.selected_link = 0;
    viewer.doc.page.link_areas[0].selected = 1;
}

TEST_F(Input, DownAndUpMoveTheSelectionLinkByLinkWhileInView) {
    four_links();
    input_key(KEY_DOWN);
    EXPECT_EQ(viewer.doc.page.selected_link, 1);
    EXPECT_EQ(viewer.doc.page.link_areas[0].selected, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[1].selected, 1);
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 1);
    input_key(KEY_DOWN);
    EXPECT_EQ(viewer.doc.page.selected_link, 2);
    // Area 3 is not in view: scroll 16 instead, as often as needed.
    input_key(KEY_DOWN);
    EXPECT_EQ(viewer.doc.page.selected_link, 2);
    EXPECT_EQ(viewer.doc.page.scroll_position, 16);
    viewer.doc.page.scroll_position = 320;  // area 3 now wholly in view (600 >= 420, 610 <= 620)
    input_key(KEY_DOWN);
    EXPECT_EQ(viewer.doc.page.selected_link, 3);
    EXPECT_EQ(viewer.doc.page.link_areas[2].selected, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[3].selected, 1);
    // Up: area 2 is out of view at 320, so scroll.
    input_key(KEY_UP);
    EXPECT_EQ(viewer.doc.page.selected_link, 3);
    EXPECT_EQ(viewer.doc.page.scroll_position, 304);
    // Rows 500..700 at 400; area 2 moved into them.
    viewer.doc.page.scroll_position = 400;
    viewer.doc.page.link_areas[2].top = 520;
    viewer.doc.page.link_areas[2].bottom = 530;
    input_key(KEY_UP);
    EXPECT_EQ(viewer.doc.page.selected_link, 2);
    EXPECT_EQ(viewer.doc.page.link_areas[3].selected, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[2].selected, 1);
}

TEST_F(Input, UpWithoutALinkAboveScrollsUp) {
    four_links();
    input_key(KEY_UP);
    EXPECT_EQ(viewer.doc.page.selected_link, 0);
    EXPECT_EQ(viewer.doc.page.scroll_position, -16);  // the drawing clamps it later
}

TEST_F(Input, DownAfterEnterSelectsAreaZero) {
    four_links();
    viewer.doc.page.selected_link = -1;
    input_key(KEY_DOWN);
    EXPECT_EQ(viewer.doc.page.selected_link, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[0].selected, 1);
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);
}

TEST_F(Input, EnterDoesNothingForALinkOutOfViewOrDuringTheCover) {
    four_links();
    viewer.doc.page.selected_link = 3;  // out of view
    input_key(KEY_ENTER);
    EXPECT_EQ(viewer.doc.page.selected_link, 3);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 0);
    viewer.doc.page.selected_link = -1;
    input_key(KEY_ENTER);
    EXPECT_EQ(viewer.doc.page.selected_link, -1);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 0);
    viewer.doc.page.link_areas[3].stay = 1;
    viewer.doc.page.link_areas[3].top = 120;
    viewer.doc.page.link_areas[3].bottom = 130;
    viewer.doc.page.selected_link = 3;  // on the screen, but in a STAY page
    input_key(KEY_ENTER);
    EXPECT_EQ(viewer.doc.page.selected_link, 3);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 0);
    // Wholly in view, but the cover is on the screen; then it has ended. The
    // target matches no form of link, so following it opens nothing.
    viewer.doc.page.link_areas[0].target = "plain";
    viewer.doc.page.selected_link = 0;
    viewer.input.cover_state = 3;
    ::testing::internal::CaptureStdout();
    input_key(KEY_ENTER);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(viewer.doc.page.selected_link, 0);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 0);
    viewer.input.cover_state = 0;
    ::testing::internal::CaptureStdout();
    input_key(KEY_ENTER);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "link! plain\n");
    EXPECT_EQ(viewer.doc.page.selected_link, -1);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 1);
}

TEST_F(Input, EnterOnALinkWithoutATargetOpensNothing) {
    four_links();
    viewer.doc.page.link_areas[0].target = nullptr;
    ::testing::internal::CaptureStdout();
    input_key(KEY_ENTER);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "link! \n");
    EXPECT_EQ(viewer.doc.page.selected_link, -1);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 1);
    EXPECT_EQ(viewer.history.depth, 0);
    EXPECT_EQ(viewer.doc.page.current_document, nullptr);
}

TEST_F(Input, PressOnALinkWithoutATargetOnlyRedraws) {
    four_links();
    viewer.doc.page.link_areas[1].target = nullptr;
    viewer.doc.screen.sprite_list = sprite_list_create();
    sprite_add_empty(viewer.doc.screen.sprite_list, "down", 30, 150, 40, 40);  // under the link
    input_left_down(40, 165);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 1);
    EXPECT_EQ(viewer.history.depth, 0);
    EXPECT_EQ(viewer.doc.page.current_document, nullptr);
    // The press goes on to the button below the link.
    EXPECT_EQ(viewer.input.scroll_down_held, 1);
    input_left_up(40, 165);
}

TEST_F(Input, PageDownKeepsAVisibleSelectionElseTakesTheFirstInView) {
    four_links();
    set_viewport(10, 100, 210, 180);  // 80 rows: areas 0 and 1 in view
    input_key(KEY_PAGEDOWN);          // 80: rows 180..260, area 1 is cut, area 2 in view
    EXPECT_EQ(viewer.doc.page.scroll_position, 80);
    EXPECT_EQ(viewer.doc.page.selected_link, 2);
    EXPECT_EQ(viewer.doc.page.link_areas[0].selected, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[2].selected, 1);
    input_key(KEY_PAGEDOWN);  // 160: nothing in view, the selection stays
    EXPECT_EQ(viewer.doc.page.scroll_position, 160);
    EXPECT_EQ(viewer.doc.page.selected_link, 2);
    viewer.doc.page.scroll_position = 70;  // rows 170..250: area 2 in view
    input_key(KEY_RIGHT);  // 150: rows 250..330, area 2 gone, nothing else
    EXPECT_EQ(viewer.doc.page.selected_link, 2);
    viewer.doc.page.scroll_position = 0;
    viewer.doc.page.selected_link = 1;
    input_key(KEY_PAGEDOWN);  // 80: area 1 (160..170) out of view
    EXPECT_EQ(viewer.doc.page.selected_link, 2);
}

TEST_F(Input, PageUpStopsAtTheTopAndTakesTheLastInView) {
    four_links();
    set_viewport(10, 100, 210, 180);
    viewer.doc.page.selected_link = 3;
    viewer.doc.page.scroll_position = 50;   // below one viewport height: to 0
    input_key(KEY_PAGEUP);  // rows 100..180: areas 0 and 1 in view, the last is 1
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);
    EXPECT_EQ(viewer.doc.page.selected_link, 1);
    EXPECT_EQ(viewer.doc.page.link_areas[1].selected, 1);
    viewer.doc.page.selected_link = 0;
    viewer.doc.page.scroll_position = 110;
    input_key(KEY_LEFT);  // 30: rows 130..210, area 0 (120) cut; areas 1, 2 in view
    EXPECT_EQ(viewer.doc.page.scroll_position, 30);
    EXPECT_EQ(viewer.doc.page.selected_link, 2);
    input_key(KEY_PAGEUP);  // 0: area 2 (200..210) cut by 180: not in view; last in view is 1
    EXPECT_EQ(viewer.doc.page.selected_link, 1);
}

TEST_F(Input, EndAndHome) {
    four_links();
    viewer.doc.page.document_bottom = 700;
    input_key(KEY_END);  // 700 - 300 = 400: rows 500..700, area 3
    EXPECT_EQ(viewer.doc.page.scroll_position, 400);
    EXPECT_EQ(viewer.doc.page.selected_link, 3);
    EXPECT_EQ(viewer.doc.page.link_areas[0].selected, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[3].selected, 1);
    input_key(KEY_HOME);
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);
    EXPECT_EQ(viewer.doc.page.selected_link, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[3].selected, 0);
    viewer.doc.page.document_bottom = 2000;  // nothing in view at the end
    input_key(KEY_END);
    EXPECT_EQ(viewer.doc.page.selected_link, -1);
    EXPECT_EQ(viewer.doc.page.link_areas[0].selected, 0);
}

TEST_F(Input, QAsksForTheQuitMessage) {
    input_key('Q');
    Message m;
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.type, MsgType::Quit);
}

TEST_F(Input, EscapeDuringTheCoverJumpsToTheFadeOut) {
    viewer.input.cover_active = 1;
    viewer.input.cover_state = 1;
    viewer.input.dissolve_threshold = 40;
    input_key(KEY_ESCAPE);
    EXPECT_EQ(viewer.input.cover_state, 2);
    EXPECT_EQ(viewer.input.dissolve_threshold, 0);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 1);
    // Without the cover it only goes back (and asks for a redraw).
    viewer.input.cover_active = 0;
    viewer.input.cover_state = 0;
    viewer.input.dissolve_threshold = 40;
    viewer.doc.page.redraw_pending = 0;
    input_key(KEY_ESCAPE);
    EXPECT_EQ(viewer.input.cover_state, 0);
    EXPECT_EQ(viewer.input.dissolve_threshold, 40);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 1);
}

// ---- Wheel ----------------------------------------------------------------------

TEST_F(Input, OneWheelStepPerMessage) {
    struct {
        int delta, scroll;
    } steps[] = {{-120, 32}, {-1, 64}, {-32768, 96}, {32767, 64}, {1, 32}, {0, 32}};
    for (auto step : steps) {
        input_wheel(step.delta);
        EXPECT_EQ(viewer.doc.page.scroll_position, step.scroll) << step.delta;
    }
    // Either direction lets go of a held "up" or "down"; a message without
    // a turn changes nothing, not even the held buttons.
    for (int delta : {-5, 5}) {
        viewer.input.scroll_down_held = viewer.input.scroll_up_held = 1;
        input_wheel(delta);
        EXPECT_EQ(viewer.input.scroll_down_held, 0) << delta;
        EXPECT_EQ(viewer.input.scroll_up_held, 0) << delta;
    }
    viewer.input.scroll_down_held = 1;
    viewer.doc.page.redraw_pending = 0;
    input_wheel(0);
    EXPECT_EQ(viewer.input.scroll_down_held, 1);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 0);
}

// ---- Pointer ----------------------------------------------------------------------

TEST_F(Input, PointerOverALinkSelectsItAndLeavingKeepsIt) {
    four_links();
    input_mouse_move(40, 165);
    EXPECT_EQ(viewer.doc.page.selected_link, 1);
    EXPECT_EQ(viewer.doc.page.link_areas[0].selected, 0);
    EXPECT_EQ(viewer.doc.page.link_areas[1].selected, 1);
    EXPECT_EQ(viewer.input.cursor_is_cross, 1);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 1);
    input_mouse_move(150, 250);
    EXPECT_EQ(viewer.doc.page.selected_link, 1);
    EXPECT_EQ(viewer.doc.page.link_areas[1].selected, 1);
    EXPECT_EQ(viewer.input.cursor_is_cross, 0);
    EXPECT_EQ(viewer.input.mouse_x, 150);
    EXPECT_EQ(viewer.input.mouse_y, 250);
}

TEST_F(Input, PointerMovesAreIgnoredDuringTheCover) {
    four_links();
    viewer.input.cover_state = 3;
    input_mouse_move(40, 165);
    EXPECT_EQ(viewer.doc.page.selected_link, 0);
    EXPECT_EQ(viewer.input.mouse_x, 0);
    EXPECT_EQ(viewer.input.drag_dx, 0);
}

TEST_F(Input, DragSumsRunFromThePress) {
    viewer.doc.screen.sprite_list = sprite_list_create();
    input_left_down(100, 50);
    input_mouse_move(103, 48);
    input_mouse_move(110, 60);
    EXPECT_EQ(viewer.input.drag_dx, 10);
    EXPECT_EQ(viewer.input.drag_dy, 10);
    input_left_up(110, 60);
    EXPECT_EQ(viewer.input.drag_dx, 0);
    EXPECT_EQ(viewer.input.drag_dy, 0);
}

// ---- Buttons and the pressed sprite ------------------------------------------------

TEST_F(Input, UpAndDownActOnThePressAndTheReleaseStopsThem) {
    viewer.doc.screen.sprite_list = sprite_list_create();
    sprite_add_empty(viewer.doc.screen.sprite_list, "up", 300, 10, 20, 20);
    sprite_add_empty(viewer.doc.screen.sprite_list, "down", 300, 40, 20, 20);
    input_left_down(310, 50);
    EXPECT_EQ(viewer.input.scroll_down_held, 1);
    EXPECT_EQ(viewer.input.repeat_ticks, 0);
    ASSERT_NE(viewer.input.pressed_sprite, nullptr);
    EXPECT_STREQ(viewer.input.pressed_sprite->name, "down");
    input_left_up(400, 400);
    EXPECT_EQ(viewer.input.scroll_down_held, 0);
    EXPECT_EQ(viewer.input.pressed_sprite, nullptr);
    input_left_down(310, 20);
    EXPECT_EQ(viewer.input.scroll_up_held, 1);
    input_left_up(310, 20);
    EXPECT_EQ(viewer.input.scroll_up_held, 0);
}

TEST_F(Input, LeftAndRightButtonsMoveAPageAndKeepTheSelection) {
    four_links();
    viewer.doc.screen.sprite_list = sprite_list_create();
    sprite_add_empty(viewer.doc.screen.sprite_list, "left", 300, 10, 20, 20);
    sprite_add_empty(viewer.doc.screen.sprite_list, "right", 300, 40, 20, 20);
    input_left_down(310, 50);
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);  // acts on the release
    input_left_up(310, 50);
    EXPECT_EQ(viewer.doc.page.scroll_position, 200);
    EXPECT_EQ(viewer.doc.page.selected_link, 0);
    input_left_down(310, 20);
    input_left_up(310, 20);
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);
    // Released away from the button: nothing.
    input_left_down(310, 20);
    input_left_up(200, 20);
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);
}

TEST_F(Input, ExitButtonAsksForTheQuitMessageOnRelease) {
    viewer.doc.screen.sprite_list = sprite_list_create();
    sprite_add_empty(viewer.doc.screen.sprite_list, "exit", 300, 10, 20, 20);
    input_left_down(310, 20);
    Message m;
    EXPECT_FALSE(platform_get_message(&m));
    input_left_up(310, 20);
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.type, MsgType::Quit);
}

TEST_F(Input, PressedSpriteIsForgottenWhenItsListIsDestroyed) {
    SpriteList* first = sprite_list_create();
    sprite_add_empty(first, "zone", 0, 0, 50, 50);
    viewer.doc.screen.sprite_list = first;
    input_left_down(10, 10);
    ASSERT_NE(viewer.input.pressed_sprite, nullptr);
    // Another list going away leaves the press alone.
    SpriteList* other = sprite_list_create();
    sprite_add_empty(other, "zone", 0, 0, 50, 50);
    sprite_list_destroy(other);
    EXPECT_NE(viewer.input.pressed_sprite, nullptr);
    // The press's own list going away (a screen change) drops it.
    sprite_list_destroy(first);
    EXPECT_EQ(viewer.input.pressed_sprite, nullptr);
    viewer.doc.screen.sprite_list = sprite_list_create();
    sprite_add_empty(viewer.doc.screen.sprite_list, "right", 0, 0, 50, 50);
    input_left_up(10, 10);  // released on the new screen's button: it was not pressed there
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);
}

TEST_F(Input, APressDuringTheCoverStartsTheFadeOut) {
    viewer.doc.screen.sprite_list = sprite_list_create();
    viewer.input.cover_active = 1;
    viewer.input.cover_state = 3;
    viewer.input.hold_ticks = 40;
    viewer.input.dissolve_threshold = 0;
    input_left_down(5, 5);
    EXPECT_EQ(viewer.input.cover_state, 2);
    EXPECT_EQ(viewer.input.dissolve_threshold, 0);
    input_left_up(5, 5);
}

// ---- Timer: scroll repeat ---------------------------------------------------------

TEST_F(Input, ScrollRepeatStepsAtTheFirstTickThenPausesFiveTicks) {
    viewer.input.scroll_down_held = 1;
    viewer.input.repeat_ticks = 0;
    std::vector<int> seen;
    for (int t = 0; t < 40; t++) {
        input_timer_tick();
        seen.push_back(viewer.doc.page.scroll_position);
    }
    EXPECT_EQ(seen[0], 32);
    for (int t = 1; t <= 5; t++) EXPECT_EQ(seen[t], 32) << t;
    EXPECT_EQ(seen[6], 64);
    EXPECT_EQ(seen[39], 1120);
    viewer.input.scroll_down_held = 0;
    viewer.input.scroll_up_held = 1;
    viewer.input.repeat_ticks = 0;
    input_timer_tick();
    EXPECT_EQ(viewer.doc.page.scroll_position, 1088);
}

TEST_F(Input, NoRepeatWithoutAHeldButton) {
    for (int t = 0; t < 10; t++) input_timer_tick();
    EXPECT_EQ(viewer.doc.page.scroll_position, 0);
    EXPECT_EQ(viewer.doc.page.redraw_pending, 0);
}

// ---- Timer: the cover ---------------------------------------------------------------

class Cover : public Input {
protected:
    static constexpr int W = 16, H = 8;
    Surface* background = nullptr;

    void SetUp() override {
        Input::SetUp();
        display.frame_buffer.width = W;
        display.frame_buffer.height = H;
        display.frame_buffer.pixels.assign(W * H, 0x123456);
        std::vector<uint32_t> bg(W * H);
        for (int i = 0; i < W * H; i++) bg[i] = 0x800000u + (uint32_t)i;
        viewer.doc.screen.sprite_list = sprite_list_create();
        Sprite* tlo = sprite_alloc(viewer.doc.screen.sprite_list);
        std::strcpy(tlo->name, "tlo0");
        background = surface_create(bg.data(), W, H, 0);
        tlo->surface = background;
        tlo->frame_count = 1;
        tlo->frame_w[0] = W;
        tlo->frame_h[0] = H;
        viewer.input.cover_picture = std::make_unique<Image>();
        viewer.input.cover_picture->width = W;
        viewer.input.cover_picture->height = H;
        // Blue levels 0, 2, 4, ..., 254 over the 128 pixels.
        for (int i = 0; i < W * H; i++) viewer.input.cover_picture->pixels.push_back(0xABCD00u | (uint32_t)(i * 2));
        viewer.input.cover_state = 1;
        viewer.input.cover_active = 1;
    }
    void TearDown() override {
        Input::TearDown();
        display_reset();
    }
    void ticks(int n) {
        for (int i = 0; i < n; i++) input_timer_tick();
    }
};

TEST_F(Cover, StagesInTheOrderOneThreeTwo) {
    struct {
        int after, state, threshold, hold;
    } checkpoints[] = {
        {1, 1, 4, 0},    {64, 1, 256, 0},  // thresholds 0..252 used, 256 next
        {65, 3, 0, 1},                     // fade-in ends and the hold counts its first tick
        {164, 3, 0, 100}, {165, 2, 4, 0},  // hold ends, fade-out at 0 in the same tick
        {228, 2, 256, 0},
    };
    int done = 0;
    for (auto c : checkpoints) {
        ticks(c.after - done);
        done = c.after;
        EXPECT_EQ(viewer.input.cover_state, c.state) << "after " << c.after;
        EXPECT_EQ(viewer.input.dissolve_threshold, c.threshold) << "after " << c.after;
        EXPECT_EQ(viewer.input.hold_ticks, c.hold) << "after " << c.after;
        EXPECT_EQ(viewer.input.cover_active, 1) << "after " << c.after;
    }
}

TEST_F(Cover, FadeInCopiesTheBackgroundWhereThePlasmaIsDarker) {
    ticks(1);  // threshold 0: nothing
    for (uint32_t p : display.frame_buffer.pixels) ASSERT_EQ(p, 0x123456u);
    ticks(10);  // the last tick used 40: blue 0..38 came in, pixels 0..19
    for (int i = 0; i < W * H; i++)
        EXPECT_EQ(display.frame_buffer.pixels[i], i < 20 ? 0x800000u + i : 0x123456u) << i;
    ticks(54);  // 65 ticks: all in
    for (int i = 0; i < W * H; i++) EXPECT_EQ(display.frame_buffer.pixels[i], 0x800000u + i) << i;
    // The background itself is only read.
    for (int i = 0; i < W * H; i++) EXPECT_EQ(background->pixels[i], 0x800000u + i) << i;
}

TEST_F(Cover, FadeOutTurnsPixelsBlackInTheSameOrder) {
    ticks(165);  // fade-out began at 0
    for (int i = 0; i < W * H; i++) ASSERT_EQ(display.frame_buffer.pixels[i], 0x800000u + i) << i;
    ticks(25);  // the last used 100: blue 0..98, pixels 0..49
    for (int i = 0; i < W * H; i++)
        EXPECT_EQ(display.frame_buffer.pixels[i], i < 50 ? 0u : 0x800000u + i) << i;
}

TEST_F(Cover, ATickOutsideTheCoverResetsTheStage) {
    viewer.input.cover_active = 0;
    viewer.input.cover_state = 3;
    ticks(1);
    EXPECT_EQ(viewer.input.cover_state, 0);
    EXPECT_EQ(viewer.input.hold_ticks, 0);
    for (uint32_t p : display.frame_buffer.pixels) ASSERT_EQ(p, 0x123456u);
}

TEST_F(Cover, WithoutABackgroundTheStepsStillCount) {
    std::strcpy(viewer.doc.screen.sprite_list->head->name, "other");
    ticks(65);
    EXPECT_EQ(viewer.input.cover_state, 3);
    for (uint32_t p : display.frame_buffer.pixels) ASSERT_EQ(p, 0x123456u);
}

TEST_F(Cover, PicturesOfOtherSizesOnlyTouchTheCommonArea) {
    // A plasma larger than the screen and a background narrower than it.
    viewer.input.cover_picture->width = 20;
    viewer.input.cover_picture->height = 10;
    viewer.input.cover_picture->pixels.assign(200, 0);  // every pixel reached at once
    std::vector<uint32_t> narrow(10 * H, 0x00FF00);
    Surface* small = surface_create(narrow.data(), 10, H, 0);
    viewer.doc.screen.sprite_list->head->surface = small;
    ticks(2);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            EXPECT_EQ(display.frame_buffer.pixels[y * W + x], x < 10 ? 0x00FF00u : 0x123456u) << x << "," << y;
    viewer.doc.screen.sprite_list->head->surface = background;
    surface_release(small);
}

}  // namespace

// ---- The window drag ------------------------------------------------------------
// One window per process: each case runs in a child of its own.

// The pointer on the desktop, moved by the test (there is no mouse).
int desktop_pointer_x = 0, desktop_pointer_y = 0;
void test_pointer(int* x, int* y) {
    *x = desktop_pointer_x;
    *y = desktop_pointer_y;
}

// Presses the "move" area, drags the pointer by (5, 2) screen pixels, then
// reports the window's movement in the exit code (0: as expected).
int drag_the_window(bool fullscreen) {
    if (!platform_window_create(320, 240, fullscreen, "drag")) return 10;
    platform_global_pointer_source = test_pointer;
    viewer_reset();
    set_viewport(10, 100, 210, 300);
    viewer.doc.screen.sprite_list = sprite_list_create();
    sprite_add_empty(viewer.doc.screen.sprite_list, "move", 0, 0, 50, 20);
    int x0, y0, x1, y1, x2, y2;
    int scale = platform_window_scale();
    platform_window_position(&x0, &y0);
    desktop_pointer_x = x0 + 10 * scale;
    desktop_pointer_y = y0 + 10 * scale;
    input_left_down(10, 10);
    desktop_pointer_x += 5 * scale;
    desktop_pointer_y += 2 * scale;
    input_mouse_move(15, 12);
    platform_window_position(&x1, &y1);
    // The window moved under the pointer: the next position, in window
    // coordinates, is where the press was, the pointer on the desktop has
    // not moved, and the window stays.
    input_mouse_move(10, 10);
    platform_window_position(&x2, &y2);
    input_left_up(10, 10);
    if (fullscreen) return (x1 == x0 && y1 == y0 && x2 == x0 && y2 == y0) ? 0 : 1;
    if (x1 != x0 + 5 * scale || y1 != y0 + 2 * scale) return 2;
    if (x2 != x1 || y2 != y1) return 3;
    // Without the press the pointer moves nothing.
    input_mouse_move(30, 30);
    platform_window_position(&x0, &y0);
    return (x0 == x2 && y0 == y2) ? 0 : 4;
}

TEST(InputWindow, MoveDragsTheWindowByThePointersRealMovement) {
    EXPECT_EXIT(std::exit(drag_the_window(false)), ::testing::ExitedWithCode(0), "");
}

TEST(InputWindow, MoveDoesNothingInFullScreen) {
    EXPECT_EXIT(std::exit(drag_the_window(true)), ::testing::ExitedWithCode(0), "");
}

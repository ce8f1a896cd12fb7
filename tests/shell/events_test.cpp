// The message queue: posted messages in order, the quit request after the
// messages already waiting, and the timer that never piles up ticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/viewer.h"
#include "app/window.h"
#include "platform/platform.h"

namespace {

using namespace std::chrono_literals;

struct EventsTest : ::testing::Test {
    EventsTest() {
        EXPECT_TRUE(platform_init());
        platform_events_reset();
    }
    ~EventsTest() override {
        platform_events_reset();
        platform_shutdown();
    }
};

Message key(int k) {
    Message m;
    m.type = MsgType::KeyDown;
    m.key = k;
    return m;
}

TEST_F(EventsTest, PostedMessagesArriveInOrderAndQuitAfterThoseWaiting) {
    EXPECT_FALSE(platform_peek_message());
    platform_post_message(key('A'));
    platform_post_quit();
    platform_post_message(key('B'));
    ASSERT_TRUE(platform_peek_message());
    Message m;
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.type, MsgType::KeyDown);
    EXPECT_EQ(m.key, 'A');
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.type, MsgType::Quit);
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.key, 'B');
    EXPECT_FALSE(platform_get_message(&m));
}

TEST_F(EventsTest, TicksNeverPileUp) {
    platform_timer_start(5);
    std::this_thread::sleep_for(100ms);  // twenty intervals pass unserved
    Message m;
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.type, MsgType::Timer);
    EXPECT_FALSE(platform_get_message(&m));  // one tick, not twenty
}

TEST_F(EventsTest, TicksComeAfterOtherMessages) {
    platform_timer_start(5);
    std::this_thread::sleep_for(20ms);
    platform_post_message(key('A'));
    platform_post_message(key('B'));
    Message m;
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.key, 'A');
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.key, 'B');
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.type, MsgType::Timer);
}

TEST_F(EventsTest, StoppedOrManualTimerGivesNoTicks) {
    platform_timer_start(5);
    platform_timer_stop();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(platform_peek_message());
    platform_timer_start(5);
    platform_set_manual_time(true);
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(platform_peek_message());
    // Script mode posts its own ticks.
    Message tick;
    tick.type = MsgType::Timer;
    platform_post_message(tick);
    Message m;
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.type, MsgType::Timer);
}

TEST_F(EventsTest, WaitingEndsAtTheNextTick) {
    platform_timer_start(20);
    auto start = std::chrono::steady_clock::now();
    platform_wait_message(5000);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, 2000ms);  // woken by the tick, far before the timeout
    // A message already waiting returns at once.
    platform_post_message(key('A'));
    start = std::chrono::steady_clock::now();
    platform_wait_message(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
}

TEST_F(EventsTest, ClosingTheWindowAsksForTheQuitMessage) {
    Message close;
    close.type = MsgType::Close;
    window_proc(close);
    Message m;
    ASSERT_TRUE(platform_get_message(&m));
    EXPECT_EQ(m.type, MsgType::Quit);
    EXPECT_FALSE(platform_get_message(&m));
}

TEST_F(EventsTest, APaintAsksForTheFrameAgain) {
    viewer.window_needs_frame = 0;
    Message paint;
    paint.type = MsgType::Paint;
    window_proc(paint);
    EXPECT_EQ(viewer.window_needs_frame, 1);
    viewer.window_needs_frame = 0;
}

// Touches, on a window of the frame's size (window pixels are the frame's):
// a tap is a click where the finger lifts; a finger held still is a press
// until it lifts; a swipe scrolls a wheel notch for every 40 pixels, the
// page following the finger, and clicks nothing. The mouse's own touches
// and a second finger are not followed.
struct TouchTest : EventsTest {
    TouchTest() { EXPECT_TRUE(platform_window_create(800, 600, false, "touch")); }

    static void finger(Uint32 type, float x, float y, SDL_FingerID id = 1, SDL_TouchID device = 7) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / 800.0f;
        e.tfinger.y = y / 600.0f;
        SDL_PushEvent(&e);
    }
    // The messages waiting, as letters: D down, U up, M move, W+/W- a notch
    // up or down; with the places of the presses.
    static std::string drain(std::vector<std::pair<int, int>>* presses = nullptr) {
        std::string got;
        Message m;
        while (platform_get_message(&m)) {
            if (m.type == MsgType::LeftDown) got += "D";
            if (m.type == MsgType::LeftUp) got += "U";
            if (m.type == MsgType::MouseMove) got += "M";
            if (m.type == MsgType::Wheel) got += m.wheel > 0 ? "W+" : "W-";
            if (m.type == MsgType::LeftDown && presses) presses->push_back({m.x, m.y});
        }
        return got;
    }
};

TEST_F(TouchTest, ATapClicksWhereTheFingerLifts) {
    finger(SDL_FINGERDOWN, 100, 200);
    finger(SDL_FINGERMOTION, 103, 204);  // within the slop
    EXPECT_EQ(drain(), "");              // nothing until it lifts
    finger(SDL_FINGERUP, 103, 204);
    std::vector<std::pair<int, int>> presses;
    EXPECT_EQ(drain(&presses), "MDU");
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_NEAR(presses[0].first, 103, 1);
    EXPECT_NEAR(presses[0].second, 204, 1);
}

TEST_F(TouchTest, AFingerHeldStillPressesUntilItLifts) {
    finger(SDL_FINGERDOWN, 400, 300);
    EXPECT_EQ(drain(), "");
    std::this_thread::sleep_for(350ms);
    EXPECT_EQ(drain(), "MD");
    finger(SDL_FINGERMOTION, 400, 350);  // a held press drags
    EXPECT_EQ(drain(), "M");
    finger(SDL_FINGERUP, 400, 350);
    EXPECT_EQ(drain(), "U");
}

TEST_F(TouchTest, ASwipeScrollsAndClicksNothing) {
    struct Case {
        std::vector<float> ys;  // down at the first, moves to the others, up at the last
        const char* got;
    } const cases[] = {
        {{500, 480, 420, 380}, "W-W-W-"},  // up 120 pixels: three notches down the page
        {{100, 150, 200}, "W+W+"},          // down 100: two notches up, 20 owed
        {{300, 309, 330}, ""},              // out of the slop, but less than a notch
        {{300, 260, 300, 220}, "W-W+W-W-"}, // back and forth
    };
    for (const Case& c : cases) {
        finger(SDL_FINGERDOWN, 200, c.ys.front());
        for (size_t k = 1; k < c.ys.size(); ++k) finger(SDL_FINGERMOTION, 200, c.ys[k]);
        finger(SDL_FINGERUP, 200, c.ys.back());
        EXPECT_EQ(drain(), c.got) << c.ys.front() << " to " << c.ys.back();
    }
}

TEST_F(TouchTest, TheMouseAndASecondFingerAreNotFollowed) {
    finger(SDL_FINGERDOWN, 100, 100, 1, SDL_MOUSE_TOUCHID);
    finger(SDL_FINGERUP, 100, 100, 1, SDL_MOUSE_TOUCHID);
    EXPECT_EQ(drain(), "");
    finger(SDL_FINGERDOWN, 100, 100, 1);
    finger(SDL_FINGERDOWN, 300, 300, 2);
    finger(SDL_FINGERUP, 300, 300, 2);
    finger(SDL_FINGERUP, 100, 100, 1);
    std::vector<std::pair<int, int>> presses;
    EXPECT_EQ(drain(&presses), "MDU");
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_NEAR(presses[0].first, 100, 1);
}

}  // namespace

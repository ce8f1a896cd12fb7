// The message queue: posted messages in order, the quit request after the
// messages already waiting, and the timer that never piles up ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

}  // namespace

// Telling the browsers of a new quality factor, with browser processes of
// the test (browser_window_peer): each window gets the factor, a hung one
// neither holds the caller nor keeps the others from getting it, and no
// more than five are told.
#include "client/app/AccelerationBroadcast.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Peer(std::vector<std::string> windows) {
    windows.insert(windows.begin(), vxtest::BinDir() + "/browser_window_peer");
    return windows;
}

TEST(AccelerationBroadcast, EveryBrowserWindowGetsTheFactorAndAHungOneOnlyDelaysTheNext) {
    vxtest::ChildProcess browser(Peer({"hang", "answer", "answer"}));
    ASSERT_EQ(browser.ReadLine(), "ready");
    CAccelerationBroadcast broadcast(100);
    broadcast.Broadcast(75);
    ASSERT_TRUE(broadcast.WaitIdle(INFINITE));
    EXPECT_EQ(browser.ReadLine(), "WM_TC_ENABLE 2 75 0");
    EXPECT_EQ(browser.ReadLine(), "WM_TC_ENABLE 3 75 0");
}

TEST(AccelerationBroadcast, AHungBrowserNeverHoldsTheCaller) {
    vxtest::ChildProcess browser(Peer({"hang"}));
    ASSERT_EQ(browser.ReadLine(), "ready");
    // A bound no test waits out: the caller must not wait at all.
    CAccelerationBroadcast broadcast(INFINITE);
    broadcast.Broadcast(40);
    EXPECT_FALSE(broadcast.WaitIdle(0)) << "the send waits for the hung window, the caller does not";
    browser.Kill();
    EXPECT_TRUE(broadcast.WaitIdle(INFINITE)) << "a browser that ends fails its send";
}

TEST(AccelerationBroadcast, AtMostFiveBrowserWindowsAreTold) {
    vxtest::ChildProcess browser(
        Peer({"answer", "answer", "answer", "answer", "answer", "answer", "answer"}));
    ASSERT_EQ(browser.ReadLine(), "ready");
    CAccelerationBroadcast broadcast;
    broadcast.Broadcast(100);
    ASSERT_TRUE(broadcast.WaitIdle(INFINITE));
    for (int window = 1; window <= CAccelerationBroadcast::kMaxWindows; ++window)
        EXPECT_EQ(browser.ReadLine(), "WM_TC_ENABLE " + std::to_string(window) + " 100 0");
    EXPECT_EQ(browser.ReadLine(std::chrono::milliseconds(200)), "") << "the sixth is not told";
}

} // namespace

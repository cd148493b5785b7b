// The tray icon on a tray that records what it is shown: adding, changing
// and removing the icon, the animation through a range of icon resources
// and back to the icon of before, and the icon coming back when a tray
// appears after it was refused or lost.
#include "client/app/TrayIcon.h"
#include "client/app/tests/RecordingTray.h"

#include <platform/shellapi.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using clienttest::Icon;
using clienttest::PumpUntil;
using clienttest::RecordingTray;

constexpr UINT kCallback = 0x800C;
constexpr UINT kIdle = 162;

class TrayIcon : public testing::Test {
protected:
    void SetUp() override { VxSetNotifyIconProvider(m_tray); }
    void TearDown() override { VxSetNotifyIconProvider(nullptr); }

    std::shared_ptr<RecordingTray> m_tray = std::make_shared<RecordingTray>();
    const HWND m_owner = reinterpret_cast<HWND>(0x5000);
};

TEST_F(TrayIcon, TheIconIsAddedChangedAndRemovedOnce) {
    {
        CTrayIcon icon;
        ASSERT_TRUE(icon.Create(m_owner, kCallback, std::string(200, 't').c_str(), Icon(kIdle), kIdle));
        VXNOTIFYICON shown = m_tray->Last();
        EXPECT_EQ(shown.hWnd, m_owner) << "mouse actions go to the owner";
        EXPECT_EQ(shown.uID, kIdle);
        EXPECT_EQ(shown.uCallbackMessage, kCallback);
        EXPECT_EQ(shown.hIcon, Icon(kIdle));
        EXPECT_EQ(shown.sTip, std::string(127, 't'));

        ASSERT_TRUE(icon.SetTooltipText("Client 1.00.00.00"));
        ASSERT_TRUE(icon.SetIcon(222));
        shown = m_tray->Last();
        EXPECT_EQ(shown.sTip, "Client 1.00.00.00");
        EXPECT_EQ(shown.hIcon, Icon(222));
        EXPECT_FALSE(icon.SetIcon(999)) << "no such icon";
        EXPECT_EQ(m_tray->Shown().size(), 3u);

        ASSERT_TRUE(icon.RemoveIcon());
        EXPECT_TRUE(icon.RemoveIcon()) << "already removed";
        EXPECT_FALSE(icon.SetTooltipText("nothing is sent while removed"));
        EXPECT_EQ(m_tray->Removed(), 1u);
    }
    EXPECT_EQ(m_tray->Removed(), 1u) << "destroying a removed icon removes nothing more";
    {
        CTrayIcon icon;
        ASSERT_TRUE(icon.Create(nullptr, kCallback, "", Icon(kIdle), kIdle));
        EXPECT_EQ(m_tray->Last().hWnd, icon.GetSafeHwnd()) << "without an owner, its own window";
    }
    EXPECT_EQ(m_tray->Removed(), 2u);
}

TEST_F(TrayIcon, AHiddenIconIsNeverShown) {
    CTrayIcon icon;
    ASSERT_TRUE(icon.Create(m_owner, kCallback, "", Icon(kIdle), kIdle, TRUE));
    EXPECT_FALSE(icon.SetIcon(222));
    EXPECT_TRUE(m_tray->Shown().empty());
}

TEST_F(TrayIcon, TheAnimationCyclesThroughTheRangeAndStopsOnTheIconOfBefore) {
    CTrayIcon icon;
    ASSERT_TRUE(icon.Create(m_owner, kCallback, "", Icon(kIdle), kIdle));
    ASSERT_TRUE(icon.SetAnimationIcons(129, 146));
    ASSERT_TRUE(icon.StartAnimation(10, -1));
    std::set<HICON> frames;
    ASSERT_TRUE(PumpUntil([&] {
        for (const VXNOTIFYICON& shown : m_tray->Shown())
            frames.insert(shown.hIcon);
        // Every frame, the idle icon of before, and at least one turn more.
        return frames.size() == 19 && m_tray->Shown().size() > 40;
    }));
    for (UINT id = 129; id <= 146; ++id)
        EXPECT_TRUE(frames.count(Icon(id))) << id;

    ASSERT_TRUE(icon.StopAnimation());
    EXPECT_FALSE(icon.IsAnimating());
    EXPECT_EQ(m_tray->Last().hIcon, Icon(kIdle));
    const size_t shownAtStop = m_tray->Shown().size();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_EQ(m_tray->Shown().size(), shownAtStop) << "no frame after the stop";
}

TEST_F(TrayIcon, AnAnimationWithADurationStopsByItself) {
    CTrayIcon icon;
    ASSERT_TRUE(icon.Create(m_owner, kCallback, "", Icon(kIdle), kIdle));
    ASSERT_TRUE(icon.SetIcon(222));
    ASSERT_TRUE(icon.SetAnimationIcons(160, 161));
    ASSERT_TRUE(icon.StartAnimation(10, 1));
    ASSERT_TRUE(PumpUntil([&] { return !icon.IsAnimating(); }));
    EXPECT_EQ(m_tray->Last().hIcon, Icon(222));
}

TEST_F(TrayIcon, RangesThatCannotAnimate) {
    CTrayIcon icon;
    ASSERT_TRUE(icon.Create(m_owner, kCallback, "", Icon(kIdle), kIdle));
    EXPECT_FALSE(icon.SetAnimationIcons(146, 129)) << "last below first";

    ASSERT_TRUE(icon.SetAnimationIcons(300, 310)) << "no icon loads: an empty list";
    ASSERT_TRUE(icon.StartAnimation(10, -1));
    // For a while (a window in which nothing may change) the timer ticks and
    // the icon stays.
    const DWORD start = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return GetTickCount() - start > 100; }));
    EXPECT_EQ(m_tray->Shown().size(), 1u);
    EXPECT_EQ(m_tray->Last().hIcon, Icon(kIdle));
}

TEST_F(TrayIcon, TheIconComesBackWhenATrayAppears) {
    m_tray->SetPresent(false);
    CTrayIcon icon;
    EXPECT_FALSE(icon.Create(m_owner, kCallback, "Searching", Icon(kIdle), kIdle)) << "no tray yet";
    EXPECT_FALSE(icon.SetTooltipText("Idle"));
    m_tray->SetPresent(true);
    VxNotifyTrayCreated();
    ASSERT_TRUE(PumpUntil([&] { return !m_tray->Shown().empty(); }));
    EXPECT_EQ(m_tray->Last().sTip, "Idle") << "with what changed meanwhile";

    // The desktop's tray restarts: the icon goes with it and comes back.
    VxNotifyTrayLost();
    m_tray->SetPresent(false);
    EXPECT_FALSE(icon.SetIcon(222));
    m_tray->SetPresent(true);
    VxNotifyTrayCreated();
    ASSERT_TRUE(PumpUntil([&] { return m_tray->Shown().size() == 2; }));
    EXPECT_EQ(m_tray->Last().hIcon, Icon(222));

    // Told of a tray that still has the icon: it is brought up to date.
    ASSERT_TRUE(icon.SetTooltipText("Still here"));
    VxNotifyTrayCreated();
    ASSERT_TRUE(PumpUntil([&] { return m_tray->Shown().size() == 4; }));
    EXPECT_TRUE(icon.SetIcon(kIdle)) << "still shown";
}

} // namespace

// VxClient as a user runs it, on a desktop of the test's own (an X server
// with a system tray): one instance per user, one after a crash, its icon in
// the tray in each state (the busy and the error icons from the notices of a
// browser-side process), the icon back after the tray restarts, the menu at
// the cursor near the screen's bottom-right corner, and the end of the logon
// writing back what the program keeps. Screenshots go to VX_SCREENSHOT_DIR
// when it is set, else to the test's state root.
#include "client/app/tests/TrayDesktop.h"
#include "client/proxy/StatusNotice.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_free_port.h"

#include <platform/registry.h>
#include <platform/windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using clienttest::CountPixels;
using vxtest::Eventually;

constexpr char kCaption[] = "Vero Rivuvizezuv Udodiv";

void SetNumber(const char* key, const char* name, DWORD value) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &hKey), ERROR_SUCCESS);
    RegSetValueExA(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(hKey);
}

bool HasValue(const char* key, const char* name) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    const bool present = RegQueryValueExA(hKey, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    return present;
}

// The process that owns the main window, 0 when there is none.
DWORD MainWindowProcess() {
    const HWND hWnd = FindWindowA(nullptr, kCaption);
    DWORD pid = 0;
    if (hWnd)
        GetWindowThreadProcessId(hWnd, &pid);
    return pid;
}

bool Blue(QRgb pixel) {
    return qBlue(pixel) > 150 && qRed(pixel) < 120;
}
bool Red(QRgb pixel) {
    return qRed(pixel) > 170 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}
bool Yellow(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) > 150 && qBlue(pixel) < 110;
}

class Tray : public testing::Test {
protected:
    void SetUp() override {
        if (!m_desktop.Problem().empty())
            GTEST_SKIP() << m_desktop.Problem();
        SetNumber("SOFTWARE\\Torlesk\\Client\\HTTPSettings", "Enabled", 1);
        SetNumber("SOFTWARE\\Torlesk\\Client\\HTTPSettings", "ClientPort", vxtest::FreeLoopbackPort());
        const char* folder = std::getenv("VX_SCREENSHOT_DIR");
        m_shots = folder && *folder ? folder : vxtest::StateRoot() + "/screenshots";
    }

    std::unique_ptr<vxtest::ChildProcess> StartClient() {
        vxtest::ChildEnvironment environment = m_desktop.Environment();
        environment.set.push_back("LANG=C");
        return std::make_unique<vxtest::ChildProcess>(
            std::vector<std::string>{vxtest::BinDir() + "/VxClient"}, environment);
    }
    std::optional<QRect> Icon() const { return m_desktop.WindowNamed("VxClient", true); }

    clienttest::TrayDesktop m_desktop;
    std::filesystem::path m_shots;
};

TEST_F(Tray, OneInstancePerUserAndOneAfterACrash) {
    auto first = StartClient();
    ASSERT_TRUE(Eventually([&] { return MainWindowProcess() == static_cast<DWORD>(first->Pid()); }));
    auto second = StartClient();
    EXPECT_EQ(second->Wait(), 0) << "a second start ends at once";
    EXPECT_EQ(second->ErrorOutput(), "") << "and silently";
    EXPECT_FALSE(first->Ended());

    first->Kill();
    auto third = StartClient();
    ASSERT_TRUE(Eventually([&] { return MainWindowProcess() == static_cast<DWORD>(third->Pid()); }))
        << "the dead one's mutex holds nobody back";
    EXPECT_FALSE(third->Ended());

    // The end of the logon writes back what the program keeps: the quality
    // factor, written even when it was not there.
    EXPECT_FALSE(HasValue("SOFTWARE\\Torlesk\\Client\\QFSettings", "QF"));
    EXPECT_EQ(third->Stop(), 0);
    EXPECT_TRUE(HasValue("SOFTWARE\\Torlesk\\Client\\QFSettings", "QF"));
    EXPECT_EQ(MainWindowProcess(), 0u);
}

TEST_F(Tray, TheIconShowsEachStateAndComesBackAfterTheTrayRestarts) {
    auto client = StartClient();
    ASSERT_TRUE(Eventually([&] { return Icon().has_value(); })) << client->ErrorOutput();
    QRect icon = *Icon();
    const QImage idle = m_desktop.Screenshot(m_shots, "tray-idle");
    EXPECT_GT(CountPixels(idle, icon, Blue), 100) << "the blue disc";
    EXPECT_EQ(CountPixels(idle, icon, Red), 0);

    // A browser-side process tells of a transfer, then of a refused login.
    ASSERT_TRUE(PostStatusNotice(VP_STATUS_STARTED, 0, 0));
    ASSERT_TRUE(Eventually([&] {
        return CountPixels(m_desktop.Screenshot(m_shots, "tray-active"), icon, Yellow) > 5;
    })) << "the busy icon's turning arc";
    ASSERT_TRUE(PostStatusNotice(VP_STATUS_ERROR, 0, static_cast<LPARAM>(0x86010003)));
    ASSERT_TRUE(PostStatusNotice(VP_STATUS_ENDED, 0, 0));
    ASSERT_TRUE(Eventually([&] {
        return CountPixels(m_desktop.Screenshot(m_shots, "tray-error"), icon, Red) > 10;
    })) << "the error icon's red badge";

    m_desktop.StopTray();
    ASSERT_TRUE(Eventually([&] { return !Icon(); }));
    ASSERT_TRUE(m_desktop.StartTray());
    ASSERT_TRUE(Eventually([&] { return Icon().has_value(); })) << "added again for the new tray";
    icon = *Icon();
    EXPECT_GT(CountPixels(m_desktop.Screenshot(m_shots, "tray-restarted"), icon, Red), 10)
        << "with the state it had";
    EXPECT_FALSE(client->Ended());
    EXPECT_EQ(client->Stop(), 0);
}

TEST_F(Tray, TheMenuOpensAtTheCursorUpAndLeftNearTheBottomRightCorner) {
    auto client = StartClient();
    ASSERT_TRUE(Eventually([&] { return Icon().has_value(); })) << client->ErrorOutput();
    const QPoint cursor = Icon()->center();
    m_desktop.Click(cursor.x(), cursor.y(), 3);
    ASSERT_TRUE(Eventually([&] { return m_desktop.WindowNamed("BitmapMenu").has_value(); }));
    const QRect menu = *m_desktop.WindowNamed("BitmapMenu");
    EXPECT_LE(menu.right(), cursor.x()) << "left of the cursor";
    EXPECT_LE(menu.bottom(), cursor.y()) << "above it";
    EXPECT_GE(menu.right(), cursor.x() - 1);
    EXPECT_GE(menu.bottom(), cursor.y() - 1);
    const QImage shot = m_desktop.Screenshot(m_shots, "tray-menu-corner");
    EXPECT_GT(CountPixels(shot, QRect(menu.left() + 3, menu.top() + 3, 22, menu.height() - 6), Blue), 200)
        << "the picture strip";
    m_desktop.Key("Escape");
    ASSERT_TRUE(Eventually([&] { return !m_desktop.WindowNamed("BitmapMenu"); }));
    EXPECT_EQ(client->Stop(), 0);
}

} // namespace

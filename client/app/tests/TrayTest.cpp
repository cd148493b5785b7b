// VxClient as a user runs it, on a desktop of the test's own (an X server
// with a system tray): one instance per user, one after a crash, its icon in
// the tray in each state (from the notices of a browser-side process, and
// from its own proxy through the reference accelerator server: a transfer,
// a login the server refuses), the icon back after the tray restarts, the
// proxy running without a tray and the icon coming with one, the menu at
// the cursor near the screen's bottom-right corner, and the end of the logon
// writing back what the program keeps. Screenshots go to VX_SCREENSHOT_DIR
// when it is set, else to the test's state root.
#include "client/app/tests/TrayDesktop.h"
#include "client/proxy/StatusNotice.h"
#include "runtime/ScramblePassword.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_echo_origin.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_sockets.h"

#include <platform/registry.h>
#include <platform/windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using clienttest::CountPixels;
using vxtest::Eventually;

constexpr char kCaption[] = "Vero Rivuvizezuv Udodiv";

void SetText(const char* key, const char* name, const std::string& text) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &hKey), ERROR_SUCCESS);
    RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(hKey);
}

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
        if (!m_desktop.Missing().empty())
            GTEST_SKIP() << m_desktop.Missing();
        ASSERT_EQ(m_desktop.Problem(), "");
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
    // The port of VxClient's proxy, as the test set it.
    USHORT ProxyPort() const {
        DWORD port = 0, size = sizeof port;
        HKEY hKey = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings", 0, KEY_READ, &hKey);
        RegQueryValueExA(hKey, "ClientPort", nullptr, nullptr, reinterpret_cast<BYTE*>(&port), &size);
        RegCloseKey(hKey);
        return static_cast<USHORT>(port);
    }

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
    EXPECT_EQ(third->Stop(), 0) << third->ErrorOutput();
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
        return CountPixels(m_desktop.Screenshot(m_shots, "tray-notice-active"), icon, Yellow) > 5;
    })) << "the busy icon's turning arc";
    ASSERT_TRUE(PostStatusNotice(VP_STATUS_ERROR, 0, static_cast<LPARAM>(0x86010003)));
    ASSERT_TRUE(PostStatusNotice(VP_STATUS_ENDED, 0, 0));
    ASSERT_TRUE(Eventually([&] {
        return CountPixels(m_desktop.Screenshot(m_shots, "tray-notice-error"), icon, Red) > 10;
    })) << "the error icon's red badge";

    m_desktop.StopTray();
    ASSERT_TRUE(Eventually([&] { return !Icon(); }));
    ASSERT_TRUE(m_desktop.StartTray()) << m_desktop.Problem();
    ASSERT_TRUE(Eventually([&] { return Icon().has_value(); })) << "added again for the new tray";
    icon = *Icon();
    EXPECT_GT(CountPixels(m_desktop.Screenshot(m_shots, "tray-restarted"), icon, Red), 10)
        << "with the state it had";
    EXPECT_FALSE(client->Ended());
    EXPECT_EQ(client->Stop(), 0) << client->ErrorOutput();
}

TEST_F(Tray, WithoutATrayTheProxyRunsAndTheIconComesWithATray) {
    m_desktop.StopTray();
    auto client = StartClient();
    EXPECT_TRUE(client->WaitForError("no system tray")) << "it says so in its log";
    const USHORT port = ProxyPort();
    ASSERT_TRUE(Eventually([&] { return vxtest::AcceptQueueLength(port) >= 0; })) << "the proxy runs";
    EXPECT_FALSE(Icon());
    ASSERT_TRUE(m_desktop.StartTray()) << m_desktop.Problem();
    ASSERT_TRUE(Eventually([&] { return Icon().has_value(); })) << "the icon comes with the tray";
    EXPECT_EQ(client->Stop(), 0) << client->ErrorOutput();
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
    EXPECT_EQ(client->Stop(), 0) << client->ErrorOutput();
}

// VxClient's proxy through the reference accelerator server, logging in as
// alice, who keeps her password; a browser of the test asks for a page.
class TrayThroughTheServer : public Tray {
protected:
    void SetUp() override {
        Tray::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* module :
             {"VxPanel.so", "VxHttpProcessor.so", "VxDeflateEngine.so", "VxImageEngine.so"})
            ASSERT_EQ(vxtest::RegisterModule(module), 0) << module;
        ASSERT_NE(m_origin.Port(), 0) << m_origin.ErrorOutput();
    }

    // The server with alice's account and more configuration (global keys
    // first, then sections), and the account in the settings.
    void StartServer(const std::string& globalKeys, const std::string& sections = {}) {
        m_server = std::make_unique<vxtest::AccelServer>("authenticate = yes\n" + globalKeys +
                                                         "\n[account alice]\npassword = s3cret\n" + sections);
        ASSERT_NE(m_server->Port(), 0) << m_server->ErrorOutput();
        SetText("SOFTWARE\\Torlesk\\Client\\HTTPSettings", "Server", "127.0.0.1");
        SetNumber("SOFTWARE\\Torlesk\\Client\\HTTPSettings", "ServerPort", m_server->Port());
        SetNumber("SOFTWARE\\Torlesk\\Client\\RadiusAuth", "Enabled", 1);
        SetNumber("SOFTWARE\\Torlesk\\Client\\RadiusAuth", "SavePasswd", 1);
        SetText("SOFTWARE\\Torlesk\\Client\\RadiusAuth", "UserID", "alice");
        SetText("SOFTWARE\\Torlesk\\Client\\RadiusAuth", "UserPwd",
                ScramblePassword("s3cret", SCRAMBLE_DEFAULT_KEY).str());
    }
    // A browser asking for a page of the origin through VxClient's proxy,
    // once the proxy listens: it starts after the main window and the icon,
    // on a thread of its own.
    std::unique_ptr<vxtest::ChildProcess> Browse(const std::string& path) {
        const USHORT port = ProxyPort();
        EXPECT_TRUE(Eventually([&] { return vxtest::AcceptQueueLength(port) >= 0; })) << "the proxy listens";
        return std::make_unique<vxtest::ChildProcess>(std::vector<std::string>{
            vxtest::FindProgram("curl"), "--silent", "--max-time", "120", "--proxy",
            "http://127.0.0.1:" + std::to_string(port), "http://" + m_origin.Authority() + path});
    }

    vxtest::EchoOrigin m_origin;
    std::unique_ptr<vxtest::AccelServer> m_server;
};

TEST_F(TrayThroughTheServer, ATransferKeepsTheIconBusy) {
    // The server answers nothing to /slow: the transfer goes on until the browser leaves.
    StartServer("", "[fault /slow]\nstall 0\n");
    auto client = StartClient();
    ASSERT_TRUE(Eventually([&] { return Icon().has_value(); })) << client->ErrorOutput();
    const QRect icon = *Icon();
    auto browser = Browse("/slow");
    ASSERT_TRUE(Eventually([&] {
        return CountPixels(m_desktop.Screenshot(m_shots, "tray-active"), icon, Yellow) > 5;
    })) << client->ErrorOutput();
    browser->Kill();
    EXPECT_EQ(client->Stop(), 0) << client->ErrorOutput();
}

TEST_F(TrayThroughTheServer, ALoginTheServerRefusesTurnsTheIconToItsErrorState) {
    // Every login is answered "not configured", whatever the password.
    StartServer("login = 5");
    auto client = StartClient();
    ASSERT_TRUE(Eventually([&] { return Icon().has_value(); })) << client->ErrorOutput();
    const QRect icon = *Icon();
    auto browser = Browse("/page");
    EXPECT_EQ(browser->Wait(), 0) << "the browser gets an error page";
    ASSERT_TRUE(Eventually([&] {
        return CountPixels(m_desktop.Screenshot(m_shots, "tray-error"), icon, Red) > 10;
    })) << client->ErrorOutput();
    EXPECT_EQ(client->Stop(), 0) << client->ErrorOutput();
}

} // namespace

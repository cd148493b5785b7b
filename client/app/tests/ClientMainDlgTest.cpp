// The client program's main window in the test's process, offscreen, with a
// tray that records what it is shown, the dialog script answering message
// boxes, a stand-in registered as VxPanel's settings class, browser
// processes of the test and an opener of the test: the start, the tray
// icon's states and menu, the settings and what they change (the browsers'
// quality factor, a hung browser never holding the tray), Direct Mode,
// help, the status sheet, closing and the end of the logon.
#include "client/app/ClientMainDlg.h"
#include "client/app/menu/BitmapMenu.h"
#include "client/app/tests/RecordingTray.h"
#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/StatusNotice.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "platform/ui/qt/tests/qt_test_support.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_sockets.h"

#include <platform/qt/Resources.h>
#include <platform/registry.h>
#include <platform/resources.h>

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using clienttest::Icon;
using clienttest::RecordingTray;
using qttest::SpinUntil;

// Parent of the program's own settings keys under HKEY_LOCAL_MACHINE. The help address and the
// browsers' quality factor are set under the separate ThinClient key.
constexpr char kClient[] = "SOFTWARE\\Torlesk\\Client";

// No connection of any protocol: these tests never call the proxy.
VP_Connection* NoConnection(VP_ConnectionManager*) {
    return nullptr;
}

// RegCreateKeyA opens the key or makes it together with its missing parents, so values can be set
// in any order. A failed ASSERT leaves only this function: the calling test goes on, already
// marked as failed.
void SetNumber(const std::string& key, const char* name, DWORD value) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &hKey), ERROR_SUCCESS);
    RegSetValueExA(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(hKey);
}

void SetText(const std::string& key, const char* name, const std::string& text) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &hKey), ERROR_SUCCESS);
    // The size counts the ending null, which belongs to REG_SZ data: "bob" is stored as 4 bytes.
    RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(hKey);
}

// A missing key and a missing value both give nullopt and not 0, so a test that expects a stored 0
// fails when nothing was stored.
std::optional<DWORD> Number(const std::string& key, const char* name) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return std::nullopt;
    // The size goes in as the room there is: a value longer than a DWORD makes the query fail
    // instead of being written past the variable.
    DWORD value = 0, size = sizeof value;
    const LONG result =
        RegQueryValueExA(hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(hKey);
    return result == ERROR_SUCCESS ? std::optional(value) : std::nullopt;
}

// A file that does not exist gives an empty text, so a test can poll for a file before another
// process has made it.
std::string ReadFile(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// Counts the lines that hold the text, not its occurrences, and gives 0 for a missing file. The
// texts looked for in the box log have "%20" for their spaces, as that log is written encoded.
size_t Lines(const std::filesystem::path& path, const std::string& text) {
    std::istringstream lines(ReadFile(path));
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(text) != std::string::npos;
    return count;
}

class ClientMainDlg : public testing::Test {
protected:
    // Puts a working configuration in place before there is a window: HTTP enabled, a free port
    // and a quality factor of 80. A test that needs other values overwrites them before it calls
    // Start.
    void SetUp() override {
        SetThreadUILanguage(VX_LANGID_ENGLISH);
        m_port = vxtest::FreeLoopbackPort();
        SetNumber(std::string(kClient) + "\\HTTPSettings", "Enabled", 1);
        SetNumber(std::string(kClient) + "\\HTTPSettings", "ClientPort", m_port);
        SetNumber(std::string(kClient) + "\\QFSettings", "QF", 80);
        setenv("VX_DIALOG_SCRIPT", m_script.c_str(), 1);
        setenv("VX_DIALOG_LOG", m_boxes.c_str(), 1);
        setenv("VX_TEST_SETTINGS_LOG", m_settingsLog.c_str(), 1);
        setenv("VX_URL_OPENER", m_opener.c_str(), 1);
        // The opener is a shell script that appends the address it is given to m_opened, one line
        // for each call, so a test can see both what was opened and how often.
        std::ofstream(m_opener) << "#!/bin/sh\necho \"$1\" >> \"" << m_opened.string() << "\"\n";
        // A new file is not executable, and the script could not be run without this. The stream
        // above is a temporary, so the script is written and closed by now.
        std::filesystem::permissions(m_opener, std::filesystem::perms::owner_all);
        // Offscreen there is no tray: this one records.
        m_previousTray = VxSetNotifyIconProvider(m_tray);
        // The GUI's dialog provider would show the boxes: the script answers.
        m_previousDialogs = VxSetDialogProvider(nullptr);
    }
    // The window ends first, while the recording tray and the dialog script are still in place, so
    // that what it does at its end does not reach the providers put back afterwards.
    void TearDown() override {
        End();
        VxSetNotifyIconProvider(m_previousTray);
        VxSetDialogProvider(m_previousDialogs);
        for (const char* name : {"VX_DIALOG_SCRIPT", "VX_DIALOG_LOG", "VX_TEST_SETTINGS",
                                 "VX_TEST_SETTINGS_LOG", "VX_URL_OPENER"})
            unsetenv(name);
        SetThreadUILanguage(0);
    }

    // Ends the program's window. Its end asks for the end of the event loop
    // (WM_QUIT), which the next window of the test must not get.
    void End() {
        // Does nothing when there is no window, so a test may call End after each of its cases and
        // TearDown may call it again.
        m_dlg.reset();
        MSG msg;
        PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }

    // Opening the file empties it, so the new answers replace those an earlier case left unused.
    // Each line answers one box.
    void Answers(const std::string& lines) { std::ofstream(m_script) << lines; }

    // The stand-in for VxPanel's settings user interface, registered as its class.
    void RegisterSettings(const std::string& behaviour) {
        // An in-process server's path is the default value of its InprocServer32 key, hence the
        // null name.
        SetText("SOFTWARE\\Classes\\CLSID\\{B2DF5430-8B0C-11D3-B092-00AA00B683E1}\\InprocServer32", nullptr,
                vxtest::LibDir() + "/settings_server_double.so");
        setenv("VX_TEST_SETTINGS", behaviour.c_str(), 1);
    }

    // Call End before a second Start: the assignment destroys an old window only after the new one
    // has been constructed, so both would exist for a moment.
    void Start(DWORD broadcastTimeout = CAccelerationBroadcast::kDefaultSendTimeout,
               VP_ConnectionFactory pfnHTTP = NoConnection) {
        m_dlg = std::make_unique<CClientMainDlg>(
            SClientMainOptions{pfnHTTP, NoConnection, NoConnection, broadcastTimeout});
        ASSERT_TRUE(m_dlg->Create());
    }
    // Looks at the flag as well as the port, so an entry for the port that is not listening does
    // not count.
    bool Listening(DWORD port) {
        for (const VP_ListenerInfo& listener : m_dlg->Manager().GetListeners())
            if (listener.bListening && listener.dwPort == port)
                return true;
        return false;
    }
    // Posted, so it returns before the command is handled, and the test must run the event loop to
    // see the effect. Commands posted one after the other are handled in that order.
    void Command(UINT id) { PostMessageA(m_dlg->GetSafeHwnd(), WM_COMMAND, id, 0); }

    USHORT m_port = 0;
    // The test framework makes a new fixture object for each test, so each test asks for paths of
    // its own and the counts in the logs start from nothing.
    const std::filesystem::path m_script = vxtest::NewStatePath("dialogs");
    const std::filesystem::path m_boxes = vxtest::NewStatePath("boxes");
    const std::filesystem::path m_settingsLog = vxtest::NewStatePath("settings");
    const std::filesystem::path m_opener = vxtest::NewStatePath("opener");
    const std::filesystem::path m_opened = vxtest::NewStatePath("opened");
    // Shared with the provider's registration, so what was shown and removed can still be read
    // after the window has gone.
    std::shared_ptr<RecordingTray> m_tray = std::make_shared<RecordingTray>();
    std::shared_ptr<IVxNotifyIconProvider> m_previousTray;
    std::shared_ptr<IVxDialogProvider> m_previousDialogs;
    // Null until Start and again after End.
    std::unique_ptr<CClientMainDlg> m_dlg;
};

TEST_F(ClientMainDlg, StartsTheProxyAndShowsTheIdleIcon) {
    Start();
    EXPECT_EQ(FindWindowA(nullptr, VP_MAIN_WINDOW_CAPTION), m_dlg->GetSafeHwnd());
    // The icon is there as soon as Create returns, so nothing is waited for. Its tip is empty
    // until the first tick sets one.
    const VXNOTIFYICON first = m_tray->Shown().at(0);
    EXPECT_EQ(first.hWnd, m_dlg->GetSafeHwnd());
    EXPECT_EQ(first.uID, 162u);
    EXPECT_EQ(first.uCallbackMessage, WM_TRAY_NOTIFY);
    EXPECT_EQ(first.hIcon, Icon(162));
    EXPECT_EQ(first.sTip, "");
    ASSERT_TRUE(SpinUntil([&] { return Listening(m_port); }));
    EXPECT_TRUE(m_dlg->IsRunning());
    EXPECT_EQ(m_dlg->Manager().m_dwHTTPQF.load(), 80u);
    ASSERT_TRUE(SpinUntil([&] { return m_tray->Last().sTip == "Velorix Torlesk Client 1.00.00.00"; }))
        << "the first tick's tooltip";

    // The proxy is stopped and started by command, the tray keeps its state.
    Command(IDC_TOGGLE_PROXY);
    // IsRunning turns false before the stop has done its work, as the next test shows, so the port
    // is looked at only once the proxy is idle too.
    ASSERT_TRUE(SpinUntil([&] { return !m_dlg->IsRunning() && m_dlg->Proxy().WaitIdle(0); }));
    EXPECT_FALSE(Listening(m_port));
    Command(ID_START_PROXY);
    ASSERT_TRUE(SpinUntil([&] { return Listening(m_port); }));
}

TEST_F(ClientMainDlg, TheTrayAnswersWhileAStopWaitsForTheProxysConnections) {
    // A browser's connection that ends only when its browser leaves, and a
    // stop that waits for it as long as the test does.
    Start(CAccelerationBroadcast::kDefaultSendTimeout, proxytest::CreateStubbornConnection);
    ASSERT_TRUE(SpinUntil([&] { return Listening(m_port); }));
    // Lengthens the stop's own wait to the patience of the tests. With a shorter one the stop
    // could give up on the connection before the tray is seen to answer.
    m_dlg->Manager().m_dwStopWait = static_cast<DWORD>(vxtest::kPatience.count());
    vxtest::ScopedSocket browser = vxtest::ConnectLoopback(m_port);
    // The connection must be counted before the stop is sent, or the stop would find nothing to
    // wait for.
    ASSERT_TRUE(SpinUntil([&] { return m_dlg->Manager().GetConnectionCount() == 1; }));

    Command(ID_STOP_PROXY);
    // Queued behind the stop, so a sheet can appear only if handling the stop did not hold the
    // window's thread.
    Command(ID_ABOUT);
    ASSERT_TRUE(SpinUntil([&] { return m_dlg->StatusSheet() != nullptr; }));
    EXPECT_FALSE(m_dlg->Proxy().WaitIdle(0)) << "the tray answered while the stop waited";
    EXPECT_FALSE(m_dlg->IsRunning());

    // The browser leaves, which ends the stubborn connection and lets the stop finish; only then
    // is the endless wait below sure to return.
    browser.Reset();
    ASSERT_TRUE(m_dlg->Proxy().WaitIdle(INFINITE));
    EXPECT_FALSE(Listening(m_port)) << "the end state of a stop on the UI thread";
    EXPECT_EQ(m_dlg->Manager().GetConnectionCount(), 0u);
}

TEST_F(ClientMainDlg, ALoginRefusedOnAMailPortShowsTheErrorIconAndItsText) {
    Start();
    // The three notices are one connection's life. The error alone would not do while the
    // connection is counted as running, for then the tray shows it as active; the ended notice
    // lets the error through.
    PostStatusNotice(VP_STATUS_STARTED, 1, 0);
    PostStatusNotice(VP_STATUS_ERROR, 1, static_cast<LPARAM>(0x86010003));
    PostStatusNotice(VP_STATUS_ENDED, 1, 0);
    ASSERT_TRUE(SpinUntil([&] { return m_dlg->Status().GetTrayState() == TRAY_ERROR; }));
    EXPECT_EQ(m_tray->Last().hIcon, Icon(222));
    ASSERT_TRUE(SpinUntil([&] {
        return m_tray->Last().sTip == "Internet Mail: Can't Authenticate Velorix Torlesk Client Server.";
    }));
    Command(ID_STOP_PROXY);
    ASSERT_TRUE(SpinUntil([&] { return !m_dlg->IsRunning(); }));
    EXPECT_EQ(m_tray->Last().hIcon, Icon(221)) << "stopped after an error";
}

TEST_F(ClientMainDlg, WithoutALocalPortTheConfigurationIsAskedForUntilOneIsSetOrCancelled) {
    // In the first case OK shows the settings, which save nothing. The port is still 0, so a
    // second box comes and is cancelled: asked 2 times, shown once. In the second case the port is
    // set, so the question is not repeated.
    struct Case {
        const char* what;
        std::string answers;
        std::string settings;
        size_t asked;
        size_t shown;
    } cases[] = {
        {"nothing saved, then Cancel", "box ok\nbox cancel\n", "result=1", 2, 1},
        {"a port set", "box ok\n", "result=0 port=", 1, 1},
        {"Cancel at once", "box cancel\n", "result=1", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed for each case: SetUp stored a port, and the second case's settings store one
        // again. With a port there, nothing would be asked.
        SetNumber(std::string(kClient) + "\\HTTPSettings", "ClientPort", 0);
        // Both logs are counted for each case, so the lines of the case before must go.
        std::filesystem::remove(m_boxes);
        std::filesystem::remove(m_settingsLog);
        Answers(c.answers);
        // The port is known only at run time, so it is appended where a case ends with "=": with
        // port 40123, "result=0 port=" becomes "result=0 port=40123".
        RegisterSettings(c.settings + (c.settings.ends_with("=") ? std::to_string(m_port) : ""));
        Start();
        // The questions are asked and answered before Create returns, so the logs are complete
        // here without running the event loop. Create succeeds after a Cancel too.
        EXPECT_EQ(Lines(m_boxes, "has%20been%20installed%20incorrectly"), c.asked);
        EXPECT_EQ(Lines(m_settingsLog, "shown"), c.shown);
        End();
    }
}

TEST_F(ClientMainDlg, SettingsThatCannotBeShownAreReportedAndTheStopShowsTheError) {
    Start();
    // This test registers no settings class, so the command ends in the report, the one box the
    // script has to answer.
    Answers("box ok\n");
    Command(ID_SETTINGS);
    ASSERT_TRUE(SpinUntil([&] { return Lines(m_boxes, "installed%20or%20configured%20incorrectly") == 1; }))
        << ReadFile(m_boxes);
    EXPECT_EQ(m_dlg->Status().GetOverallError(), E_FAIL);
    Command(ID_STOP_PROXY);
    ASSERT_TRUE(SpinUntil([&] { return m_tray->Last().hIcon == Icon(221); }));
}

TEST_F(ClientMainDlg, ANewQualityFactorReachesTheBrowsersAndAHungOneNeverHoldsTheTray) {
    // The stored factor is 80, so the 55 the settings give below is a change, and a change is what
    // gets sent.
    SetNumber("SOFTWARE\\Torlesk\\ThinClient", "QF", 80);
    vxtest::ChildProcess hung({vxtest::BinDir() + "/browser_window_peer", "hang"});
    // Each peer says it is ready before the program starts, so both windows are there when the
    // factor is sent.
    ASSERT_EQ(hung.ReadLine(), "ready");
    vxtest::ChildProcess browser({vxtest::BinDir() + "/browser_window_peer", "answer"});
    ASSERT_EQ(browser.ReadLine(), "ready");
    // A bound no test waits out: the hung browser holds the message until it ends.
    Start(INFINITE);
    RegisterSettings("result=0 qf=55");
    Command(ID_SETTINGS);
    Command(ID_ABOUT);
    ASSERT_TRUE(SpinUntil([&] { return m_dlg->StatusSheet() != nullptr; }));
    EXPECT_FALSE(m_dlg->Broadcaster().WaitIdle(0)) << "the tray went on while the hung browser was sent to";
    // The send to this window has no time limit here, so only the end of its process frees the
    // broadcast.
    hung.Kill();
    EXPECT_EQ(browser.ReadLine(), "WM_TC_ENABLE 1 55 0");

    RegisterSettings("result=0");
    Command(ID_SETTINGS);
    // The log still holds the line of the first showing, so the second makes it 2.
    ASSERT_TRUE(SpinUntil([&] { return Lines(m_settingsLog, "shown") == 2; }));
    // Once the settings were shown and the broadcaster is idle, a message still to come would have
    // to arrive within the short read below.
    ASSERT_TRUE(m_dlg->Broadcaster().WaitIdle(INFINITE));
    EXPECT_EQ(browser.ReadLine(std::chrono::milliseconds(200)), "") << "the factor did not change";
}

TEST_F(ClientMainDlg, ANewAccountIsTakenByTheProxyAndItsNextLoginTakesTheLinkDown) {
    SetText(std::string(kClient) + "\\RadiusAuth", "UserID", "alice");
    Start();
    // The first name is taken in Start, so a later "bob" can only come from the settings.
    EXPECT_EQ(std::string(m_dlg->Manager().m_sUserName.Get().GetString()), "alice");
    RegisterSettings("result=0 user=bob");
    Command(ID_SETTINGS);
    ASSERT_TRUE(
        SpinUntil([&] { return std::string(m_dlg->Manager().m_sUserName.Get().GetString()) == "bob"; }));
    EXPECT_TRUE(m_dlg->Manager().m_bDisconnectFirst.load());
}

TEST_F(ClientMainDlg, DirectModeIsSwitchedStoredAndAnimated) {
    SetNumber(std::string(kClient) + "\\DirectSettings", "DirectModeExists", 1);
    Start();
    EXPECT_FALSE(m_dlg->IsDirectMode());
    Command(ID_ENTER_DIRECT);
    ASSERT_TRUE(SpinUntil([&] { return m_dlg->IsDirectMode() && m_tray->Last().hIcon == Icon(161); }));
    // The mode is written to the registry when it is entered and again when it is left, so the
    // next start finds it, as the next test does.
    EXPECT_EQ(Number(std::string(kClient) + "\\DirectSettings", "DirectModeEnabled"), 1u);
    ASSERT_TRUE(SpinUntil([&] { return m_tray->Last().sTip == "Direct Mode"; }));
    Command(ID_EXIT_DIRECT);
    ASSERT_TRUE(SpinUntil([&] { return !m_dlg->IsDirectMode(); }));
    EXPECT_FALSE(m_dlg->TrayIcon().IsAnimating());
    EXPECT_EQ(Number(std::string(kClient) + "\\DirectSettings", "DirectModeEnabled"), 0u);
}

TEST_F(ClientMainDlg, DirectModeFromTheRegistryAnimatesFromTheStart) {
    SetNumber(std::string(kClient) + "\\DirectSettings", "DirectModeExists", 1);
    SetNumber(std::string(kClient) + "\\DirectSettings", "DirectModeEnabled", 1);
    Start();
    EXPECT_TRUE(m_dlg->IsDirectMode());
    EXPECT_TRUE(m_dlg->TrayIcon().IsAnimating());
}

TEST_F(ClientMainDlg, TheTrayMenuHoldsTheDirectModeItemThatApplies) {
    struct Case {
        // A separator is listed as 0. With HTTP enabled and Direct Mode present the menu starts
        // with 1022 outside the mode and 1021 in it. If either is missing there is neither item,
        // even in the last case, where the mode is stored as on.
        DWORD enabled, exists, direct;
        std::vector<UINT> items;
    } cases[] = {
        {1, 1, 0, {1022, 1023, 0, 1024, 1025, 0, 1027}},
        {1, 1, 1, {1021, 1023, 0, 1024, 1025, 0, 1027}},
        {1, 0, 0, {1023, 0, 1024, 1025, 0, 1027}},
        {0, 1, 1, {1023, 0, 1024, 1025, 0, 1027}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.exists << c.direct);
        SetNumber(std::string(kClient) + "\\HTTPSettings", "Enabled", c.enabled);
        SetNumber(std::string(kClient) + "\\DirectSettings", "DirectModeExists", c.exists);
        SetNumber(std::string(kClient) + "\\DirectSettings", "DirectModeEnabled", c.direct);
        Start();
        std::vector<UINT> items;
        // A timer looks for the menu because it also fires in an event loop that runs while the
        // menu is open.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            CBitmapMenu* menu = CBitmapMenu::Innermost();
            if (!menu || !menu->IsOpen())
                return;
            // Stopped before the items are read, so that a second look cannot add them twice.
            look.stop();
            for (int i = 0; i < GetMenuItemCount(menu->GetMenu()); ++i)
                items.push_back(GetMenuItemID(menu->GetMenu(), i));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        look.start(10);
        // The tray's message carries the icon's number, 162, and then the mouse message.
        PostMessageA(m_dlg->GetSafeHwnd(), WM_TRAY_NOTIFY, 162, WM_RBUTTONDOWN);
        // Waits for the menu to be gone as well, because End must not destroy the window under an
        // open menu.
        ASSERT_TRUE(SpinUntil([&] { return !items.empty() && !CBitmapMenu::Innermost(); }));
        EXPECT_EQ(items, c.items);
        End();
    }
}

TEST_F(ClientMainDlg, ADoubleClickOnTheIconOpensTheSettings) {
    RegisterSettings("result=1");
    Start();
    PostMessageA(m_dlg->GetSafeHwnd(), WM_TRAY_NOTIFY, 162, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(SpinUntil([&] { return Lines(m_settingsLog, "shown") == 1; }));
}

TEST_F(ClientMainDlg, HelpOpensTheHelpAddressWhenThereIsOne) {
    Start();
    // Sent, not posted: the first is handled before the address is there.
    SendMessageA(m_dlg->GetSafeHwnd(), WM_COMMAND, ID_HELP, 0);
    SetText("SOFTWARE\\Torlesk\\ThinClient", "HelpURL", "http://help.example.net/client/");
    // The command has been handled when this returns, but the opener is a process of its own, so
    // its line is waited for.
    SendMessageA(m_dlg->GetSafeHwnd(), WM_COMMAND, ID_HELP, 0);
    ASSERT_TRUE(SpinUntil([&] { return ReadFile(m_opened).ends_with("\n"); })) << "a whole line";
    EXPECT_EQ(ReadFile(m_opened), "http://help.example.net/client/\n") << "once: the first had no address";
}

TEST_F(ClientMainDlg, AboutTwiceShowsOneSheetTheNewOne) {
    SetText(std::string(kClient), "Version", "2.10.00.07");
    Start();
    Command(ID_ABOUT);
    ASSERT_TRUE(SpinUntil([&] { return m_dlg->StatusSheet() && m_dlg->StatusSheet()->isVisible(); }));
    // A QPointer turns null when its object is destroyed, so the wait below can tell that the
    // first sheet has gone and is not just hidden behind the second.
    const QPointer<CStatusSheet> first = m_dlg->StatusSheet();
    Command(ID_ABOUT);
    ASSERT_TRUE(SpinUntil([&] { return !first && m_dlg->StatusSheet(); }));
    CStatusSheet* sheet = m_dlg->StatusSheet();
    EXPECT_EQ(sheet->windowTitle(), "Velorix Torlesk Client");
    EXPECT_FALSE(sheet->findChild<QTabBar*>()->isVisible()) << "no tabs";
    EXPECT_TRUE(sheet->Button(IDOK)->isVisible());
    EXPECT_FALSE(sheet->Button(IDCANCEL)->isVisible());
    EXPECT_FALSE(sheet->Button(platform::qt::ID_APPLY_NOW)->isVisible());
    EXPECT_EQ(platform::qt::FindControl<QLabel>(sheet, IDC_VERSION)->text(), "2.10.00.07");
    EXPECT_EQ(platform::qt::FindControl<QLabel>(sheet, IDC_PRODUCT)->text(), "Velorix Torlesk Client");
    sheet->Button(IDOK)->click();
    ASSERT_TRUE(SpinUntil([&] { return !m_dlg->StatusSheet(); })) << "OK closes it";
}

TEST_F(ClientMainDlg, CloseAsksFirstAndTheEndStoresTheQualityFactorAndRemovesTheIcon) {
    Start();
    ASSERT_TRUE(SpinUntil([&] { return Listening(m_port); }));
    Answers("box no\nbox yes\n");
    Command(ID_CLOSE);
    ASSERT_TRUE(SpinUntil([&] { return Lines(m_boxes, "answer=no") == 1; }));
    EXPECT_TRUE(IsWindow(m_dlg->GetSafeHwnd()));
    // Set between the two closes and different from the 80 of SetUp, so a 65 in the registry can
    // only have been stored by the end that follows.
    m_dlg->Manager().m_dwMailQF = 65;
    Command(ID_CLOSE);
    ASSERT_TRUE(SpinUntil([&] { return !m_dlg->GetSafeHwnd(); }));
    EXPECT_EQ(Lines(m_boxes, "Confirm%20Close"), 2u);
    EXPECT_EQ(Number(std::string(kClient) + "\\QFSettings", "QF"), 65u);
    EXPECT_EQ(m_tray->Removed(), 1u);
    // The stop can outlast the window, so the port is checked only when the proxy's work is done.
    ASSERT_TRUE(m_dlg->Proxy().WaitIdle(INFINITE));
    EXPECT_FALSE(Listening(m_port));
}

TEST_F(ClientMainDlg, TheEndOfTheLogonEndsTheProgramAsAClose) {
    Start();
    m_dlg->Manager().m_dwMailQF = 70;
    // The end is complete when this returns, so the checks below need no event loop.
    platform::DeliverEndSession();
    EXPECT_EQ(m_dlg->GetSafeHwnd(), nullptr);
    EXPECT_EQ(Number(std::string(kClient) + "\\QFSettings", "QF"), 70u);
    EXPECT_EQ(m_tray->Removed(), 1u);
    EXPECT_EQ(Lines(m_boxes, "Confirm"), 0u) << "nobody is asked";
}

} // namespace

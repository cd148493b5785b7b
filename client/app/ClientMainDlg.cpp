/*
 * The hidden main window drives the client: tray events, menu commands, the status timer and the
 * end of the session all arrive in OnMessage, which passes them to one method each. Those methods
 * work on shared state: the settings objects, the connection manager, the proxy and the flags for
 * running, direct mode, open settings and closing. Create must succeed first, since OnInitDialog
 * fills that state and posts the message that starts the proxy. Every way out leads through
 * DestroyWindow to OnDestroy, which stores the quality factor, queues the proxy's stop and ends
 * the event loop.
 */
#include "client/app/ClientMainDlg.h"

#include "client/app/ResourceText.h"
#include "client/app/UserPortMapping.h"
#include "client/app/menu/BitmapMenu.h"
#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/StatusNotice.h"
#include "comm/VPSocketStartup.h"
#include "panel/IClientDlgServer.h"
#include "runtime/AppNamesSettings.h"
#include "runtime/WinErrorException.h"

#include <platform/menus.h>
#include <platform/process.h>
#include <platform/registry.h>
#include <platform/resources.h>
#include <platform/shellapi.h>
#include <platform/trace.h>
#include <platform/ui.h>

#include <QCursor>

namespace {

constexpr char kDialogClass[] = "#32770";
constexpr UINT IDS_SETTINGS_FAILED = 18;
constexpr UINT IDS_CONFIRM_CLOSE = 104;
constexpr UINT IDS_CONFIRM_CLOSE_CAPTION = 105;
constexpr UINT IDS_INSTALLED_INCORRECTLY = 106;
constexpr UINT IDS_APP_NAME = 113;
constexpr UINT IDI_MAIN = 128;
constexpr UINT kStatusPeriod = 1000;
constexpr int kStripWidth = 22;
constexpr DWORD kDirectModePeriod = 1000;

constexpr char kClientKey[] = "SOFTWARE\\Torlesk\\Client";
constexpr char kThinClientKey[] = "SOFTWARE\\Torlesk\\ThinClient";

// A REG_SZ of HKEY_LOCAL_MACHINE, at most cbMax bytes; empty when missing.
std::string MachineText(LPCSTR pszKey, LPCSTR pszValue, DWORD cbMax) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return {};
    // A registry string may be stored without its terminator, so the buffer has one zero byte more
    // than the query may fill.
    std::string text(cbMax + 1, '\0');
    DWORD dwType = 0, cbData = cbMax;
    const LONG lResult =
        RegQueryValueExA(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(text.data()), &cbData);
    RegCloseKey(hKey);
    if (lResult != ERROR_SUCCESS || dwType != REG_SZ)
        return {};
    // The stored size normally counts the terminator: "1.2" comes back as 4 bytes and is cut to 3
    // characters. A value longer than cbMax makes the query fail and so gives an empty text, not a
    // shortened one.
    text.resize(strnlen(text.c_str(), cbData));
    return text;
}

// Version 4.0 of the non-NT line only; Windows 98 reports 4.10 and does not match.
BOOL IsWindows95() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
           version.dwMajorVersion == 4 && version.dwMinorVersion == 0;
}

} // namespace

// The settings objects are built here, and an exception from one of them leaves the constructor;
// CClientApp::InitInstance catches it and ends the start with status 1.
CClientMainDlg::CClientMainDlg(const SClientMainOptions& options)
    : m_pHTTPSettings(std::make_unique<CHTTPSettings>()),
      m_pDirectSettings(std::make_unique<CDirectSettings>()),
      m_pMAILSettings(std::make_unique<CMAILSettings>()), m_pQFSettings(std::make_unique<CQFSettings>()),
      m_pThinClientSettings(std::make_unique<CThinClientSettings>()),
      m_pRadiusAuthSettings(std::make_unique<CRadiusAuthSettings>()), m_pfnHTTP(options.pfnHTTP),
      m_manager(options.pfnHTTP, options.pfnPOP3, options.pfnSMTP), m_proxy(m_manager),
      m_broadcast(options.dwBroadcastTimeout) {}

CClientMainDlg::~CClientMainDlg() {
    // Destroying the window runs OnDestroy, which only queues the proxy's stop. The wait has to
    // come after it, so that the stop is finished before the members it uses go away.
    if (m_hWnd)
        DestroyWindow(m_hWnd);
    m_proxy.WaitIdle(INFINITE);
}

BOOL CClientMainDlg::Create() {
    // Other programs find the window by its caption.
    if (!CreateHidden(kDialogClass, VP_MAIN_WINDOW_CAPTION))
        return FALSE;
    OnInitDialog();
    return TRUE;
}

LRESULT CClientMainDlg::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_TRAY_NOTIFY:
        OnTrayNotify(wParam, lParam);
        return 0;
    case WM_START_PROXY:
        StartProxy();
        return 0;
    case VP_WM_STATUS:
        OnStatus(wParam, lParam);
        return 0;
    case WM_QUERYENDSESSION:
        // The user's logon ends: the shut-down writes back what it keeps.
        DestroyWindow(m_hWnd);
        // DestroyWindow sends WM_DESTROY before it returns, so OnDestroy has already stored the
        // settings when this answer lets the session end.
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_TIMER:
        if (wParam == IDT_STATUS)
            OnTimer();
        return 0;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(m_hIcon);
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    }
    return DefWindowProcA(m_hWnd, uMsg, wParam, lParam);
}

void CClientMainDlg::OnCommand(UINT nID) {
    switch (nID) {
    case IDC_SETTINGS_MESSAGE:
    case ID_SETTINGS:
        ShowSettings();
        break;
    case IDC_TOGGLE_PROXY:
        if (m_bRunning)
            StopProxy();
        else
            StartProxy();
        break;
    case ID_STOP_PROXY:
        StopProxy();
        break;
    case ID_START_PROXY:
        StartProxy();
        break;
    // Entering and leaving share one toggle, whatever the name of the command. This works for the
    // tray menu because ShowTrayMenu leaves in only the entry that fits the current mode.
    case ID_TOGGLE_DIRECT:
    case ID_EXIT_DIRECT:
    case ID_ENTER_DIRECT:
        ToggleDirectMode();
        break;
    case ID_HELP:
        ShowHelp();
        break;
    case ID_ABOUT:
        ShowStatusSheet();
        break;
    case ID_CLOSE:
        CloseWithConfirmation();
        break;
    }
}

// The order matters: the names are read before anything shows a text, the tray icon exists before
// direct mode may animate it, and the manager has its values before the proxy starts. The start
// itself is posted, so it runs from the message loop after Create has returned.
void CClientMainDlg::OnInitDialog() {
    VPSocketStartup(2, 2, FALSE);
    CheckUserPortMapping();
    ReadVersion();
    // The name is the "%s" of every text, the first prompt's included.
    ReadApplicationName();
    m_status.SetApplication(m_strAppName, m_strVersion);
    m_bWin95 = IsWindows95();
    m_hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_MAIN));
    m_hMenuBitmap = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_MENU_STRIP));

    if (!m_TrayIcon.Create(m_hWnd, WM_TRAY_NOTIFY, "",
                           LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_TRAY_IDLE)), IDI_TRAY_IDLE))
        VxTraceError("VxClient",
                     "no system tray to show the icon in (error %u): the proxy runs without it, and the icon "
                     "appears when a tray does",
                     static_cast<unsigned>(GetLastError()));
    // Set once the window exists and before the proxy starts; OnDestroy takes it back.
    SetStatusWindow(m_hWnd);

    // Both factors start from the same stored value. OnDestroy writes the mail factor back, so a
    // change made to it while the program runs is kept.
    m_manager.m_dwHTTPQF = m_pQFSettings->m_dwQF;
    m_manager.m_dwMailQF = m_pQFSettings->m_dwQF;
    m_manager.m_sUserName.Set(m_pRadiusAuthSettings->m_strUserID.GetString());
    m_manager.m_bAuthenticate = m_pRadiusAuthSettings->m_dwEnabled != 0;

    AskForClientPort();
    SetUpDirectMode();
    PostMessageA(m_hWnd, WM_START_PROXY, 0, 0);
}

void CClientMainDlg::ReadVersion() {
    // A missing or empty value leaves m_strVersion as it was.
    const std::string strVersion = MachineText(kClientKey, "Version", 259);
    if (!strVersion.empty())
        m_strVersion = strVersion;
}

void CClientMainDlg::ReadApplicationName() {
    // Settings that cannot be read and an empty name end the same way, with the name from the
    // resources, so later texts have something to insert.
    try {
        const CAppNamesSettings names;
        m_strAppName = names.m_strClientAppName.GetString();
    } catch (...) {
        m_strAppName.clear();
    }
    if (m_strAppName.empty())
        m_strAppName = LoadText(IDS_APP_NAME);
}

void CClientMainDlg::AskForClientPort() {
    // The condition follows m_pHTTPSettings afresh on each pass, because ApplySettings replaces
    // that object when the settings are accepted. Leaving the settings without a port brings the
    // prompt back; Cancel in the prompt ends the loop with the port still 0.
    while (m_pHTTPSettings->m_bEnabled && m_pHTTPSettings->m_dwClientPort == 0) {
        if (MessageBoxA(m_hWnd, FormatString(IDS_INSTALLED_INCORRECTLY, {m_strAppName}).c_str(),
                        m_strAppName.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            break;
        ShowSettings();
    }
}

void CClientMainDlg::SetUpDirectMode() {
    m_bDirectMode = FALSE;
    if (!m_pHTTPSettings->m_bEnabled)
        return;
    // The flag follows the stored setting even when the second test returns early; the factory and
    // the animation change only if direct mode also exists.
    m_bDirectMode = m_pDirectSettings->m_dwDirectModeEnabled != 0;
    if (!m_bDirectMode || !m_pDirectSettings->m_dwDirectModeExists)
        return;
    try {
        // Index 0 is the HTTP connection's place: ToggleDirectMode puts m_pfnHTTP back there when
        // it leaves direct mode.
        m_proxy.SetFactory(0, CreateHTTPDirectConnection);
        m_pDirectSettings = std::make_unique<CDirectSettings>();
        if (!m_TrayIcon.SetAnimationIcons(IDI_DIRECT_FIRST, IDI_DIRECT_LAST) ||
            !m_TrayIcon.StartAnimation(kDirectModePeriod))
            m_status.SetOverallError(E_FAIL);
    } catch (...) {
        m_status.SetOverallError(E_FAIL);
    }
}

void CClientMainDlg::OnTrayNotify(WPARAM, LPARAM lParam) {
    switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDBLCLK:
        // Posted, not called, so the tray's notification returns before the modal settings open.
        PostMessageA(m_hWnd, WM_COMMAND, ID_SETTINGS, 0);
        break;
    case WM_RBUTTONDOWN:
        // Message boxes and modal dialogs keep dispatching messages, so a click can arrive while
        // one is open. These flags keep the menu from opening on top of it.
        if (!m_bClosing && !m_bSettingsOpen)
            ShowTrayMenu();
        break;
    }
}

void CClientMainDlg::ShowTrayMenu() {
    // LoadMenuA gives a menu bar and the popup is its first submenu. The bar owns the popup, so
    // destroying the bar frees both.
    const HMENU hBar = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_TRAY_MENU));
    const HMENU hMenu = GetSubMenu(hBar, 0);
    if (!hMenu) {
        DestroyMenu(hBar);
        return;
    }
    if (m_pHTTPSettings->m_bEnabled && m_pDirectSettings->m_dwDirectModeExists) {
        // Removes the entry that does not apply: in direct mode the one for entering, otherwise
        // the one for leaving. Without HTTP or without direct mode both go.
        DeleteMenu(hMenu, m_bDirectMode ? ID_ENTER_DIRECT : ID_EXIT_DIRECT, MF_BYCOMMAND);
    } else {
        DeleteMenu(hMenu, ID_EXIT_DIRECT, MF_BYCOMMAND);
        DeleteMenu(hMenu, ID_ENTER_DIRECT, MF_BYCOMMAND);
    }
    // Hidden windows have no foreground to take: the menu takes the input itself.
    const QPoint cursor = QCursor::pos();
    if (m_bWin95) {
        TrackPopupMenu(hMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x(), cursor.y(), 0, m_hWnd, nullptr);
    } else {
        CBitmapMenu menu(kStripWidth, FALSE, m_hMenuBitmap);
        menu.SetMenu(hMenu);
        menu.TrackPopupMenu(0, cursor.x(), cursor.y(), m_hWnd);
    }
    DestroyMenu(hBar);
}

void CClientMainDlg::StartProxy() {
    // The start can come from the posted message, the toggle and the menu; the flag makes a second
    // one do nothing.
    if (m_bRunning)
        return;
    m_bRunning = TRUE;
    // The listeners are loaded from the current settings before the start, so a change made while
    // the proxy was stopped takes effect here.
    m_proxy.LoadListeners(m_pHTTPSettings->m_bEnabled);
    m_proxy.Start();
    SetTimer(m_hWnd, IDT_STATUS, kStatusPeriod, nullptr);
}

void CClientMainDlg::StopProxy() {
    if (!m_bRunning)
        return;
    m_bRunning = FALSE;
    // Without the timer OnTimer no longer runs, so it cannot replace the stopped state that is
    // shown below.
    KillTimer(m_hWnd, IDT_STATUS);
    m_TrayIcon.StopAnimation();
    // m_bClosing is set only while the closing question is open, so the icon is left alone when a
    // stop arrives during it, for instance because the session ends.
    if (!m_bClosing) {
        // The old state has to be read in a statement of its own, before StopState is called,
        // because SetTrayState needs both.
        const int nOldState = m_status.GetTrayState();
        SetTrayState(nOldState, m_status.StopState());
    }
    // The stop waits for the proxy's workers: not here, so the tray stays
    // responsive; later operations of the proxy wait for it.
    m_proxy.Stop();
}

void CClientMainDlg::OnStatus(WPARAM wParam, LPARAM lParam) {
    m_status.OnStatus(wParam, lParam);
}

void CClientMainDlg::OnTimer() {
    // The icon is touched only when the state changes, while the tooltip is renewed at each tick,
    // once a second.
    const STrayTick tick = m_status.OnTimer(m_bDirectMode);
    if (tick.nNewState != tick.nOldState)
        SetTrayState(tick.nOldState, tick.nNewState);
    m_TrayIcon.SetTooltipText(tick.sTooltip.c_str());
}

void CClientMainDlg::SetTrayState(int nOldState, int nNewState) {
    ShowTrayState(m_TrayIcon, nOldState, nNewState);
}

void CClientMainDlg::ShowSettings() {
    // Values held in memory are stored before the dialog opens. A failure here does not keep the
    // dialog from opening.
    try {
        if (m_pHTTPSettings->m_bEnabled)
            m_pHTTPSettings->Exchange(TRUE, FALSE, FALSE);
        m_pMAILSettings->Exchange(TRUE, FALSE, FALSE);
    } catch (...) {
        // The records write what they can.
    }
    CloseStatusSheet();
    // The dialog runs its own message loop, so another settings command can arrive while it is
    // open; this test stops a second dialog.
    if (m_bSettingsOpen)
        return;
    m_bSettingsOpen = TRUE;
    const HRESULT hr = RunSettings();
    if (FAILED(hr))
        MessageBoxA(m_hWnd, LoadText(IDS_SETTINGS_FAILED).c_str(), m_strAppName.c_str(), MB_OK | MB_ICONSTOP);
    m_bSettingsOpen = FALSE;
}

HRESULT CClientMainDlg::RunSettings() {
    // The factor must be copied first: ApplySettings replaces m_pThinClientSettings, and the old
    // value would be lost for the comparison.
    const DWORD dwOldQF = m_pThinClientSettings->m_dwQF;
    HRESULT hr = S_OK;
    try {
        void* pv = nullptr;
        ThrowOnFailure(
            CoCreateInstance(CLSID_ClientDlgServer, nullptr, CLSCTX_INPROC_SERVER, IID_IClientDlgServer, &pv),
            "::CoCreateInstance(CLSID_ClientDlgServer, NULL, CLSCTX_INPROC_SERVER, "
            "IID_IClientDlgServer, (void **)&pISettings)");
        m_pSettings = static_cast<IClientDlgServer*>(pv);
        hr = m_pSettings->ShowModalDlg(m_hWnd);
        // The interface is a member because CloseWithConfirmation may release it and set it to
        // null while the modal dialog runs. The second look at the pointer avoids a double
        // release.
        if (m_pSettings) {
            m_pSettings->Release();
            m_pSettings = nullptr;
        }
        // Checked only after the release above, so a failed dialog leaves no reference behind when
        // this throws.
        ThrowOnFailure(hr, "((IClientDlgServer*)pISettings)->ShowModalDlg(AfxGetMainWnd()->m_hWnd)");
        // Two results count as success. With 1 (S_FALSE) only the listeners are loaded again; with
        // S_OK all settings are read anew, and the browsers are told only if the factor differs
        // from the old one.
        if (hr == 1) {
            m_proxy.LoadListeners(m_pHTTPSettings->m_bEnabled);
        } else if (hr == S_OK) {
            ApplySettings();
            if (m_pThinClientSettings->m_dwQF != dwOldQF)
                BroadcastAcceleration();
        }
    } catch (...) {
        // The exception can be turned into a result only inside its handler. That result goes back
        // to ShowSettings, which shows the message.
        hr = HResultFromCurrentException();
        if (m_pSettings) {
            m_pSettings->Release();
            m_pSettings = nullptr;
        }
        m_status.SetOverallError(E_FAIL);
    }
    return hr;
}

// Each new object replaces one with outdated values, so code must not keep pointers into the
// settings across this call.
void CClientMainDlg::ApplySettings() {
    m_pHTTPSettings = std::make_unique<CHTTPSettings>();
    m_pMAILSettings = std::make_unique<CMAILSettings>();
    // A separate copy, because the old account is still needed for the comparison. Only a changed
    // user or password replaces it and sets m_bDisconnectFirst; other changes leave the flag
    // alone.
    const CRadiusAuthSettings account;
    m_pQFSettings = std::make_unique<CQFSettings>();
    m_pThinClientSettings = std::make_unique<CThinClientSettings>();
    if (m_pHTTPSettings->m_bEnabled && m_bDirectMode)
        m_pDirectSettings = std::make_unique<CDirectSettings>();
    if (account.m_strUserID != m_pRadiusAuthSettings->m_strUserID ||
        account.m_strUserPwd != m_pRadiusAuthSettings->m_strUserPwd) {
        m_pRadiusAuthSettings = std::make_unique<CRadiusAuthSettings>();
        m_manager.m_sUserName.Set(m_pRadiusAuthSettings->m_strUserID.GetString());
        m_manager.m_bDisconnectFirst = TRUE;
    }
    // Comes last, so that the listeners are loaded with the new HTTP setting.
    m_proxy.LoadListeners(m_pHTTPSettings->m_bEnabled);
}

void CClientMainDlg::BroadcastAcceleration() {
    m_broadcast.Broadcast(m_pThinClientSettings->m_dwQF);
}

void CClientMainDlg::ToggleDirectMode() {
    if (!m_pHTTPSettings->m_bEnabled)
        return;
    try {
        if (m_bDirectMode) {
            m_bDirectMode = FALSE;
            // The new value is set in the object and stored by Exchange before the factory
            // changes, so the choice is also there at the next start, when SetUpDirectMode reads
            // it.
            m_pDirectSettings->SetDword(0, &m_pDirectSettings->m_dwDirectModeEnabled,
                                        &m_pDirectSettings->m_bDirectModeEnabledChanged);
            m_pDirectSettings->Exchange(TRUE, FALSE, FALSE);
            m_proxy.SetFactory(0, m_pfnHTTP);
            m_TrayIcon.StopAnimation();
            m_TrayIcon.SetAnimationIcons(IDI_ACTIVE_FIRST, IDI_ACTIVE_LAST);
        } else {
            m_bDirectMode = TRUE;
            m_pDirectSettings->SetDword(1, &m_pDirectSettings->m_dwDirectModeEnabled,
                                        &m_pDirectSettings->m_bDirectModeEnabledChanged);
            m_pDirectSettings->Exchange(TRUE, FALSE, FALSE);
            m_proxy.SetFactory(0, CreateHTTPDirectConnection);
            // Read again once the direct factory is in place, as SetUpDirectMode also does.
            m_pDirectSettings = std::make_unique<CDirectSettings>();
            m_TrayIcon.SetAnimationIcons(IDI_DIRECT_FIRST, IDI_DIRECT_LAST);
            m_TrayIcon.StartAnimation(kDirectModePeriod);
        }
    } catch (...) {
        m_status.SetOverallError(E_FAIL);
    }
}

void CClientMainDlg::ShowHelp() {
    const std::string strAddress = MachineText(kThinClientKey, "HelpURL", 260);
    // A missing value, or one longer than 260 bytes, gives an empty text and the command does
    // nothing.
    if (!strAddress.empty())
        ShellExecuteA(m_hWnd, "open", strAddress.c_str(), nullptr, nullptr, 1);
}

void CClientMainDlg::ShowStatusSheet() {
    // The old sheet is removed first, so there is one at most, and each new one is built with the
    // current name and version.
    CloseStatusSheet();
    m_pStatusSheet = new CStatusSheet(m_strAppName, m_strVersion);
    m_pStatusSheet->show();
}

void CClientMainDlg::CloseStatusSheet() {
    // m_pStatusSheet is not cleared here by hand. It has to become null by itself when the sheet
    // is deleted, because several methods call this one and test it again.
    if (m_pStatusSheet)
        delete m_pStatusSheet.data();
}

void CClientMainDlg::CloseWithConfirmation() {
    if (m_bClosing)
        return;
    // The message box dispatches messages while it waits. The flag stops a second question and
    // keeps the tray menu shut until there is an answer.
    m_bClosing = TRUE;
    const int nAnswer = MessageBoxA(m_hWnd, FormatString(IDS_CONFIRM_CLOSE, {m_strAppName}).c_str(),
                                    LoadText(IDS_CONFIRM_CLOSE_CAPTION).c_str(), MB_YESNO);
    m_bClosing = FALSE;
    if (nAnswer != IDYES)
        return;
    // Not null only when the settings dialog is still open. Clearing it tells RunSettings, once
    // ShowModalDlg returns, that the reference is already gone.
    if (m_pSettings) {
        m_pSettings->Release();
        m_pSettings = nullptr;
    }
    DestroyWindow(m_hWnd);
}

void CClientMainDlg::OnDestroy() {
    // Runs for every way out, whether the user closes the program, the session ends or the
    // destructor destroys the window.
    CloseStatusSheet();
    // The exception is held here so that a failed store cannot skip the steps below, which stop
    // the proxy and end the program.
    try {
        m_pQFSettings->SetDword(m_manager.m_dwMailQF, &m_pQFSettings->m_dwQF, &m_pQFSettings->m_bQFChanged);
        m_pQFSettings->Exchange(TRUE, FALSE, FALSE);
    } catch (...) {
        // What cannot be stored stays as it was.
    }
    m_TrayIcon.RemoveIcon();
    StopProxy();
    SetStatusWindow(nullptr);
    // This ends the event loop that CClientApp::Run waits in; the destructor then waits for the
    // stop queued above.
    PostQuitMessage(0);
}

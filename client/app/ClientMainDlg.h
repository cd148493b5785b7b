#pragma once

// CClientMainDlg: the client program's main window, hidden, found by other
// programs by its caption. It owns the settings records the program uses,
// the tray icon and the status sheet, and drives the local proxy's
// connection manager: it starts and stops the proxy (off the UI thread),
// switches Direct Mode, opens the settings user interface of VxPanel and
// applies what changed, shows help, tells the browsers of a new quality
// factor, and keeps the per-protocol status from the 0x9E0 notices that the
// proxy's connections and VxMoniker post to it.
//
// Messages: 0x800C the tray icon's mouse actions; 0x800D (posted to itself
// at the end of initialisation) starts the proxy; 0x9E0 a status notice;
// WM_QUERYENDSESSION destroys the window (the end of the user's logon);
// WM_DESTROY the shut-down; WM_TIMER 1016 the status tick; WM_COMMAND 3
// settings, 4 stop or start, and the menu's commands 1010 stop, 1011
// start, 1018/1021/1022 Direct Mode, 1023 settings, 1024 help, 1025 about,
// 1027 close.

#include "client/app/AccelerationBroadcast.h"
#include "client/app/ClientStatus.h"
#include "client/app/HiddenWindow.h"
#include "client/app/ProxyControl.h"
#include "client/app/StatusSheet.h"
#include "client/app/TrayIcon.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "runtime/DirectSettings.h"
#include "runtime/HTTPSettings.h"
#include "runtime/MAILSettings.h"
#include "runtime/QFSettings.h"
#include "runtime/RadiusAuthSettings.h"
#include "runtime/ThinClientSettings.h"

#include <platform/windows.h>

#include <QPointer>

#include <memory>
#include <string>

struct IClientDlgServer;

// The window messages and commands of the main window.
inline constexpr UINT WM_TRAY_NOTIFY = 0x800C;
inline constexpr UINT WM_START_PROXY = 0x800D;
inline constexpr UINT_PTR IDT_STATUS = 1016;
inline constexpr UINT IDC_SETTINGS_MESSAGE = 3;
inline constexpr UINT IDC_TOGGLE_PROXY = 4;
inline constexpr UINT ID_STOP_PROXY = 1010;
inline constexpr UINT ID_START_PROXY = 1011;
inline constexpr UINT ID_TOGGLE_DIRECT = 1018;
inline constexpr UINT ID_EXIT_DIRECT = 1021;
inline constexpr UINT ID_ENTER_DIRECT = 1022;
inline constexpr UINT ID_SETTINGS = 1023;
inline constexpr UINT ID_HELP = 1024;
inline constexpr UINT ID_ABOUT = 1025;
inline constexpr UINT ID_CLOSE = 1027;
inline constexpr UINT IDR_TRAY_MENU = 1020;
inline constexpr UINT IDB_MENU_STRIP = 223;

// What a test may change: the proxy's factories and the bound of a message
// to a browser.
struct SClientMainOptions {
    VP_ConnectionFactory pfnHTTP;
    VP_ConnectionFactory pfnPOP3;
    VP_ConnectionFactory pfnSMTP;
    DWORD dwBroadcastTimeout = CAccelerationBroadcast::kDefaultSendTimeout;
};

class CClientMainDlg : public CHiddenWindow {
public:
    // Reads the settings records (each throws int 0 when its key can be
    // neither opened nor created).
    explicit CClientMainDlg(const SClientMainOptions& options);
    // Destroys the window if it still exists (the shut-down runs), then
    // waits for the proxy's last operations.
    ~CClientMainDlg() override;

    // Makes the hidden window and initialises it; FALSE when the window
    // cannot be made.
    BOOL Create();

    // For tests: the parts whose state they look at.
    CClientStatus& Status() { return m_status; }
    CTrayIcon& TrayIcon() { return m_TrayIcon; }
    CProxyControl& Proxy() { return m_proxy; }
    VP_ConnectionManager& Manager() { return m_manager; }
    CAccelerationBroadcast& Broadcaster() { return m_broadcast; }
    CStatusSheet* StatusSheet() const { return m_pStatusSheet; }
    BOOL IsRunning() const { return m_bRunning; }
    BOOL IsDirectMode() const { return m_bDirectMode; }
    const std::string& AppName() const { return m_strAppName; }

private:
    LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(UINT nID);

    void OnInitDialog();
    void AskForClientPort();
    void SetUpDirectMode();
    void ReadApplicationName();
    void ReadVersion();

    void OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void ShowTrayMenu();
    void StartProxy();
    void StopProxy();
    void OnStatus(WPARAM wParam, LPARAM lParam);
    void OnTimer();
    void SetTrayState(int nOldState, int nNewState);
    void ShowSettings();
    HRESULT RunSettings();
    void ApplySettings();
    void BroadcastAcceleration();
    void ToggleDirectMode();
    void ShowHelp();
    void ShowStatusSheet();
    void CloseStatusSheet();
    void CloseWithConfirmation();
    void OnDestroy();

    CTrayIcon m_TrayIcon;
    CClientStatus m_status;
    QPointer<CStatusSheet> m_pStatusSheet;
    std::string m_strVersion = "1.00.00.00";
    std::string m_strAppName;
    BOOL m_bRunning = FALSE;
    BOOL m_bClosing = FALSE;
    BOOL m_bSettingsOpen = FALSE;
    HICON m_hIcon = nullptr;
    HBITMAP m_hMenuBitmap = nullptr;
    BOOL m_bWin95 = FALSE;
    BOOL m_bDirectMode = FALSE;
    std::unique_ptr<CHTTPSettings> m_pHTTPSettings;
    std::unique_ptr<CDirectSettings> m_pDirectSettings;
    std::unique_ptr<CMAILSettings> m_pMAILSettings;
    std::unique_ptr<CQFSettings> m_pQFSettings;
    std::unique_ptr<CThinClientSettings> m_pThinClientSettings;
    std::unique_ptr<CRadiusAuthSettings> m_pRadiusAuthSettings;
    IClientDlgServer* m_pSettings = nullptr;

    // The HTTP connections through the server, outside Direct Mode.
    VP_ConnectionFactory m_pfnHTTP;
    VP_ConnectionManager m_manager;
    CProxyControl m_proxy;
    CAccelerationBroadcast m_broadcast;
};

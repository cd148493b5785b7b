#pragma once

// What the tray shows about the local proxy: the per-protocol status kept
// from the 0x9E0 notices of the proxy's connections and VxMoniker, and,
// each second, the tray state and tooltip made from it. A connection that
// sends no notice for 60 seconds no longer keeps the tray busy. The notice
// handler and the timer both run on the UI thread; the lock keeps their
// members whole all the same.

#include "client/app/TrayStates.h"
#include "runtime/CritSec.h"

#include <platform/windows.h>

#include <string>

// What a timer tick decided.
struct STrayTick {
    int nOldState;
    int nNewState; // the same when nothing changed
    std::string sTooltip;
};

class CClientStatus {
public:
    static constexpr int kProtocols = 3;
    // Ticks an activity notice keeps the tray busy.
    static constexpr int kActivityCountdown = 60;
    // An error that never turns the tray to its error state.
    static constexpr HRESULT kIgnoredError = static_cast<HRESULT>(0x86000015);

    // Loads the protocols' labels (strings 15 to 17).
    CClientStatus();

    // The "%s" texts name the application and its version.
    void SetApplication(const std::string& sName, const std::string& sVersion);

    // A status notice: wParam the kind (high word) and protocol (low word),
    // lParam an HRESULT for an error. Unknown kinds and protocols change
    // nothing.
    void OnStatus(WPARAM wParam, LPARAM lParam);
    // One second passed: the new state and the tooltip. In Direct Mode the
    // tooltip is "Direct Mode" and the state stays.
    STrayTick OnTimer(BOOL bDirectMode);

    // The state the proxy's stop shows: stopped with an error when an error
    // was seen, else idle. The tray state becomes it.
    int StopState();
    // A settings or Direct Mode step failed.
    void SetOverallError(HRESULT hr);

    int GetTrayState();
    HRESULT GetOverallError();
    std::string GetStatusText(int nIndex);

private:
    std::string Tooltip(int nState) const;

    CCritSec m_cs;
    std::string m_strStatus[kProtocols];
    std::string m_strLabel[kProtocols];
    HRESULT m_hrStatus[kProtocols] = {};
    HRESULT m_hrOverall = S_OK;
    int m_nActivityCountdown = 0;
    int m_nTrayState = TRAY_IDLE;
    int m_nActiveCount = 0;
    std::string m_strAppName;
    std::string m_strVersion;
};

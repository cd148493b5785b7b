/*
 * Turns status notices into per-protocol texts and errors, and on each timer tick condenses them
 * into one tray state and tooltip. OnStatus only records: it counts running connections, restarts
 * the countdown and stores what ErrorStatus makes of an error. OnTimer then judges that record,
 * with running connections outranking errors. The public methods hold m_cs while they touch the
 * shared members; Tooltip takes no lock and relies on its caller holding it.
 */
#include "client/app/ClientStatus.h"

#include "client/app/ResourceText.h"
#include "client/proxy/StatusNotice.h"
#include "runtime/ScopedLock.h"

#include <algorithm>
#include <optional>

namespace {

constexpr UINT IDS_TOOLTIP_RUNNING = 7;
constexpr UINT IDS_TOOLTIP_NOT_CONNECTED = 8;
constexpr UINT IDS_TOOLTIP_SEARCHING = 9;
constexpr UINT IDS_NO_CONNECTION = 10;
constexpr UINT IDS_NO_DIALUP = 11;
constexpr UINT IDS_NOT_CONNECTED = 12;
constexpr UINT IDS_CANNOT_AUTHENTICATE = 13;
constexpr UINT IDS_LABEL_FIRST = 15;

constexpr char kDirectModeTooltip[] = "Direct Mode";

// The status text and HRESULT an error notice gives a protocol; nothing for
// an error that changes neither.
struct SErrorStatus {
    std::string sText;
    HRESULT hr;
};

// The codes accepted here all have the top bit set, so OnTimer's test for hr < 0 sees a stored one
// as an error. Other codes, such as 0x86000015, give nothing, and the protocol keeps its earlier
// text and HRESULT.
std::optional<SErrorStatus> ErrorStatus(DWORD dwError, const std::string& label, const std::string& name) {
    switch (dwError) {
    case 0x83E80007: // no connection over any interface
        return SErrorStatus{FormatString(IDS_NO_CONNECTION, {label}), static_cast<HRESULT>(dwError)};
    case 0x83E80008: // no dial-up connection
        return SErrorStatus{FormatString(IDS_NO_DIALUP, {label}), static_cast<HRESULT>(dwError)};
    case 0x83E82742: // network down
    case 0x83E82743: // network unreachable
    case 0x83E8274C: // timed out
    case 0x83E8274D: // refused
    case 0x83E82750: // host down
    case 0x83E82751: // host unreachable
    case 0x83E82AF9: // host not found
        return SErrorStatus{FormatString(IDS_NOT_CONNECTED, {label, name}), static_cast<HRESULT>(dwError)};
    }
    if (dwError >= 0x86010002 && dwError <= 0x86010009) // the login refusals
        return SErrorStatus{FormatString(IDS_CANNOT_AUTHENTICATE, {label, name}),
                            static_cast<HRESULT>(dwError)};
    return std::nullopt;
}

} // namespace

CClientStatus::CClientStatus() {
    for (int i = 0; i < kProtocols; ++i)
        m_strLabel[i] = LoadText(IDS_LABEL_FIRST + static_cast<UINT>(i));
}

void CClientStatus::SetApplication(const std::string& sName, const std::string& sVersion) {
    CScopedLock lock(m_cs);
    m_strAppName = sName;
    m_strVersion = sVersion;
}

void CClientStatus::OnStatus(WPARAM wParam, LPARAM lParam) {
    const int nKind = StatusKind(wParam);
    const int nIndex = StatusServerIndex(wParam);
    if (nIndex >= kProtocols || nKind > VP_STATUS_ACTIVITY)
        return;
    CScopedLock lock(m_cs);
    switch (nKind) {
    case VP_STATUS_ENDED:
        // OnTimer may already have zeroed the count after a silence, so an end notice can come
        // late. Without the floor the count would fall to -1, and the next start would raise it
        // only to 0, leaving the tray idle.
        m_nActiveCount = std::max(m_nActiveCount - 1, 0);
        break;
    case VP_STATUS_STARTED:
        ++m_nActiveCount;
        // A start wipes this protocol's old error; those of the other protocols stay.
        m_strStatus[nIndex].clear();
        m_hrStatus[nIndex] = S_OK;
        m_nActivityCountdown = kActivityCountdown;
        break;
    case VP_STATUS_ACTIVITY:
        m_nActivityCountdown = kActivityCountdown;
        break;
    case VP_STATUS_ERROR:
        if (auto status = ErrorStatus(static_cast<DWORD>(lParam), m_strLabel[nIndex], m_strAppName)) {
            m_strStatus[nIndex] = std::move(status->sText);
            m_hrStatus[nIndex] = status->hr;
        }
        break;
    }
}

STrayTick CClientStatus::OnTimer(BOOL bDirectMode) {
    CScopedLock lock(m_cs);
    if (m_nActivityCountdown > 0)
        --m_nActivityCountdown;
    if (bDirectMode)
        return STrayTick{m_nTrayState, m_nTrayState, kDirectModeTooltip};

    int nState = TRAY_IDLE;
    if (m_nActiveCount > 0) {
        nState = TRAY_ACTIVE;
        // A notice sets the countdown to 60. If no other follows, the 60th tick brings it to 0,
        // still reports TRAY_ACTIVE and clears the count; the 61st shows idle or an error.
        if (m_nActivityCountdown == 0)
            m_nActiveCount = 0;
    } else {
        // The failing protocol with the lowest index decides m_hrOverall. A tick that finds no
        // error leaves the old value, which StopState reads.
        for (const HRESULT hr : m_hrStatus) {
            if (hr < 0 && hr != kIgnoredError) {
                nState = TRAY_ERROR;
                m_hrOverall = hr;
                break;
            }
        }
    }
    // Built before m_nTrayState changes, so the tick carries both the old and the new state.
    const STrayTick tick{m_nTrayState, nState, Tooltip(nState)};
    m_nTrayState = nState;
    return tick;
}

int CClientStatus::StopState() {
    CScopedLock lock(m_cs);
    m_nTrayState = FAILED(m_hrOverall) ? TRAY_STOPPED_ERROR : TRAY_IDLE;
    return m_nTrayState;
}

void CClientStatus::SetOverallError(HRESULT hr) {
    CScopedLock lock(m_cs);
    m_hrOverall = hr;
}

int CClientStatus::GetTrayState() {
    CScopedLock lock(m_cs);
    return m_nTrayState;
}

HRESULT CClientStatus::GetOverallError() {
    CScopedLock lock(m_cs);
    return m_hrOverall;
}

std::string CClientStatus::GetStatusText(int nIndex) {
    CScopedLock lock(m_cs);
    return nIndex >= 0 && nIndex < kProtocols ? m_strStatus[nIndex] : std::string();
}

std::string CClientStatus::Tooltip(int nState) const {
    switch (nState) {
    case TRAY_STOPPED_ERROR:
    case TRAY_ERROR:
        // The first text by protocol index wins, and the general one serves when all are empty.
        for (const std::string& text : m_strStatus)
            if (!text.empty())
                return text;
        return FormatString(IDS_TOOLTIP_NOT_CONNECTED, {m_strAppName});
    case TRAY_SEARCHING:
        return FormatString(IDS_TOOLTIP_SEARCHING, {m_strAppName});
    default:
        return FormatString(IDS_TOOLTIP_RUNNING, {m_strAppName, m_strVersion});
    }
}

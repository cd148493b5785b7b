/*
 * Creates a Win32 event, keeps its handle in m_hHandle of the base class, and turns failed Set and
 * Reset calls into HRESULTs.
 */
#include "runtime/WinEvent.h"

CWinEvent::CWinEvent(BOOL bManualReset, BOOL bInitialState, LPCSTR lpName,
                     LPSECURITY_ATTRIBUTES lpEventAttributes) {
    m_hHandle = CreateEventA(lpEventAttributes, bManualReset, bInitialState, lpName);
    if (m_hHandle == NULL) {
        m_dwLastError = ::GetLastError();
        // ~CWinEvent does not run after this throw, and there is no handle to close.
        throw static_cast<unsigned long>(m_dwLastError);
    }
    m_dwLastError = lpName ? ::GetLastError() : 0;
}

CWinEvent::~CWinEvent() = default;

HRESULT CWinEvent::Set() {
    return SetEvent(m_hHandle) ? S_OK : HRESULT_FROM_WIN32(::GetLastError());
}

HRESULT CWinEvent::Reset() {
    return ResetEvent(m_hHandle) ? S_OK : HRESULT_FROM_WIN32(::GetLastError());
}

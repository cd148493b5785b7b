/*
 * Keeps one process's service account credentials and takes turns over them with other processes.
 * A login runs AuthStart, which waits for the turn and refreshes the credentials, then ShowDialog,
 * which prompts if needed and stores the result, then the getters, and at last AuthEnd, which
 * passes the turn on. m_lock is released around the wait and the prompt; ReloadAfterTurn and Store
 * rely on their caller holding it. With Enabled 0, AuthStart, AuthEnd and ShowDialog leave
 * everything as it is.
 */
#include "panel/auth/AuthSession.h"

#include "panel/auth/AuthDialog.h"
#include "runtime/ScopedLock.h"
#include "runtime/ScramblePassword.h"
#include "runtime/SessionPassword.h"
#include "runtime/WinErrorException.h"

#include <platform/kernel.h>
#include <platform/trace.h>

namespace {

constexpr char kTraceSource[] = "AuthUI";

} // namespace

CAuthSession& CAuthSession::Instance() {
    // Reachable for the whole life of the process, never destroyed.
    static CAuthSession* const s_pSession = new CAuthSession;
    return *s_pSession;
}

CAuthSession::CAuthSession() {
    if (!m_settings.m_dwEnabled)
        return;
    m_strUser = m_settings.m_strUserID;
    if (m_settings.m_dwSavePasswd)
        m_strPassword = m_settings.m_strUserPwd;
}

CAuthSession::~CAuthSession() {
    if (m_hTurnEvent)
        CloseHandle(m_hTurnEvent);
}

void CAuthSession::AuthStart() {
    if (!IsEnabled())
        return;
    m_lAuthenticating = 1;
    // Called without the lock, because TakeTurn takes it itself and may wait. Only the creator of
    // the event gets 1, so a first-turn prompt is due in that process alone.
    const LONG lFirstTurn = TakeTurn();
    CScopedLock lock(m_lock);
    m_bNeedsPrompt = lFirstTurn;
}

void CAuthSession::AuthEnd() {
    if (!IsEnabled())
        return;
    {
        CScopedLock lock(m_lock);
        // Clearing the flag and signalling under one lock means that a waiter in this process can
        // set the flag only after it was cleared.
        if (m_hTurnEvent && m_bHoldsTurn) {
            m_bHoldsTurn = FALSE;
            SetEvent(m_hTurnEvent);
        }
    }
    m_lAuthenticating = 0;
}

LONG CAuthSession::TakeTurn() {
    HANDLE hEvent = nullptr;
    DWORD dwTurnWait = 0;
    {
        CScopedLock lock(m_lock);
        if (!m_hTurnEvent) {
            // The check below tells a created event from an opened one by the last error, so a
            // leftover ERROR_ALREADY_EXISTS must go first.
            SetLastError(0);
            HANDLE hCreated = CreateEventA(nullptr, FALSE, FALSE, AUTH_TURN_EVENT_NAME);
            if (!hCreated)
                return 0; // the first login goes ahead with the stored credentials
            m_hTurnEvent = hCreated;
            if (GetLastError() != ERROR_ALREADY_EXISTS) {
                m_bHoldsTurn = TRUE;
                return 1;
            }
        }
        // The handle stays until the session goes, so it is used unlocked.
        hEvent = m_hTurnEvent;
        dwTurnWait = m_settings.m_dwTurnWait;
    }
    // Unlocked, so that AuthEnd on another thread can take m_lock and signal; under the lock, a
    // turn held in this process could not be passed on.
    const DWORD dwWait = WaitForSingleObject(hEvent, dwTurnWait);
    CScopedLock lock(m_lock);
    if (dwWait == WAIT_OBJECT_0)
        m_bHoldsTurn = TRUE;
    else if (dwWait == WAIT_TIMEOUT)
        VxTraceError(kTraceSource, "no turn after %u ms; going on with the stored credentials", dwTurnWait);
    ReloadAfterTurn();
    return 0;
}

void CAuthSession::ReloadAfterTurn() {
    m_settings.Exchange(FALSE, FALSE, FALSE);
    m_strUser = m_settings.m_strUserID;
    CString strCopy;
    if (!m_settings.m_dwSavePasswd && LoadSessionPassword(m_strUser, strCopy))
        m_strPassword = strCopy;
    else
        m_strPassword = m_settings.m_strUserPwd;
}

HRESULT CAuthSession::ShowDialog(HRESULT hReason) {
    try {
        CAuthDialog dialog;
        bool bDialog = false;
        {
            CScopedLock lock(m_lock);
            if (!m_settings.m_dwEnabled)
                return S_OK;
            bDialog = hReason < 0 || (m_bNeedsPrompt && !m_settings.m_dwSavePasswd);
            if (bDialog) {
                m_strUser = m_settings.m_strUserID;
                if (!m_strUser.IsEmpty() && m_settings.m_dwSavePasswd) {
                    m_strPassword = m_settings.m_strUserPwd;
                    // The stored password is scrambled and the dialog takes plain text: the same
                    // call with the same key turns it back, and scrambles the user's entry further
                    // down.
                    dialog.m_strPassword = ScramblePassword(m_settings.m_strUserPwd, GetScrambleKey());
                }
                dialog.m_strUser = m_strUser;
                dialog.m_dwSave = m_settings.m_dwSavePasswd ? 1 : 0;
            }
        }
        HRESULT hr = S_OK;
        if (bDialog) {
            // The prompt may last minutes: nothing is locked meanwhile.
            const INT_PTR result = dialog.DoModal(nullptr);
            // Read before the lock is taken, as later calls can change the last error.
            const DWORD dwError = GetLastError();
            CScopedLock lock(m_lock);
            if (result == IDOK) {
                m_strUser = dialog.m_strUser;
                m_strPassword = ScramblePassword(dialog.m_strPassword, GetScrambleKey());
                m_settings.SetDword(dialog.m_dwSave, &m_settings.m_dwSavePasswd,
                                    &m_settings.m_bSavePasswdChanged);
            }
            m_bNeedsPrompt = FALSE;
            // IDOK (1) and IDCANCEL (2) go out as they are, as non-negative results; -1 becomes a
            // failure, for example last error 5 gives 0x80070005.
            hr = result != -1 ? static_cast<HRESULT>(result) : dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
        }
        CScopedLock lock(m_lock);
        // Runs without a prompt and after a cancelled one too, writing back the values now held.
        Store();
        return hr;
    } catch (...) {
        return HResultFromCurrentException();
    }
}

void CAuthSession::Store() {
    m_settings.SetString(m_strUser, &m_settings.m_strUserID, &m_settings.m_bUserIDChanged);
    if (m_settings.m_dwSavePasswd) {
        m_settings.SetString(m_strPassword, &m_settings.m_strUserPwd, &m_settings.m_bUserPwdChanged);
        RemoveSessionPassword();
    } else {
        // Never in the registry: a switch from 1 to 0 also removes the one stored.
        m_settings.SetString("", &m_settings.m_strUserPwd, &m_settings.m_bUserPwdChanged);
        const HRESULT hr = SaveSessionPassword(m_strUser, m_strPassword);
        if (FAILED(hr))
            VxTraceError(kTraceSource, "the password cannot be kept for the session (0x%08X)",
                         static_cast<unsigned>(hr));
    }
    m_settings.Exchange(TRUE, FALSE, FALSE);
}

CString CAuthSession::GetUserName() const {
    CScopedLock lock(m_lock);
    return m_strUser;
}

CString CAuthSession::GetPassword() const {
    CScopedLock lock(m_lock);
    return m_strPassword;
}

void CAuthSession::GetUserCredential(long bRetry) {
    if (bRetry)
        return;
    // Unlike ReloadAfterTurn, this leaves the session copy out: with SavePasswd 0 the password is
    // empty until a prompt or a later turn supplies one.
    CScopedLock lock(m_lock);
    m_settings.Exchange(FALSE, FALSE, FALSE);
    m_strUser = m_settings.m_strUserID;
    m_strPassword = m_settings.m_dwSavePasswd ? m_settings.m_strUserPwd : CString();
}

long CAuthSession::IsEnabled() const {
    CScopedLock lock(m_lock);
    return static_cast<long>(m_settings.m_dwEnabled);
}

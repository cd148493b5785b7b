/*
 * Carries one local client over a channel of the accelerator link that its protocol shares with
 * other connections. Main works in a fixed order: Login obtains m_pServerEndPoint, StartRelay
 * readies the client's socket and the wait list, Relay moves blocks until the channel ends, and
 * CleanUp gives everything back. Logins, s_LoggedIn and the release of channels are guarded by the
 * login lock, while relaying runs without it. A failed login skips the relay and answers the
 * client instead.
 */
#include "client/proxy/VP_MailConnection.h"

#include "client/proxy/ClientSocketClose.h"
#include "client/proxy/LoginLock.h"
#include "client/proxy/MailErrorReply.h"
#include "client/proxy/ProxyLog.h"
#include "client/proxy/ServerConnections.h"
#include "client/proxy/StatusNotice.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "panel/VxPanelLib.h"
#include "runtime/WinErrorException.h"

#include <platform/com.h>
#include <platform/ui.h>

#include <algorithm>

namespace {

// How long a client that has its last answer is read out before its socket
// closes (ClientSocketClose.h).
constexpr DWORD kLingerWait = 10000;
// The pause between the client's end and the channel's release.
constexpr DWORD kReleasePause = 100;

// The lowest signalled index is reported first, so waiting data is handled ahead of the channel's
// close. kSlotCount is 5, the size of m_WaitList, and must stay equal to it.
enum : DWORD { kClientSlot, kDataSlot, kCloseSlot, kStatusSlot, kStopSlot, kSlotCount };

// The credentials of the last login that succeeded, per protocol: a link that
// is up was logged in with them. Read and written under the login lock only.
struct SLoggedIn {
    BOOL bValid = FALSE;
    BOOL bAuthenticate = FALSE;
    CString sUser;
    CString sPassword;
};
SLoggedIn s_LoggedIn[VP_ConnectionManager::kServerCount];

// A wait of 0 ms asks for the event's state and returns at once.
BOOL IsSet(const CWinEvent& event) {
    return WaitForSingleObject(event.GetHandle(), 0) == WAIT_OBJECT_0;
}

} // namespace

VP_MailConnection::VP_MailConnection(VP_ConnectionManager* pMgr, int iServerIndex)
    : VP_Connection(pMgr), m_ServerConnection(ProxyServerConnection(iServerIndex)),
      m_iServerIndex(iServerIndex) {}

VP_MailConnection::~VP_MailConnection() {
    if (m_hClientEvent)
        CloseHandle(m_hClientEvent);
}

BOOL VP_MailConnection::IsLoginRefusal(HRESULT hr) {
    return hr == (VP_E_LOGIN | LS_BAD_USER) || hr == (VP_E_LOGIN | LS_REFUSED);
}

HRESULT VP_MailConnection::PostStatus(int nKind, LPARAM lParam) {
    return PostStatusNotice(nKind, m_iServerIndex, lParam) ? S_OK : S_FALSE;
}

void VP_MailConnection::OnServerEndPointClosed() {}

DWORD VP_MailConnection::HalfCloseWait() {
    return m_pMgr->m_dwHalfCloseWait;
}

HRESULT VP_MailConnection::Main() {
    // Login creates a COM object on this thread, so COM is started first; the CoUninitialize at
    // the end of Main balances it.
    CoInitialize(nullptr);
    // A prompt on this thread gives way to a stop.
    SetThreadPromptCancelEvent(m_evStop.GetHandle());
    // Remembers that the start notice went out: a connection whose login failed posts an error
    // notice but no end notice.
    BOOL bStarted = FALSE;
    HRESULT hr = Login();
    if (SUCCEEDED(hr)) {
        PostStatus(VP_STATUS_STARTED, 0);
        bStarted = TRUE;
        try {
            StartRelay();
        } catch (...) {
            hr = HResultFromCurrentException();
        }
        if (SUCCEEDED(hr))
            hr = Relay();
    } else {
        m_bServerClosed = TRUE;
        ReplyError(hr);
        // Only credentials the server refused make the next login start on
        // a new link; a cancelled prompt or a stop leaves the link to the
        // other transfers on it.
        if (IsLoginRefusal(hr))
            m_pMgr->m_bDisconnectFirst = TRUE;
    }
    // Runs after a failed login as well. Its own failure is returned only when nothing failed
    // earlier, so the first cause is kept.
    const HRESULT hrCleanUp = CleanUp();
    if (SUCCEEDED(hr))
        hr = hrCleanUp;

    m_evStop.Set();
    // The thread's prompt setting holds the handle of this object's stop event, so it is withdrawn
    // before the manager is told to remove the connection.
    SetThreadPromptCancelEvent(nullptr);
    if (bStarted)
        PostStatus(VP_STATUS_ENDED, 0);
    m_pMgr->RemoveConnection(this);
    CoUninitialize();
    return hr;
}

HRESULT VP_MailConnection::Login() {
    IAuthUI* pAuth = nullptr;
    HRESULT hr = S_OK;
    {
        // The inner block bounds the lock: each return inside frees it, and on the full path it is
        // free before AuthEnd and Release, so other workers do not wait for those.
        CLoginLockHold lock(m_evStop.GetHandle(), m_pMgr->m_dwLoginLockTimeout);
        if (FAILED(lock.Result()))
            return lock.Result();
        // Tried under the lock, because it reads s_LoggedIn and uses the link that another
        // worker's login might be replacing.
        if (ConnectLoggedIn())
            return VP_S_LOGGEDIN;
        try {
            IUnknown* pUnknown = nullptr;
            ThrowOnFailure(CoCreateInstance(CLSID_AuthUI, nullptr, CLSCTX_ALL, IID_IUnknown,
                                            reinterpret_cast<void**>(&pUnknown)),
                           "spAuthDlg.CreateInstance(__uuidof(AuthUI))");
            hr = OleRun(pUnknown);
            if (SUCCEEDED(hr))
                hr = pUnknown->QueryInterface(IID_IAuthUI, reinterpret_cast<void**>(&pAuth));
            // pAuth holds a reference of its own once QueryInterface succeeds, so this first one
            // is released whatever hr says, before a failure is thrown.
            pUnknown->Release();
            ThrowOnFailure(hr, "spAuthDlg.CreateInstance(__uuidof(AuthUI))");
        } catch (...) {
            return HResultFromCurrentException();
        }
        pAuth->AuthStart();
        hr = PromptAndConnect(pAuth);
    }
    pAuth->AuthEnd();
    pAuth->Release();
    return hr;
}

BOOL VP_MailConnection::ConnectLoggedIn() {
    const SLoggedIn& loggedIn = s_LoggedIn[m_iServerIndex];
    // The short way needs a recorded login, an unchanged authentication setting, no pending order
    // to disconnect first, and a link that is up. If one is missing, Login goes on to the
    // credential object.
    if (!loggedIn.bValid || loggedIn.bAuthenticate != m_pMgr->m_bAuthenticate || m_pMgr->m_bDisconnectFirst ||
        !m_ServerConnection.IsConnected())
        return FALSE;
    const CSocketAddress server = m_pMgr->GetServerAddress(static_cast<BYTE>(m_iServerIndex));
    CSocketAddress local = m_pMgr->GetLocalAddress(static_cast<BYTE>(m_iServerIndex));
    // Should the link end meanwhile, a new one logs in with what the last
    // login used.
    return m_ServerConnection.Connect(server, &local, loggedIn.bAuthenticate, loggedIn.sUser,
                                      loggedIn.sPassword, FALSE, m_evStop.GetHandle(),
                                      &m_pServerEndPoint) == VP_S_LOGGEDIN;
}

// Prompts and logs in until the server accepts, the user cancels, a stop comes or a failure other
// than a refusal occurs. The caller must hold the login lock, since s_LoggedIn is written here.
HRESULT VP_MailConnection::PromptAndConnect(IAuthUI* pAuth) {
    SLoggedIn& loggedIn = s_LoggedIn[m_iServerIndex];
    const BYTE iIndex = static_cast<BYTE>(m_iServerIndex);
    HRESULT hr = S_OK;
    try {
        for (;;) {
            if (IsSet(m_evStop))
                return VP_E_LOGIN_CANCELLED;
            // The dialog is given the result of the last attempt: S_OK on the first turn, the
            // refusal afterwards. On the first turn any answer but IDCANCEL goes on to the login,
            // even if it is not IDOK.
            const HRESULT hrDialog = pAuth->ShowDialog(hr);
            // A stop can also end the prompt, so the event tells the two apart:
            // VP_E_LOGIN_CANCELLED for a stop, E_FAIL for the user's own cancel.
            if (hrDialog == IDCANCEL)
                return IsSet(m_evStop) ? VP_E_LOGIN_CANCELLED : E_FAIL;
            // After a refusal only new credentials are worth a login: a
            // prompt that could not be shown (or none at all) ends it.
            if (FAILED(hr) && hrDialog != IDOK)
                return hr;
            if (!m_pMgr->IsResolved(iIndex))
                ThrowOnFailure(m_pMgr->Resolve(iIndex), "m_pMgr->Resolve(m_iServerIndex)");
            const CSocketAddress server = m_pMgr->GetServerAddress(iIndex);
            CSocketAddress local = m_pMgr->GetLocalAddress(iIndex);
            const CString sUser = pAuth->GetUserName();
            const CString sPassword = pAuth->GetPassword();
            // Read once, so that the login and the record in s_LoggedIn agree even if the setting
            // changes meanwhile.
            const BOOL bAuthenticate = m_pMgr->m_bAuthenticate;
            m_ServerConnection.SetLoginTimeout(m_pMgr->m_dwLoginTimeout);
            hr = m_ServerConnection.Connect(server, &local, bAuthenticate, sUser, sPassword,
                                            m_pMgr->m_bDisconnectFirst, m_evStop.GetHandle(),
                                            &m_pServerEndPoint);
            if (hr == VP_S_LOGGEDIN) {
                // The new login has met the order to start on a fresh link; left set, it would
                // keep ConnectLoggedIn from ever using this one.
                m_pMgr->m_bDisconnectFirst = FALSE;
                loggedIn = {TRUE, bAuthenticate, sUser, sPassword};
                return hr;
            }
            // After a failed attempt the record no longer vouches for the link, so later
            // connections go through the prompt until a login succeeds.
            loggedIn.bValid = FALSE;
            // A stop, a server that does not answer, or one that is not
            // configured ends the attempt: prompting again cannot mend them.
            if (!IsLoginRefusal(hr))
                return hr;
        }
    } catch (...) {
        return HResultFromCurrentException();
    }
}

void VP_MailConnection::StartRelay() {
    const int nSendBuffer = m_pMgr->m_nClientSndBuf;
    const int nReceiveBuffer = m_pMgr->m_nClientRcvBuf;
    const BOOL bNoDelay = TRUE;
    m_pClientSocket->SetSockOpt(SO_SNDBUF, &nSendBuffer, sizeof nSendBuffer);
    m_pClientSocket->SetSockOpt(SO_RCVBUF, &nReceiveBuffer, sizeof nReceiveBuffer);
    // Without Nagle's delay, short protocol lines reach the client without waiting for earlier
    // data to be acknowledged.
    m_pClientSocket->SetSockOpt(TCP_NODELAY, &bNoDelay, sizeof bNoDelay, IPPROTO_TCP);
    ThrowOnFailure(m_pClientSocket->SetNonBlocking(TRUE), "m_pClientSocket->SetNonBlocking(1)");
    m_RelayBuffer.Allocate(static_cast<size_t>(std::max(nReceiveBuffer, m_pMgr->m_nServerRcvBuf.load())));
    ThrowOnFailure(Prepare(), "Prepare()");
    ThrowOnFailure(m_pClientSocket->SetCoalescing(TRUE), "m_pClientSocket->SetCoalescing(1)");
    // Selected only after Prepare. Bytes the client sent in the meantime are not missed: Winsock
    // signals FD_READ for data already waiting when the events are selected.
    ThrowOnFailure(m_pClientSocket->EventSelect(FD_READ | FD_CLOSE), "m_pClientSocket->EventSelect");
    ThrowOnFailure(m_pClientSocket->GetEventHandle(&m_hClientEvent), "m_pClientSocket->GetEventHandle");
    m_WaitList[kClientSlot] = m_hClientEvent;
    // The channel's events can be taken only because Login succeeded and set m_pServerEndPoint;
    // Main does not call this method otherwise.
    m_WaitList[kDataSlot] = m_pServerEndPoint->GetDataEvent();
    m_WaitList[kCloseSlot] = m_pServerEndPoint->GetCloseEvent();
    m_WaitList[kStatusSlot] = m_pServerEndPoint->GetStatusEvent();
    m_WaitList[kStopSlot] = m_evStop.GetHandle();
}

HRESULT VP_MailConnection::Relay() {
    try {
        while (!m_bServerClosed) {
            // A client that has half-closed waits for the server's answer,
            // but not for ever.
            const DWORD dwTimeout = m_bClientClosed ? HalfCloseWait() : INFINITE;
            switch (WaitForMultipleObjects(kSlotCount, m_WaitList, FALSE, dwTimeout)) {
            case WAIT_OBJECT_0 + kClientSlot:
                OnClientEvent();
                break;
            case WAIT_OBJECT_0 + kDataSlot:
                ReadChannel();
                break;
            case WAIT_OBJECT_0 + kCloseSlot:
            case WAIT_OBJECT_0 + kStatusSlot:
                // The channel may still hold data when its end is signalled, so it is emptied
                // before the relay is marked as finished.
                ReadChannel();
                m_bServerFailed = FAILED(m_pServerEndPoint->GetCloseResult());
                OnServerEndPointClosed();
                m_bServerClosed = TRUE;
                break;
            default:
                // Covers the stop event, a run-out half-close wait and a failed wait. The client
                // counts as closed too, which CleanUp passes on to CloseClientSocket; the relay's
                // result stays S_OK.
                m_bClientClosed = TRUE;
                m_bServerClosed = TRUE;
                break;
            }
        }
    } catch (...) {
        return HResultFromCurrentException();
    }
    return S_OK;
}

// Empties the channel in pieces of at most the buffer's size: 20000 waiting bytes and a buffer of
// 8192 can make reads of 8192, 8192 and 3616. A failed or empty read just returns, since the
// channel's end is learnt from its close and status events.
void VP_MailConnection::ReadChannel() {
    for (;;) {
        ULONG cbRead = 0;
        if (FAILED(m_pServerEndPoint->Read(m_RelayBuffer.data(), static_cast<ULONG>(m_RelayBuffer.size()),
                                           &cbRead)) ||
            cbRead == 0)
            return;
        ThrowOnFailure(ProcessServerDataBlock(m_RelayBuffer.data(), cbRead),
                       "ProcessServerDataBlock(recvbuf, recvlen)");
    }
}

HRESULT VP_MailConnection::ReplyError(HRESULT hr) {
    const CString sReply = MailErrorReply(hr, m_iServerIndex);
    HRESULT hrReply = S_OK;
    if (m_pClientSocket && !sReply.IsEmpty()) {
        ULONG cbWritten = 0;
        hrReply =
            m_pClientSocket->Write(sReply.GetString(), static_cast<ULONG>(sReply.GetLength()), &cbWritten);
        if (SUCCEEDED(hrReply))
            hrReply = m_pClientSocket->Commit();
    }
    // The notice carries the error that ended the login, not the outcome of writing the reply.
    PostStatus(VP_STATUS_ERROR, hr);
    return hrReply;
}

HRESULT VP_MailConnection::CleanUp() {
    if (m_hClientEvent) {
        CloseHandle(m_hClientEvent);
        // Cleared so that the destructor does not close the same handle a second time.
        m_hClientEvent = nullptr;
    }
    const HRESULT hr = ReleaseObjects();
    // After a link failure the client may have only part of its data. A reset shows it a broken
    // connection, where an orderly close would look like a complete transfer.
    if (m_bServerFailed)
        ResetClientSocket(m_pClientSocket);
    else
        CloseClientSocket(m_pClientSocket, m_bClientClosed, m_evStop.GetHandle(), kLingerWait);
    Sleep(kReleasePause);
    if (m_pServerEndPoint) {
        // Unlike Login, this passes no stop event: the connection may be ending because of a stop,
        // and its channel still has to be released.
        CLoginLockHold lock(nullptr, m_pMgr->m_dwLoginLockTimeout);
        if (FAILED(lock.Result())) {
            // Released without the lock, it could take a link down under
            // another worker's login; the channel goes with its link.
            ProxyLog("channel left open: the login lock was not free (0x%08X)",
                     static_cast<unsigned>(lock.Result()));
            // m_pServerEndPoint stays set, and this failure takes the place of the result of
            // ReleaseObjects.
            return lock.Result();
        }
        m_ServerConnection.ReleaseEndPoint(m_pServerEndPoint);
        m_pServerEndPoint = nullptr;
    }
    return hr;
}

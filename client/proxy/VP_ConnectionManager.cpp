/*
 * Turns the mail mappings in the registry and the HTTP settings into listening sockets, accepts
 * callers on them and gives each caller a connection with its own worker. LoadListeners changes
 * the table under m_cs and sets the reload event; the manager thread in Run then closes its event
 * handles, drops the marked listeners and opens the rest. A connection stays in m_Connections
 * until RemoveConnection or Stop gives it up. Stop ends the manager thread first, then the
 * workers, then the listeners, and last the server links. m_cs guards both tables and must allow
 * the thread that holds it to take it again.
 */
#include "client/proxy/VP_ConnectionManager.h"

#include "client/proxy/LoginBounds.h"
#include "client/proxy/ProxyLog.h"
#include "client/proxy/ServerConnections.h"
#include "client/proxy/StatusNotice.h"
#include "client/proxy/VP_Connection.h"
#include "comm/CommErrors.h"
#include "comm/ServerConnection.h"
#include "comm/VPSocketFactory.h"
#include "runtime/HTTPSettings.h"
#include "runtime/MAILSettings.h"
#include "runtime/ScopedLock.h"
#include "runtime/WinErrorException.h"

#include <platform/ole_exception.h>
#include <platform/registry.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kPOP3MappingKey[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3";
constexpr char kSMTPMappingKey[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\SMTP";

// What a notice about a listener carries.
constexpr HRESULT kBadMapping = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr HRESULT kTooManyListeners = HRESULT_FROM_WSA(WSAEMFILE);

const char* ProtocolName(int nType) {
    switch (nType) {
    case LT_HTTP:
        return "HTTP";
    case LT_POP3:
        return "POP3";
    case LT_SMTP:
        return "SMTP";
    default:
        return "unknown";
    }
}

// A listener of nType could not be had: a log line and an error notice.
__attribute__((format(printf, 3, 4))) void ReportListener(int nType, HRESULT hr, const char* pszFormat, ...) {
    // A longer message is cut at 599 characters; vsnprintf still ends it with a null.
    char szText[600];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    ProxyLog("%s listener: %s (0x%08X)", ProtocolName(nType), szText, static_cast<unsigned>(hr));
    // Listener types count from 1 and notice indexes from 0, so LT_SMTP, the third type, is posted
    // as index 2.
    PostStatusNotice(VP_STATUS_ERROR, nType - 1, hr);
}

} // namespace

VP_ConnectionManager::VP_ConnectionManager(VP_ConnectionFactory pfnHTTP, VP_ConnectionFactory pfnPOP3,
                                           VP_ConnectionFactory pfnSMTP)
    : m_dwLoginTimeout(VP_DEFAULT_LOGIN_TIMEOUT), m_dwLoginLockTimeout(VP_DEFAULT_LOGIN_LOCK_TIMEOUT),
      m_Records{std::make_unique<VP_ServerRecord>(pfnHTTP), std::make_unique<VP_ServerRecord>(pfnPOP3),
                std::make_unique<VP_ServerRecord>(pfnSMTP)},
      m_evReload(TRUE, FALSE), m_evStop(TRUE, FALSE) {}

VP_ConnectionManager::~VP_ConnectionManager() {
    Stop();
    // A thread that a stop abandoned still runs on this object: it sees the
    // stop event at its next wait, so its end comes soon.
    if (m_pThread)
        m_pThread->Wait(m_dwStopWait);
}

// The accessors below go through this check, so an index outside the table throws an OLE
// exception, even from those that return an HRESULT.
VP_ServerRecord& VP_ConnectionManager::Record(BYTE iIndex) {
    if (iIndex >= kServerCount)
        AfxThrowOleException(E_INVALIDARG);
    return *m_Records[iIndex];
}

HRESULT VP_ConnectionManager::SetFactory(BYTE iIndex, VP_ConnectionFactory pfnFactory) {
    Record(iIndex).SetFactory(pfnFactory);
    return S_OK;
}

int VP_ConnectionManager::GetServerState(BYTE iIndex) {
    return Record(iIndex).GetState();
}

void VP_ConnectionManager::SetServerState(BYTE iIndex, int nState) {
    Record(iIndex).SetState(nState);
}

BOOL VP_ConnectionManager::IsResolved(BYTE iIndex) {
    return Record(iIndex).IsResolved();
}

HRESULT VP_ConnectionManager::Resolve(BYTE iIndex) {
    return Record(iIndex).Resolve();
}

CSocketAddress VP_ConnectionManager::GetServerAddress(BYTE iIndex) {
    return Record(iIndex).GetServerAddress();
}

CSocketAddress VP_ConnectionManager::GetLocalAddress(BYTE iIndex) {
    return Record(iIndex).GetLocalAddress();
}

HRESULT VP_ConnectionManager::Start() {
    // A thread left over from an abandoned stop still watches m_evStop. Resetting the event under
    // it could make it miss its stop, and two threads would then serve the same listeners.
    if (m_pThread && m_pThread->Wait(0) != WAIT_OBJECT_0) {
        ProxyLog("not started: the manager thread of the last start has not ended");
        return HRESULT_FROM_WIN32(ERROR_BUSY);
    }
    // Run leaves the stop event set when it ends, so it must be cleared before a new thread looks
    // at it. Clearing a pending reload loses nothing, since Run opens what the table holds before
    // its first wait.
    m_evStop.Reset();
    m_evReload.Reset();
    auto pThread = std::make_unique<CWorkerThread>();
    const HRESULT hr = pThread->Create(this);
    if (FAILED(hr)) {
        ProxyLog("not started: no manager thread (0x%08X)", static_cast<unsigned>(hr));
        return hr;
    }
    m_pThread = std::move(pThread);
    return S_OK;
}

HRESULT VP_ConnectionManager::LoadListeners(BOOL bHTTPEnabled) {
    CScopedLock lock(m_cs);
    for (auto& entry : m_Listeners)
        entry.second->MarkForRemoval();
    // The HTTP port is never crowded out by mail mappings.
    const size_t nMailCapacity = kMaxListeners - (bHTTPEnabled ? 1 : 0);
    // Both calls count against the same limit, so POP3 mappings get their places before SMTP ones.
    // If 10 listeners were allowed and HTTP enabled, mail could have 9; with 6 taken by POP3, 3
    // would be left for SMTP.
    LoadMailMappings(kPOP3MappingKey, LT_POP3, nMailCapacity);
    LoadMailMappings(kSMTPMappingKey, LT_SMTP, nMailCapacity);
    if (bHTTPEnabled)
        LoadHTTPListener();
    LoadServerSettings();
    // Up to here only the table has changed. Sockets are opened, and listeners that are still
    // marked dropped, on the manager thread when this event wakes it.
    m_evReload.Set();
    return S_OK;
}

size_t VP_ConnectionManager::CountKeptListeners(int nType) {
    // Marked listeners are left out because they will be gone before the ports are opened again,
    // so a new mapping can take the place of an old one in a full table. Type 0 counts all types.
    return static_cast<size_t>(
        std::count_if(m_Listeners.begin(), m_Listeners.end(), [nType](const auto& entry) {
            return !entry.second->IsMarkedForRemoval() && (nType == 0 || entry.second->GetType() == nType);
        }));
}

void VP_ConnectionManager::LoadMailMappings(const char* pszKey, int nType, size_t nCapacity) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[256];
        BYTE data[256];
        // RegEnumValueA overwrites both sizes with the lengths it found, so they must be set back
        // to the full buffer sizes before each call.
        DWORD cchName = sizeof szName;
        DWORD cbData = sizeof data;
        DWORD dwType = 0;
        if (RegEnumValueA(hKey, dwIndex, szName, &cchName, nullptr, &dwType, data, &cbData) != ERROR_SUCCESS)
            break;
        if (dwType != REG_SZ)
            continue;
        // A registry string need not end with a null, so the search for its end stops at the bytes
        // read.
        const CString sMapping(reinterpret_cast<const char*>(data),
                               static_cast<int>(strnlen(reinterpret_cast<const char*>(data), cbData)));
        DWORD dwPort = 0;
        if (!ParsePortNumber(szName, cchName, &dwPort)) {
            ReportListener(nType, kBadMapping, "mapping \"%s\": the name is not a port number", szName);
            continue;
        }
        // The port may be known from an earlier load or from the other protocol's key. Its
        // listener object is then kept and only gets the new target.
        const auto it = m_Listeners.find(dwPort);
        if (it != m_Listeners.end()) {
            // The type it got first stays.
            if (FAILED(it->second->SetTarget(sMapping)))
                ReportListener(nType, kBadMapping, "mapping %s = \"%s\": not host;port;", szName,
                               sMapping.GetString());
            continue;
        }
        if (CountKeptListeners(0) >= nCapacity) {
            ReportListener(nType, kTooManyListeners, "mapping %s left out: %zu listeners at most", szName,
                           kMaxListeners);
            continue;
        }
        // A value named 1110 with the text host;110; becomes a listener on port 1110 whose
        // connections get host and port 110 as their target. The text is checked before the
        // listener enters the table, so a bad mapping adds none.
        auto pListener = std::make_unique<VP_Listener>(nType);
        pListener->SetPort(dwPort);
        if (FAILED(pListener->SetTarget(sMapping))) {
            ReportListener(nType, kBadMapping, "mapping %s = \"%s\": not host;port;", szName,
                           sMapping.GetString());
            continue;
        }
        m_Listeners.emplace(dwPort, std::move(pListener));
    }
    RegCloseKey(hKey);
}

void VP_ConnectionManager::LoadHTTPListener() {
    try {
        CHTTPSettings settings;
        const DWORD dwPort = settings.m_dwClientPort;
        // Port numbers have 16 bits, so 0 and, say, 70000 are turned down. The server address
        // below is still taken over in that case.
        if (dwPort == 0 || dwPort > 0xFFFF) {
            ReportListener(LT_HTTP, kBadMapping, "ClientPort %u is not a port number", dwPort);
        } else if (const auto it = m_Listeners.find(dwPort); it != m_Listeners.end()) {
            it->second->SetPort(dwPort);
        } else {
            auto pListener = std::make_unique<VP_Listener>(LT_HTTP);
            pListener->SetPort(dwPort);
            m_Listeners.emplace(dwPort, std::move(pListener));
        }
        if (FAILED(m_Records[0]->SetServer(settings.m_strServer, settings.m_dwServerPort)))
            ProxyLog("HTTP server port %u is out of range", settings.m_dwServerPort);
    } catch (...) {
        // Catching here keeps the mail listeners loaded before this step, and lets LoadListeners
        // go on to set the reload event.
        const HRESULT hr = HResultFromCurrentException();
        ReportListener(LT_HTTP, hr, "the HTTP settings cannot be read");
    }
}

void VP_ConnectionManager::LoadServerSettings() {
    try {
        CMAILSettings settings;
        m_dwMailQF = settings.m_dwQF;
        if (FAILED(m_Records[1]->SetServer(settings.m_strServer, settings.m_dwPOP3ServerPort)))
            ProxyLog("POP3 server port %u is out of range", settings.m_dwPOP3ServerPort);
        if (FAILED(m_Records[2]->SetServer(settings.m_strServer, settings.m_dwSMTPServerPort)))
            ProxyLog("SMTP server port %u is out of range", settings.m_dwSMTPServerPort);
    } catch (...) {
        ProxyLog("the mail settings cannot be read (0x%08X)",
                 static_cast<unsigned>(HResultFromCurrentException()));
    }
    // Read outside the try block, so the login bounds are renewed even when the mail settings
    // cannot be read.
    const VP_LoginBounds bounds = ReadLoginBounds();
    m_dwLoginTimeout = bounds.dwLoginTimeout;
    m_dwLoginLockTimeout = bounds.dwLoginLockTimeout;
}

DWORD VP_ConnectionManager::Run() {
    // Slots 0 and 1 stay fixed, and handles[i] belongs to ports[i - 2] from slot 2 on. With ports
    // 1110 and 8080 open, a wait that returns WAIT_OBJECT_0 + 3 means ports[1], a caller on 8080.
    std::vector<HANDLE> handles = {m_evStop.GetHandle(), m_evReload.GetHandle()};
    std::vector<DWORD> ports;
    HRESULT hr = OpenListeners(handles, ports);
    while (SUCCEEDED(hr)) {
        const DWORD dwWait =
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        if (dwWait == WAIT_FAILED) {
            const DWORD dwError = GetLastError();
            hr = dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
            ProxyLog("the manager thread ends: its wait failed (0x%08X)", static_cast<unsigned>(hr));
            break;
        }
        const size_t i = dwWait - WAIT_OBJECT_0;
        if (i >= handles.size())
            continue;
        // When several handles are signalled the wait reports the lowest index, so a stop goes
        // before a reload, and a reload before waiting callers.
        if (i == 0)
            break;
        // Reset before the work, not after it: a signal that comes while the work is under way
        // then stays set for the next wait.
        ResetEvent(handles[i]);
        if (i == 1) {
            // Held over all three steps, so a LoadListeners on another thread cannot change the
            // table between them. The event handles are closed before their listeners are
            // destroyed.
            CScopedLock lock(m_cs);
            hr = CloseListenerEvents(handles, ports);
            DropRemovedListeners();
            if (SUCCEEDED(hr))
                hr = OpenListeners(handles, ports);
        } else {
            AcceptConnection(ports[i - 2]);
        }
    }
    // After a failed reload this may run a second time, which does nothing: the first call left
    // just the two fixed handles. An earlier failure takes precedence over one from closing.
    const HRESULT hrClose = CloseListenerEvents(handles, ports);
    return static_cast<DWORD>(FAILED(hr) ? hr : hrClose);
}

HRESULT VP_ConnectionManager::OpenListeners(std::vector<HANDLE>& handles, std::vector<DWORD>& ports) {
    CScopedLock lock(m_cs);
    for (auto& [dwPort, pListener] : m_Listeners) {
        if (ports.size() >= kMaxListeners)
            break;
        const HRESULT hrListen = pListener->Listen();
        if (FAILED(hrListen)) {
            // Tried again at the next reload.
            ReportListener(pListener->GetType(), hrListen, "port %u cannot listen", dwPort);
            continue;
        }
        HANDLE hEvent = nullptr;
        const HRESULT hr = pListener->GetSocket()->GetEventHandle(&hEvent);
        // A port without an event could never wake the loop. Unlike a port that cannot listen,
        // which is skipped, this failure goes up to Run and ends the manager thread.
        if (FAILED(hr))
            return hr;
        handles.push_back(hEvent);
        ports.push_back(dwPort);
    }
    return S_OK;
}

HRESULT VP_ConnectionManager::CloseListenerEvents(std::vector<HANDLE>& handles, std::vector<DWORD>& ports) {
    HRESULT hr = S_OK;
    // Starts at 2 because the stop and reload handles belong to their event members. A failed
    // close does not end the loop, so the remaining handles are still closed; the last error is
    // returned.
    for (size_t i = 2; i < handles.size(); ++i) {
        if (!CloseHandle(handles[i]))
            hr = HRESULT_FROM_WIN32(GetLastError());
    }
    handles.resize(2);
    ports.clear();
    return hr;
}

void VP_ConnectionManager::DropRemovedListeners() {
    CScopedLock lock(m_cs);
    std::erase_if(m_Listeners, [](const auto& entry) { return entry.second->IsMarkedForRemoval(); });
}

HRESULT VP_ConnectionManager::AcceptConnection(DWORD dwPort) {
    VP_ConnectionFactory pfnFactory = nullptr;
    int nType = 0;
    {
        CScopedLock lock(m_cs);
        const auto it = m_Listeners.find(dwPort);
        if (it == m_Listeners.end())
            return S_OK;
        nType = it->second->GetType();
        if (nType < LT_HTTP || nType > LT_SMTP)
            return E_FAIL;
        pfnFactory = m_Records[nType - 1]->GetFactory();
    }
    // Made without the lock: a factory allocates, and the workers' last
    // step takes the lock.
    VP_Connection* pConnection = pfnFactory ? pfnFactory(this) : nullptr;

    CScopedLock lock(m_cs);
    // Looked up again because the lock was free while the factory ran: the listener may have been
    // removed, or its port given to another type, and the earlier iterator may no longer be valid.
    const auto it = m_Listeners.find(dwPort);
    if (it == m_Listeners.end() || it->second->GetType() != nType) {
        if (pConnection)
            pConnection->DeleteWhenThreadEnds();
        return S_OK;
    }
    VP_Listener& listener = *it->second;
    if (!pConnection) {
        ProxyLog("%s listener on port %u: no connection could be made; the caller is dropped",
                 ProtocolName(nType), dwPort);
        PostStatusNotice(VP_STATUS_ERROR, nType - 1, E_OUTOFMEMORY);
        // The caller is still taken from the queue and closed, so it sees an end instead of
        // waiting for an answer.
        RefuseCaller(listener);
        return S_OK;
    }
    pConnection->SetTarget(listener.GetTargetHost(), listener.GetTargetPort());
    // Listed before Start and with the lock held. A worker that ends at once waits in
    // RemoveConnection until this method is done, and then finds its own entry.
    const auto itConnection = m_Connections.insert(m_Connections.end(), pConnection);
    VPSocket* pListeningSocket = listener.GetSocket();
    HRESULT hr = pConnection->Accept(pListeningSocket, reinterpret_cast<DWORD_PTR>(pListeningSocket));
    if (SUCCEEDED(hr)) {
        hr = pConnection->Start();
        if (FAILED(hr)) {
            ProxyLog("%s listener on port %u: the connection cannot start (0x%08X)", ProtocolName(nType),
                     dwPort, static_cast<unsigned>(hr));
            PostStatusNotice(VP_STATUS_ERROR, nType - 1, hr);
        }
    } else if (hr == HRESULT_FROM_WSA(WSAECONNREFUSED)) {
        // Winsock reports this code when the accept condition rejects a caller, so it is logged
        // but not posted as an error notice.
        ProxyLog("%s listener on port %u: refused a caller that is not of this machine", ProtocolName(nType),
                 dwPort);
    }
    if (FAILED(hr)) {
        // The list gives up its entry first, so Stop can never find a connection that has already
        // been handed to DeleteWhenThreadEnds.
        m_Connections.erase(itConnection);
        pConnection->DeleteWhenThreadEnds();
    }
    return S_OK;
}

void VP_ConnectionManager::RefuseCaller(VP_Listener& listener) {
    VPSocket* pListening = listener.GetSocket();
    VPSocket* pCaller = nullptr;
    if (SUCCEEDED(VPSocketFactory::CreateSocket(pListening->GetType(), &pCaller))) {
        // No condition is passed, as the caller is dropped whoever it is. The result does not
        // matter, because the socket is destroyed either way.
        pListening->Accept(pCaller, nullptr, 0);
        VPSocketFactory::DestroySocket(pCaller);
    }
}

HRESULT VP_ConnectionManager::RemoveConnection(VP_Connection* pConnection) {
    CScopedLock lock(m_cs);
    const auto it = std::find(m_Connections.begin(), m_Connections.end(), pConnection);
    // Not found means Stop has taken over the list and will give the connection up itself. Whoever
    // takes the entry out under the lock makes the one call to DeleteWhenThreadEnds.
    if (it == m_Connections.end())
        return S_OK;
    m_Connections.erase(it);
    pConnection->DeleteWhenThreadEnds();
    return S_OK;
}

HRESULT VP_ConnectionManager::Stop() {
    if (m_pThread) {
        // The manager thread goes first, so that in the normal case no connection is added while
        // the workers are being stopped.
        m_evStop.Set();
        if (m_pThread->Wait(m_dwStopWait) != WAIT_OBJECT_0 &&
            m_pThread->Terminate(0, m_dwTerminateWait) == HRESULT_FROM_WIN32(WAIT_TIMEOUT))
            ProxyLog("the manager thread did not end when stopped; it is left to end on its own");
    }

    std::list<VP_Connection*> connections;
    {
        CScopedLock lock(m_cs);
        // The list is moved out so that the waits below run without the lock. Workers need it for
        // RemoveConnection as their last step and would otherwise be held up until their wait ran
        // out.
        connections.swap(m_Connections);
    }
    // Every worker is told first, so the waits run side by side.
    for (VP_Connection* pConnection : connections)
        pConnection->Stop(TRUE);
    const DWORD dwStart = GetTickCount();
    for (VP_Connection* pConnection : connections) {
        // All workers share one time budget. With a stop wait of 5000 ms, if the first worker
        // takes 2000 the second gets 3000, and once 5000 have passed the rest are only polled. The
        // unsigned difference stays right when the tick count wraps to 0.
        const DWORD dwWaited = GetTickCount() - dwStart;
        const DWORD dwStopWait = m_dwStopWait;
        if (pConnection->WaitForWorker(dwWaited < dwStopWait ? dwStopWait - dwWaited : 0) != WAIT_OBJECT_0)
            pConnection->Stop(FALSE);
        pConnection->DeleteWhenThreadEnds();
    }

    {
        CScopedLock lock(m_cs);
        for (auto& entry : m_Listeners)
            entry.second->StopListening();
        m_Listeners.clear();
    }
    // A thread that has not ended keeps its object, by which Start sees that it must refuse and
    // the destructor that it has to wait.
    if (m_pThread && m_pThread->Wait(0) == WAIT_OBJECT_0)
        m_pThread.reset();
    // No connection uses the links any more: the next start logs in afresh.
    DisconnectProxyServerConnections(m_dwLoginLockTimeout);
    return S_OK;
}

std::vector<VP_ListenerInfo> VP_ConnectionManager::GetListeners() {
    CScopedLock lock(m_cs);
    // The result is a copy made under the lock. After a LoadListeners it can still hold marked
    // listeners until the manager thread has dropped them.
    std::vector<VP_ListenerInfo> listeners;
    for (const auto& [dwPort, pListener] : m_Listeners)
        listeners.push_back({pListener->GetType(), dwPort, pListener->IsListening()});
    return listeners;
}

size_t VP_ConnectionManager::GetConnectionCount() {
    CScopedLock lock(m_cs);
    return m_Connections.size();
}

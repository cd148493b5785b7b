/*
 * Wraps each manager call in a closure and hands it to the task thread, where its outcome ends as
 * a log line at most. Arguments are captured by value because the caller has returned by then.
 */
#include "client/app/ProxyControl.h"

#include "client/proxy/ProxyLog.h"
#include "runtime/WinErrorException.h"

void CProxyControl::LoadListeners(BOOL bHTTPEnabled) {
    Queue("reload its listeners", [this, bHTTPEnabled] { return m_manager.LoadListeners(bHTTPEnabled); });
}

void CProxyControl::Start() {
    Queue("start", [this] { return m_manager.Start(); });
}

void CProxyControl::SetFactory(BYTE iIndex, VP_ConnectionFactory pfnFactory) {
    Queue("change a factory",
          [this, iIndex, pfnFactory] { return m_manager.SetFactory(iIndex, pfnFactory); });
}

void CProxyControl::Stop() {
    Queue("stop", [this] { return m_manager.Stop(); });
}

void CProxyControl::Queue(const char* pszWhat, std::function<HRESULT()> operation) {
    // Only the pointer pszWhat is captured, so the text must outlive the queued task; the callers
    // pass literals. An exception becomes an HRESULT and is logged like a returned failure.
    m_thread.Queue([pszWhat, operation = std::move(operation)] {
        HRESULT hr;
        try {
            hr = operation();
        } catch (...) {
            hr = HResultFromCurrentException();
        }
        if (FAILED(hr))
            ProxyLog("the proxy cannot %s (0x%08X)", pszWhat, static_cast<unsigned>(hr));
    });
}

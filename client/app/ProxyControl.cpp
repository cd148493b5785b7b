#include "client/app/ProxyControl.h"

#include "client/proxy/ProxyLog.h"
#include "runtime/ScopedLock.h"
#include "runtime/WinErrorException.h"

CProxyControl::CProxyControl(VP_ConnectionManager& manager)
    : m_manager(manager), m_evWork(FALSE, FALSE), m_evIdle(TRUE, TRUE), m_thread(this) {}

CProxyControl::~CProxyControl() {
    {
        CScopedLock lock(m_cs);
        m_bEnding = TRUE;
    }
    m_evWork.Set();
    m_thread.Wait(INFINITE);
}

void CProxyControl::LoadListeners(BOOL bHTTPEnabled) {
    Queue([this, bHTTPEnabled] { m_manager.LoadListeners(bHTTPEnabled); });
}

void CProxyControl::Start() {
    Queue([this] {
        const HRESULT hr = m_manager.Start();
        if (FAILED(hr))
            ProxyLog("the proxy cannot start (0x%08X)", static_cast<unsigned>(hr));
    });
}

void CProxyControl::SetFactory(BYTE iIndex, VP_ConnectionFactory pfnFactory) {
    Queue([this, iIndex, pfnFactory] { m_manager.SetFactory(iIndex, pfnFactory); });
}

void CProxyControl::Stop() {
    Queue([this] { m_manager.Stop(); });
}

void CProxyControl::Queue(std::function<void()> operation) {
    {
        CScopedLock lock(m_cs);
        m_queue.push_back(std::move(operation));
        m_evIdle.Reset();
    }
    m_evWork.Set();
}

BOOL CProxyControl::WaitIdle(DWORD dwMilliseconds) {
    return WaitForSingleObject(m_evIdle.GetHandle(), dwMilliseconds) == WAIT_OBJECT_0;
}

DWORD CProxyControl::Run() {
    for (;;) {
        std::function<void()> operation;
        {
            CScopedLock lock(m_cs);
            if (m_queue.empty()) {
                m_evIdle.Set();
                if (m_bEnding)
                    return 0;
            } else {
                operation = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (!operation) {
            WaitForSingleObject(m_evWork.GetHandle(), INFINITE);
            continue;
        }
        try {
            operation();
        } catch (...) {
            ProxyLog("a proxy operation failed (0x%08X)",
                     static_cast<unsigned>(HResultFromCurrentException()));
        }
    }
}

/*
 * Stands in for the parts of a mail session that tests need to control. A relay connection runs
 * the real session worker but copies blocks unchanged in both directions, and stores the worker's
 * result in a process-wide list that tests wait on. The prompt provider answers password prompts
 * from a queue: the worker blocks in Prompt until a test queues an answer or the login is
 * cancelled. Both sides meet through a mutex, with a condition variable or an event to wake the
 * waiter.
 */
#include "client/proxy/tests/MailTestSupport.h"

#include "client/proxy/VP_ConnectionManager.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "runtime/ScramblePassword.h"
#include "tests/support/vxtest_eventually.h"

#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <memory>

namespace proxytest {

// Shared by all relay connections, so a test sets them before its client connects.
std::atomic<HRESULT> RelayConnection::s_hrPrepare{S_OK};
std::atomic<HRESULT> RelayConnection::s_hrRelease{S_OK};
std::mutex RelayConnection::s_mutex;
std::condition_variable RelayConnection::s_ended;
std::vector<HRESULT> RelayConnection::s_results;

RelayConnection::RelayConnection(VP_ConnectionManager* pMgr, int iServerIndex)
    : VP_MailConnection(pMgr, iServerIndex) {}

// The result is recorded after the whole session has run, so an entry in the list means the
// session's work is over.
DWORD RelayConnection::Run() {
    const DWORD dwResult = VP_MailConnection::Run();
    {
        std::lock_guard lock(s_mutex);
        s_results.push_back(static_cast<HRESULT>(dwResult));
    }
    s_ended.notify_all();
    return dwResult;
}

// Returns a copy of the whole list, in order of ending. After a timeout the test is marked failed
// and the list may be shorter than n.
std::vector<HRESULT> RelayConnection::WaitForResults(size_t n) {
    std::unique_lock lock(s_mutex);
    EXPECT_TRUE(s_ended.wait_for(lock, vxtest::kPatience, [&] { return s_results.size() >= n; }));
    return s_results;
}

HRESULT RelayConnection::ProcessClientDataBlock(const BYTE* pData, DWORD cbData) {
    ULONG cbWritten = 0;
    return m_pServerEndPoint->Write(pData, cbData, &cbWritten);
}

HRESULT RelayConnection::ProcessServerDataBlock(const BYTE* pData, DWORD cbData) {
    ULONG cbWritten = 0;
    const HRESULT hr = m_pClientSocket->Write(pData, cbData, &cbWritten);
    // Each block is committed at once, so a client waiting for a single line gets it.
    return FAILED(hr) ? hr : m_pClientSocket->Commit();
}

HRESULT RelayConnection::CreateObjects() {
    return S_OK;
}

// A failure set by the test returns before anything is written, so the server sees no HOST line.
HRESULT RelayConnection::Prepare() {
    if (FAILED(s_hrPrepare))
        return s_hrPrepare;
    // Read as the real connections read them, while the program may rewrite them.
    const CString sUser = m_pMgr->m_sUserName.Get();
    CString sHost;
    sHost.Format("HOST: %s: %u; QF = %u\r\n", m_sTargetHost.GetString(), m_dwTargetPort,
                 m_pMgr->m_dwMailQF.load());
    ULONG cbWritten = 0;
    return m_pServerEndPoint->Write(sHost.GetString(), static_cast<ULONG>(sHost.GetLength()), &cbWritten);
}

HRESULT RelayConnection::ReleaseObjects() {
    return s_hrRelease;
}

VP_Connection* CreatePOP3Relay(VP_ConnectionManager* pMgr) {
    return new RelayConnection(pMgr, 1);
}

VP_Connection* CreateSMTPRelay(VP_ConnectionManager* pMgr) {
    return new RelayConnection(pMgr, 2);
}

void SetAccount(const std::string& user, const std::string& password, DWORD dwSavePasswd) {
    SetClientDword("RadiusAuth", "Enabled", 1);
    SetClientDword("RadiusAuth", "SavePasswd", dwSavePasswd);
    SetClientString("RadiusAuth", "UserID", user);
    // The password is stored scrambled with the default key, not as plain text.
    SetClientString("RadiusAuth", "UserPwd", ScramblePassword(password.c_str(), SCRAMBLE_DEFAULT_KEY).str());
}

TestPrompts::TestPrompts() : m_hAnswered(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
    // The deleter does nothing: the provider belongs to the test's scope, not to the shared
    // pointer.
    VxSetPromptProvider(std::shared_ptr<IVxPromptProvider>(this, [](IVxPromptProvider*) {}));
}

TestPrompts::~TestPrompts() {
    // Unregistered before the event it waits on is closed.
    VxSetPromptProvider(nullptr);
    CloseHandle(m_hAnswered);
}

INT_PTR TestPrompts::Prompt(VXPROMPT& prompt, HANDLE hCancel) {
    {
        std::lock_guard lock(m_mutex);
        ++m_nShown;
    }
    m_changed.notify_all();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // The queue is looked at before waiting, so an answer given ahead of the prompt is
            // found at once. A wake-up that finds it empty just waits again.
            if (!m_answers.empty()) {
                const struct Answer answer = m_answers.front();
                m_answers.pop_front();
                if (answer.result == IDOK)
                    prompt.sPassword = answer.password;
                if (answer.result == -1)
                    SetLastError(answer.dwError);
                return answer.result;
            }
        }
        const HANDLE handles[] = {m_hAnswered, hCancel};
        // The answer comes first in the array and wins if both are signalled. Cancellation or a
        // failed wait counts as the user's cancel.
        if (WaitForMultipleObjects(hCancel ? 2 : 1, handles, FALSE, INFINITE) != WAIT_OBJECT_0)
            return IDCANCEL;
    }
}

// "struct" is needed because the method of the same name hides the type.
void TestPrompts::Answer(const struct Answer& answer) {
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(answer);
    }
    SetEvent(m_hAnswered);
}

bool TestPrompts::WaitForPrompts(size_t n) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, vxtest::kPatience, [&] { return m_nShown >= n; });
}

size_t TestPrompts::Shown() {
    std::lock_guard lock(m_mutex);
    return m_nShown;
}

} // namespace proxytest

#pragma once

// What the mail worker's tests share: a small relayed connection (the raw
// relay a mail connection builds on, with the first command the real ones
// send), the service account in the registry, and a prompt provider the test
// answers from its own thread.

#include "client/proxy/VP_MailConnection.h"

#include <platform/ui.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace proxytest {

// POP3 (index 1) or SMTP (2): Prepare writes "HOST: <target>: <port>; QF = <mail QF>\r\n"
// to the channel; then bytes go both ways unchanged. Its results are kept.
class RelayConnection : public VP_MailConnection {
public:
    RelayConnection(VP_ConnectionManager* pMgr, int iServerIndex);

    DWORD Run() override;
    HRESULT ProcessClientDataBlock(const BYTE* pData, DWORD cbData) override;
    HRESULT ProcessServerDataBlock(const BYTE* pData, DWORD cbData) override;
    HRESULT CreateObjects() override;
    HRESULT Prepare() override;
    HRESULT ReleaseObjects() override;

    // What Prepare and ReleaseObjects answer (S_OK unless a test sets them).
    static std::atomic<HRESULT> s_hrPrepare;
    static std::atomic<HRESULT> s_hrRelease;
    // The results of the workers that ended, in order.
    static std::vector<HRESULT> WaitForResults(size_t n);

private:
    static std::mutex s_mutex;
    static std::condition_variable s_ended;
    static std::vector<HRESULT> s_results;
};
VP_Connection* CreatePOP3Relay(VP_ConnectionManager* pMgr);
VP_Connection* CreateSMTPRelay(VP_ConnectionManager* pMgr);

// HKLM RadiusAuth: Enabled 1, the user, the password (stored scrambled),
// SavePasswd as given.
void SetAccount(const std::string& user, const std::string& password, DWORD dwSavePasswd = 1);

// A prompt provider installed for the life of the object: each prompt waits
// until the test answers it (or its cancel event ends it with IDCANCEL).
class TestPrompts : public IVxPromptProvider {
public:
    struct Answer {
        INT_PTR result;
        std::string password; // after IDOK
        DWORD dwError = 0;    // for -1
    };

    TestPrompts();
    ~TestPrompts();

    INT_PTR Prompt(VXPROMPT& prompt, HANDLE hCancel) override;
    // Answers the next prompt (now, or when it comes).
    void Answer(const Answer& answer);
    // Waits (bounded) until n prompts have been shown.
    bool WaitForPrompts(size_t n);
    size_t Shown();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<struct Answer> m_answers;
    size_t m_nShown = 0;
    HANDLE m_hAnswered;
};

} // namespace proxytest

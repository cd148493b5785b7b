// The turn between callers, and the threads of one process.
#include "panel/auth/AuthSession.h"
#include "panel/auth/AuthUI.h"

#include "panel/tests/AuthTestSupport.h"
#include "runtime/SessionPassword.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"

#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace authtest;

// A call on a thread of the platform, which the test waits for with a bound
// and which never holds the test's process up if it does not end.
class Call {
public:
    explicit Call(std::function<void()> body) : m_body(std::move(body)) {
        m_thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    }
    ~Call() {
        if (Ended())
            CloseHandle(m_thread);
    }
    bool Ended() { return WaitForSingleObject(m_thread, vxtest::kPatience.count()) == WAIT_OBJECT_0; }
    unsigned ThreadId() { return GetThreadId(m_thread); }

private:
    static DWORD WINAPI Run(LPVOID self) {
        static_cast<Call*>(self)->m_body();
        return 0;
    }
    std::function<void()> m_body;
    HANDLE m_thread;
};

class AuthTurn : public testing::Test {
protected:
    void TearDown() override {
        VxSetPromptProvider(nullptr);
        unsetenv("VX_PROMPT_SCRIPT");
        RemoveSessionPassword();
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kRadiusAuth);
    }
};

// A holder that never ends its turn (a prompt left open in another program)
// must not hold the others up for ever: after TurnWait they go on with what
// is stored, and their AuthEnd passes on no turn, since they hold none.
TEST_F(AuthTurn, AWaiterGivesUpAfterTurnWaitAndGoesOnAsOneThatWaited) {
    auto provider = std::make_shared<ListProvider>();
    VxSetPromptProvider(provider);
    Seed({1, "alice", std::nullopt, 0, 50});
    ASSERT_EQ(SaveSessionPassword("alice", Scrambled("kept").c_str()), S_OK);
    CAuthSession holder;
    holder.AuthStart();
    HANDLE observer = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, AUTH_TURN_EVENT_NAME);
    ASSERT_NE(observer, nullptr);

    CAuthSession waiter;
    Call start([&] { waiter.AuthStart(); });
    ASSERT_TRUE(start.Ended()) << "the wait for the turn is bounded";
    EXPECT_EQ(waiter.ShowDialog(S_OK), S_OK);
    EXPECT_TRUE(provider->shown.empty()) << "a caller that waited has no first-turn prompt";
    EXPECT_EQ(waiter.GetUserName(), "alice");
    EXPECT_EQ(waiter.GetPassword(), Scrambled("kept"));
    waiter.AuthEnd();
    EXPECT_EQ(WaitForSingleObject(observer, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the holder still has it";

    holder.AuthEnd();
    EXPECT_EQ(WaitForSingleObject(observer, 0), WAIT_OBJECT_0);
    CloseHandle(observer);
}

// Threads of one process that log in at once share the process's one
// session (made once however many make the first call) and one prompt.
TEST_F(AuthTurn, ThreadsLoggingInAtOnceShareOneSessionAndOnePrompt) {
    auto provider = std::make_shared<ListProvider>();
    provider->answers = {{IDOK, std::nullopt, "typed"}};
    VxSetPromptProvider(provider);
    Seed({1, "alice", std::nullopt, 0});
    constexpr int kThreads = 8;
    std::atomic<int> ready = 0;
    std::atomic<int> loggedIn = 0;
    std::vector<std::unique_ptr<Call>> calls;
    for (int i = 0; i < kThreads; ++i) {
        calls.push_back(std::make_unique<Call>([&] {
            IAuthUI* auth = nullptr;
            ASSERT_EQ(CAuthUI::CreateInstance(IID_IAuthUI, reinterpret_cast<void**>(&auth)), S_OK);
            ++ready;
            while (ready < kThreads) {
            }
            auth->AuthStart();
            const HRESULT shown = auth->ShowDialog(S_OK);
            const std::string user = auth->GetUserName();
            const std::string password = auth->GetPassword();
            auth->AuthEnd();
            if ((shown == S_OK || shown == IDOK) && user == "alice" && password == Scrambled("typed"))
                ++loggedIn;
            auth->Release();
        }));
    }
    for (auto& call : calls)
        ASSERT_TRUE(call->Ended());
    EXPECT_EQ(provider->shown.size(), 1u);
    EXPECT_EQ(loggedIn, kThreads);
    EXPECT_EQ(Stored("UserPwd"), "") << "never in the registry";
}

// A worker's stop event ends its prompt, however long the prompt would last.
TEST_F(AuthTurn, TheThreadsCancelEventEndsAHangingPrompt) {
    const std::string script = vxtest::StateRoot() + "/prompt.script";
    std::ofstream(script) << "hang\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    setenv("VX_PROMPT_SCRIPT", script.c_str(), 1);
    Seed({1, "alice", std::nullopt, 0});
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CAuthSession session;
    HRESULT shown = S_OK;
    Call worker([&] {
        SetThreadPromptCancelEvent(stop);
        session.AuthStart();
        shown = session.ShowDialog(S_OK);
        session.AuthEnd();
    });
    ASSERT_TRUE(vxtest::Eventually([&] { return std::filesystem::file_size(script) == 0; }));
    ASSERT_TRUE(vxtest::WaitUntilBlocked(worker.ThreadId()));
    SetEvent(stop);
    ASSERT_TRUE(worker.Ended());
    EXPECT_EQ(shown, IDCANCEL);
    EXPECT_EQ(session.GetPassword(), "");
    CloseHandle(stop);
}

} // namespace

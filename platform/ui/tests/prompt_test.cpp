/*
 * Tests the credential prompt from the caller's side: who is asked, what comes back in the prompt
 * and what is logged. An installed provider is asked first, then the script named in the
 * environment, and with neither the prompt is cancelled. Provider, environment and the thread's
 * cancel event outlive a single prompt, so the fixture clears them around each test. The tests of
 * hanging prompts run the prompt on a second thread and first wait until it really blocks before
 * they cancel it.
 */
#include <platform/kernel.h>
#include <platform/ui.h>

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

std::string StatePath(const char* name) {
    return vxtest::StateRoot() + "/" + name;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The service account's prompt as the credential object asks it.
VXPROMPT AccountPrompt() {
    VXPROMPT prompt;
    prompt.nDialogId = 1104;
    prompt.dwFields = VXPF_USER | VXPF_PASSWORD | VXPF_SAVE;
    prompt.sPrompt = "Please enter the user ID and password for Velorix.";
    // These values differ from those the providers and scripts answer with, so a prompt that was
    // left alone can be told from one that was filled in.
    prompt.sUser = "alice";
    prompt.sPassword = "stored-secret";
    prompt.bSave = TRUE;
    prompt.cchUserMax = 255;
    prompt.cchPasswordMax = 15;
    return prompt;
}

// A provider that answers as the test says and remembers what it was given.
struct TableProvider final : IVxPromptProvider {
    // Writes its values into the prompt whatever the result, so that the tests can see them
    // dropped after a cancel or a failure. The error is set last, right before the return, so that
    // nothing in between can change it.
    INT_PTR Prompt(VXPROMPT& prompt, HANDLE hCancel) override {
        ++calls;
        cancelGiven = hCancel;
        prompt.sUser = user;
        prompt.sPassword = password;
        if (result == -1)
            SetLastError(error);
        return result;
    }
    INT_PTR result = IDOK;
    std::string user = "bob";
    std::string password = "typed";
    DWORD error = 0;
    int calls = 0;
    HANDLE cancelGiven = nullptr;
};

// Resets before each test as well as after it, so a test neither finds nor leaves a provider, a
// script, a log or a cancel event. The event is cleared for the thread that runs the tests; a
// worker thread sets its own.
class Prompt : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        unsetenv("VX_PROMPT_SCRIPT");
        unsetenv("VX_PROMPT_LOG");
        VxSetPromptProvider(nullptr);
        SetThreadPromptCancelEvent(nullptr);
    }
    static void UseScript(const std::string& text) {
        WriteFile(StatePath("prompt.script"), text);
        setenv("VX_PROMPT_SCRIPT", StatePath("prompt.script").c_str(), 1);
    }
    static void UseLog() {
        // An old log is removed so that what a test finds there comes from its own prompts.
        std::filesystem::remove(StatePath("prompt.log"));
        setenv("VX_PROMPT_LOG", StatePath("prompt.log").c_str(), 1);
    }
};

TEST_F(Prompt, WithNobodyToAskThePromptIsCancelledAtOnceAndLogged) {
    UseLog();
    VXPROMPT prompt = AccountPrompt();
    // Neither a provider nor a script is set, so the answer comes without waiting and the prompt
    // keeps its values. The log shows the password only as "filled".
    EXPECT_EQ(VxPromptForCredentials(&prompt), IDCANCEL);
    EXPECT_EQ(prompt.sUser, "alice");
    EXPECT_EQ(prompt.sPassword, "stored-secret");
    const std::string log = ReadFile(StatePath("prompt.log"));
    EXPECT_EQ(log, "pid=" + std::to_string(GetCurrentProcessId()) +
                       " dialog=1104 user=alice password=filled answer=cancel\n");
    EXPECT_EQ(log.find("secret"), std::string::npos) << "a password never reaches the log";

    SetLastError(0);
    EXPECT_EQ(VxPromptForCredentials(nullptr), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Prompt, TheInstalledProviderAnswersBeforeTheScriptAndOnlyOkHandsBackValues) {
    UseScript("ok scripted\n");
    UseLog();
    struct Case {
        INT_PTR result;
        DWORD error;
        std::string password;
        std::string expectedUser, expectedPassword;
        const char* logged;
    } cases[] = {
        {IDOK, 0, "typed", "bob", "typed", "answer=ok"},
        // The edit field takes 15 characters; a provider's longer answer is cut.
        {IDOK, 0, "0123456789abcdefXYZ", "bob", "0123456789abcde", "answer=ok"},
        {IDCANCEL, 0, "typed", "alice", "stored-secret", "answer=cancel"},
        {-1, ERROR_NOT_ENOUGH_MEMORY, "typed", "alice", "stored-secret", "answer=fail error=8"},
    };
    auto provider = std::make_shared<TableProvider>();
    EXPECT_EQ(VxSetPromptProvider(provider), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        // Each case starts without a log; otherwise the "answer=ok" of an earlier case could
        // satisfy the search of a later one.
        std::filesystem::remove(StatePath("prompt.log"));
        provider->result = c.result;
        provider->error = c.error;
        provider->password = c.password;
        VXPROMPT prompt = AccountPrompt();
        SetLastError(0);
        EXPECT_EQ(VxPromptForCredentials(&prompt), c.result);
        if (c.result == -1) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(prompt.sUser, c.expectedUser);
        EXPECT_EQ(prompt.sPassword, c.expectedPassword);
        EXPECT_NE(ReadFile(StatePath("prompt.log")).find(c.logged), std::string::npos);
    }
    // One call for each case, including the cancelled and the failed one: a provider that fails is
    // not asked again, nor is the script asked in its place.
    EXPECT_EQ(provider->calls, 4);
    EXPECT_EQ(ReadFile(StatePath("prompt.script")), "ok scripted\n") << "the script was not asked";
    // Setting a provider returns the one it replaces, which was null at the first call above and
    // is this one here.
    EXPECT_EQ(VxSetPromptProvider(nullptr), provider);
}

TEST_F(Prompt, TheScriptFillsTheFieldsOrFailsClearly) {
    struct Case {
        const char* script;
        INT_PTR result;
        // Checked only where the result is -1. An exhausted script counts as a cancel, but a line
        // that is no answer, such as "okay", is a failure, so a typing error in a script does not
        // pass for a cancelled prompt.
        DWORD error;
        std::string user, password;
        BOOL save;
    } cases[] = {
        {"ok bob typed nosave\n", IDOK, 0, "bob", "typed", FALSE},
        {"ok\n", IDOK, 0, "alice", "stored-secret", TRUE}, // OK on the values shown
        {"ok bob 0123456789abcdefXYZ\n", IDOK, 0, "bob", "0123456789abcde", TRUE},
        {"cancel\n", IDCANCEL, 0, "alice", "stored-secret", TRUE},
        {"", IDCANCEL, 0, "alice", "stored-secret", TRUE}, // no answer left
        {"fail 5\n", -1, ERROR_ACCESS_DENIED, "alice", "stored-secret", TRUE},
        {"okay\n", -1, ERROR_INVALID_DATA, "alice", "stored-secret", TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        UseScript(c.script);
        VXPROMPT prompt = AccountPrompt();
        SetLastError(0);
        EXPECT_EQ(VxPromptForCredentials(&prompt), c.result);
        if (c.result == -1) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(prompt.sUser, c.user);
        EXPECT_EQ(prompt.sPassword, c.password);
        EXPECT_EQ(prompt.bSave, c.save);
    }
    // A script that is named but does not exist is a failure, unlike the empty one above, which
    // cancels.
    setenv("VX_PROMPT_SCRIPT", StatePath("missing.script").c_str(), 1);
    VXPROMPT prompt = AccountPrompt();
    EXPECT_EQ(VxPromptForCredentials(&prompt), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A prompt on a thread of the platform (so that TerminateThread can mark it).
struct PromptThread {
    // The cancel event belongs to a thread, so it is set here on the prompting thread and before
    // the prompt starts. The thread id is published just before the prompt for Blocked to wait on.
    // The result is stored last; the tests read it only after they have waited for the thread to
    // end.
    static DWORD WINAPI Run(LPVOID parameter) {
        auto* self = static_cast<PromptThread*>(parameter);
        if (self->cancel)
            SetThreadPromptCancelEvent(self->cancel);
        self->threadId = GetCurrentThreadId();
        VXPROMPT prompt = AccountPrompt();
        self->result = VxPromptForCredentials(&prompt);
        return 0;
    }
    explicit PromptThread(HANDLE hCancel) : cancel(hCancel) {
        // Created in the body and not in the initializer list: by now threadId and result have
        // their initial values, so the new thread's writes to them cannot be overwritten.
        thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    }
    // Closing the handle does not wait for the thread. Run writes to this object, so the thread
    // has to have ended before the object goes.
    ~PromptThread() { CloseHandle(thread); }
    // True once the thread has started and is waiting in the system. The id has to be there first,
    // as 0 names no thread to watch.
    bool Blocked() {
        return vxtest::Eventually([&] { return threadId.load() != 0; }) && vxtest::WaitUntilBlocked(threadId);
    }
    HANDLE cancel;
    HANDLE thread = nullptr;
    std::atomic<unsigned> threadId = 0;
    // 0 is none of the results a prompt gives here (IDOK, IDCANCEL or -1), so it shows that the
    // prompt has not returned.
    std::atomic<INT_PTR> result = 0;
};

TEST_F(Prompt, AHangingPromptEndsCancelledWhenTheThreadsCancelEventIsSignalled) {
    UseScript("hang\n");
    UseLog();
    // Manual reset and not signalled, so the prompt has something to wait for until SetEvent
    // below.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The thread keeps its own handle: the one it was given may be closed.
    HANDLE given = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), stop, GetCurrentProcess(), &given, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    PromptThread worker(given);
    // The empty script shows that the thread has taken "hang". Only after that does a blocked
    // thread mean one waiting in the prompt, and not one held up earlier.
    ASSERT_TRUE(vxtest::Eventually([] { return ReadFile(StatePath("prompt.script")).empty(); }));
    ASSERT_TRUE(worker.Blocked());
    // Closed while the prompt is waiting. The wait below still times out, so the closing itself
    // ends nothing, and SetEvent on the other handle still reaches the prompt, as both handles
    // name one event.
    CloseHandle(given);
    EXPECT_EQ(WaitForSingleObject(worker.thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(stop);
    ASSERT_EQ(WaitForSingleObject(worker.thread, vxtest::kPatience.count()), WAIT_OBJECT_0);
    EXPECT_EQ(worker.result, IDCANCEL);
    EXPECT_NE(ReadFile(StatePath("prompt.log")).find("answer=cancel"), std::string::npos);
    CloseHandle(stop);
}

TEST_F(Prompt, AHangingPromptEndsCancelledWhenItsThreadIsTerminated) {
    UseScript("hang\n");
    PromptThread worker(nullptr);
    ASSERT_TRUE(vxtest::Eventually([] { return ReadFile(StatePath("prompt.script")).empty(); }));
    ASSERT_TRUE(worker.Blocked());
    // The prompt returns instead of the thread being cut off in it: Run goes on to store IDCANCEL,
    // where a thread stopped on the spot would leave the result at 0.
    ASSERT_TRUE(TerminateThread(worker.thread, 7));
    ASSERT_EQ(WaitForSingleObject(worker.thread, vxtest::kPatience.count()), WAIT_OBJECT_0);
    EXPECT_EQ(worker.result, IDCANCEL);
}

TEST_F(Prompt, APromptAskedAfterTheCancelAsksNobody) {
    UseScript("ok bob typed\n");
    auto provider = std::make_shared<TableProvider>();
    // Signalled from the start and manual reset, so it stays signalled for both rounds of the
    // loop, however often it is waited on.
    HANDLE stop = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(SetThreadPromptCancelEvent(stop));
    // The first round has only the script to ask, the second the provider. Both have to be left
    // alone, so the provider counts no call and the script keeps its line.
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        VxSetPromptProvider(installed ? provider : nullptr);
        VXPROMPT prompt = AccountPrompt();
        EXPECT_EQ(VxPromptForCredentials(&prompt), IDCANCEL);
    }
    EXPECT_EQ(provider->calls, 0);
    EXPECT_EQ(ReadFile(StatePath("prompt.script")), "ok bob typed\n");

    // Cleared, the event no longer cancels anything.
    ASSERT_TRUE(SetThreadPromptCancelEvent(nullptr));
    // The provider of the second round is still installed and gives the IDOK; with no event set it
    // is handed a null handle.
    VXPROMPT prompt = AccountPrompt();
    EXPECT_EQ(VxPromptForCredentials(&prompt), IDOK);
    EXPECT_EQ(provider->cancelGiven, nullptr);
    CloseHandle(stop);

    SetLastError(0);
    // A value that no call here returned as a handle, so the event is refused when it is set and
    // not first at a prompt.
    EXPECT_FALSE(SetThreadPromptCancelEvent(reinterpret_cast<HANDLE>(0x7ff0)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Prompt, TheProviderGetsTheThreadsCancelEvent) {
    auto provider = std::make_shared<TableProvider>();
    VxSetPromptProvider(provider);
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(SetThreadPromptCancelEvent(stop));
    VXPROMPT prompt = AccountPrompt();
    EXPECT_EQ(VxPromptForCredentials(&prompt), IDOK);
    ASSERT_NE(provider->cancelGiven, nullptr);
    SetEvent(stop);
    // The two handles need not have the same value. Signalling one and finding the other signalled
    // shows that they name the same event.
    EXPECT_EQ(WaitForSingleObject(provider->cancelGiven, 0), WAIT_OBJECT_0) << "the same event";
    CloseHandle(stop);
}

// A provider that waits for the test: removed while it prompts, it must stay
// alive until its prompt ends.
struct WaitingProvider final : IVxPromptProvider {
    // Reports that it was entered and then spins until released, which holds the prompt open for
    // as long as the test needs. Both flags are atomic, as the test uses them from another thread.
    INT_PTR Prompt(VXPROMPT&, HANDLE) override {
        entered = true;
        while (!release)
            std::this_thread::yield();
        return IDCANCEL;
    }
    std::atomic<bool> entered = false;
    std::atomic<bool> release = false;
};

TEST_F(Prompt, AProviderRemovedDuringItsPromptLivesUntilThePromptEnds) {
    // Neither the weak pointer nor the raw one keeps the provider alive. The test's own shared
    // pointer ends with the block below, so after that only the installation and a running prompt
    // can hold the provider.
    std::weak_ptr<WaitingProvider> watched;
    std::atomic<WaitingProvider*> raw = nullptr;
    {
        auto provider = std::make_shared<WaitingProvider>();
        watched = provider;
        raw = provider.get();
        VxSetPromptProvider(provider);
    }
    std::thread asker([] {
        VXPROMPT prompt = AccountPrompt();
        VxPromptForCredentials(&prompt);
    });
    // The removal has to wait until the provider is entered; before that, the asker could find no
    // provider and the test would show nothing.
    ASSERT_TRUE(vxtest::Eventually([&] { return raw.load()->entered.load(); }));
    VxSetPromptProvider(nullptr);
    // Only the running prompt holds the provider now, which is also what keeps the raw pointer
    // usable on the next line.
    EXPECT_FALSE(watched.expired());
    raw.load()->release = true;
    // Joined before the last check, as the prompt lets go of the provider on the asker's thread.
    asker.join();
    EXPECT_TRUE(watched.expired());
}

} // namespace

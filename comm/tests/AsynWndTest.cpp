/*
 * Tests the library's hidden window: that there is one per process, how its thread ends, and what
 * happens when its class name is already registered. The library starts its window once per
 * process, so tests that need a different beginning register a class in a child process, start the
 * library there and report through the exit code. The first test runs in the test process itself
 * and uses up its one start.
 */
#include "comm/AsynWnd.h"
#include "comm/VPSocketStartup.h"
#include "tests/support/vxtest_eventually.h"

#include <platform/com.h>

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using vxtest::Eventually;

const char kClass[] = "MivoVlxProxyWindow_1";
const char kCaption[] = "VelorixCommWindow";

// The callback must be a plain function pointer and cannot capture, so the counter travels through
// LPARAM. The process check leaves out windows of other test processes running at the same time.
int WindowsOfClassInThisProcess() {
    int count = 0;
    EnumWindows(
        [](HWND hwnd, LPARAM param) {
            char name[64] = {};
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (GetClassNameA(hwnd, name, sizeof name) && std::string(name) == kClass &&
                pid == GetCurrentProcessId())
                ++*reinterpret_cast<int*>(param);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// Registers the library's class name first with another procedure, as a
// module that got there before the library would.
void RegisterClassFirst(WNDPROC proc) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
}

// Runs a check in a fresh process, so that it sees the library not started.
#define IN_FRESH_PROCESS(body) EXPECT_EXIT((body), testing::ExitedWithCode(0), "")

} // namespace

TEST(CAsynWnd, TwoStartsMakeOneHiddenWindowOnItsOwnThread) {
    EXPECT_EQ(CAsynWnd::Start(), 0);
    EXPECT_EQ(CAsynWnd::Start(), 0);
    EXPECT_EQ(WindowsOfClassInThisProcess(), 1);

    const HWND hwnd = FindWindowA(kClass, kCaption);
    ASSERT_NE(hwnd, nullptr);
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
    EXPECT_EQ(pid, GetCurrentProcessId());
    // A different thread owns the window, so the caller of Start need not pump messages.
    EXPECT_NE(tid, GetCurrentThreadId());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_EXSTYLE), 0);
    WNDCLASSEXA wc{};
    ASSERT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), kClass, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    EXPECT_EQ(wc.cbWndExtra, 0);

    // Its thread pumps; other messages reach the default procedure.
    char text[64] = {};
    DWORD_PTR copied = 0;
    // A message sent to another thread's window is answered only if that thread pumps; the timeout
    // turns a hang into a failure.
    ASSERT_TRUE(SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                                    SMTO_NORMAL, 20000, &copied));
    EXPECT_STREQ(text, kCaption);

    // Closed, the window posts the quit message and its thread ends; the
    // library never starts another.
    ASSERT_TRUE(PostMessageA(hwnd, WM_CLOSE, 0, 0));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(hwnd); }));
    // Posting to a thread fails once it has ended, and WM_NULL does nothing while it still runs.
    EXPECT_TRUE(Eventually([&] { return !PostThreadMessageA(tid, WM_NULL, 0, 0); }));
    // Start still reports success from the first time, although the window is gone.
    EXPECT_EQ(CAsynWnd::Start(), 0);
    EXPECT_EQ(WindowsOfClassInThisProcess(), 0);
}

namespace {
LRESULT CALLBACK EarlierProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // DefWindowProcA answers 0 to this message, so a 99 can only have come through this procedure.
    return uMsg == WM_USER + 1 ? 99 : DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK RefusingProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Refusing WM_NCCREATE makes the window's creation fail; the error set here, 5, is what comes
    // back as E_ACCESSDENIED, 0x80070005.
    if (uMsg == WM_NCCREATE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}
} // namespace

TEST(CAsynWnd, AClassRegisteredEarlierKeepsItsProcedureBehindTheLibrarys) {
    // In this style the child runs the test program anew instead of continuing a copy of this
    // process, where an earlier test may have started the window.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The extra parentheses keep the commas in the lambda from splitting the macro's argument.
    IN_FRESH_PROCESS(([] {
        RegisterClassFirst(EarlierProc);
        const bool started = CAsynWnd::Start() == 0;
        const HWND hwnd = FindWindowA(kClass, kCaption);
        DWORD_PTR result = 0;
        const bool forwarded =
            SendMessageTimeoutA(hwnd, WM_USER + 1, 0, 0, SMTO_NORMAL, 20000, &result) && result == 99;
        // WM_DESTROY is still the library's: the thread ends.
        const DWORD tid = GetWindowThreadProcessId(hwnd, nullptr);
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        const bool ended = Eventually([&] { return !PostThreadMessageA(tid, WM_NULL, 0, 0); });
        // The exit code only tells that something failed; this line, shown with the failure, tells
        // which step.
        std::fprintf(stderr, "started %d forwarded %d ended %d\n", started, forwarded, ended);
        std::exit(started && forwarded && ended ? 0 : 1);
    }()));
}

TEST(CAsynWnd, AWindowThatCannotBeCreatedFailsTheStartAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    IN_FRESH_PROCESS(([] {
        RegisterClassFirst(RefusingProc);
        const HRESULT hr = CAsynWnd::Start(); // the failure, not 0
        std::fprintf(stderr, "hr %08x\n", static_cast<unsigned>(hr));
        std::exit(hr == E_ACCESSDENIED && FindWindowA(kClass, nullptr) == nullptr ? 0 : 1);
    }()));
}

TEST(CAsynWnd, AWindowThatCannotBeMadeIsLoggedAndTheSocketsWorkWithoutIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A browser process: its first socket starts the library with the window.
    EXPECT_EXIT(([] {
                    RegisterClassFirst(RefusingProc);
                    // Starts the library by itself, window included, and must give a socket
                    // although the window is refused.
                    const SOCKET hSocket = CreateSocket(IPPROTO_TCP, 0);
                    const bool made = hSocket != INVALID_SOCKET;
                    closesocket(hSocket);
                    // The start count is already 1, so this returns TRUE at once and does not try
                    // the window again.
                    const bool started = VPSocketStartup(2, 2, TRUE);
                    std::exit(made && started && !FindWindowA(kClass, nullptr) ? 0 : 1);
                }()),
                testing::ExitedWithCode(0), "notification window could not be started \\(0x80070005\\)");
}

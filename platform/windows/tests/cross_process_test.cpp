// Windows of another process of the user: found, posted and sent to through
// the window directory, with a real second process (vx_window_peer).

#include "windows/tests/test_window.h"
#include "windows/tests/window_peer_protocol.h"

#include "core/state_root.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace wintest;

namespace {

// vx_window_peer, started with a window of the given class and caption that
// reports to `testWindow`.
class Peer {
public:
    Peer(const char* cls, const char* caption, HWND testWindow)
        : m_process({vxtest::BinDir() + "/vx_window_peer", cls, caption, HandleText(testWindow)}) {
        if (const auto ready = PumpFor(kPeerReady)) {
            m_hwnd = reinterpret_cast<HWND>(ready->wParam);
            m_enableNumber = static_cast<UINT>(ready->lParam);
        }
    }

    pid_t Pid() const { return m_process.Pid(); }
    HWND Handle() const { return m_hwnd; }
    UINT EnableNumber() const { return m_enableNumber; }

    // The exit code, or -1 when it did not end in time. This thread takes
    // its messages meanwhile, as the peer may send to it while it ends.
    int WaitForExit() {
        PumpUntil([this] { return m_process.Ended(); });
        return m_process.Wait(0ms);
    }
    void Kill() { m_process.Kill(); }

private:
    static std::string HandleText(HWND hwnd) {
        char text[32];
        std::snprintf(text, sizeof text, "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
        return text;
    }

    vxtest::ChildProcess m_process;
    HWND m_hwnd = nullptr;
    UINT m_enableNumber = 0;
};

// The test process's own window: answers kBackToTest (x) with 2x.
TestWindow::Handler Doubler() {
    return [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == kBackToTest)
            return static_cast<LRESULT>(w * 2);
        return std::nullopt;
    };
}

std::string Text(int (*get)(HWND, LPSTR, int), HWND hwnd) {
    char buffer[256] = {};
    get(hwnd, buffer, sizeof buffer);
    return buffer;
}

} // namespace

TEST(CrossProcess, PostAndSendReachAWindowFoundByClassAndByCaption) {
    TestWindow mine("Test side", nullptr, WS_POPUP, Doubler());
    Peer peer("VxPeerClass", "Peer Caption", mine.Handle());
    ASSERT_NE(peer.Handle(), nullptr) << "the peer did not report";

    EXPECT_EQ(FindWindowA("VxPeerClass", nullptr), peer.Handle());
    EXPECT_EQ(FindWindowA(nullptr, "peer caption"), peer.Handle());
    EXPECT_EQ(FindWindowA("vxpeerclass", "Peer Caption"), peer.Handle());
    EXPECT_TRUE(IsWindow(peer.Handle()));
    EXPECT_EQ(Text(GetClassNameA, peer.Handle()), "VxPeerClass");
    EXPECT_EQ(Text(GetWindowTextA, peer.Handle()), "Peer Caption");
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(peer.Handle(), &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(peer.Pid()));

    ASSERT_TRUE(PostMessageA(peer.Handle(), kEchoPost, 1234, 0));
    const auto echo = PumpFor(kEchoReply);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->wParam, 1234u);

    EXPECT_EQ(SendMessageA(peer.Handle(), kMultiply, 6, 7), 42);
    // The peer sends back to this process while this thread waits for it.
    EXPECT_EQ(SendMessageA(peer.Handle(), kSendBack, 5, 0), 11);
    EXPECT_EQ(mine.Count(kBackToTest), 1u);

    // Closing the window ends the peer's loop; the window is gone for everyone.
    ASSERT_TRUE(PostMessageA(peer.Handle(), WM_CLOSE, 0, 0));
    EXPECT_EQ(peer.WaitForExit(), 0);
    EXPECT_FALSE(IsWindow(peer.Handle()));
    EXPECT_EQ(FindWindowA("VxPeerClass", nullptr), nullptr);
    EXPECT_FALSE(PostMessageA(peer.Handle(), kEchoPost, 1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(CrossProcess, RegisteredMessagesHaveOneNumberInEveryProcess) {
    TestWindow mine;
    Peer peer("VxPeerRegistered", "", mine.Handle());
    ASSERT_NE(peer.Handle(), nullptr);
    EXPECT_EQ(peer.EnableNumber(), RegisterWindowMessageA("wm_tc_enable"));
    EXPECT_NE(peer.EnableNumber(), RegisterWindowMessageA("WM_TC_DISABLE"));
}

TEST(CrossProcess, OnlyIntegerMessagesCross) {
    TestWindow mine;
    Peer peer("VxPeerPointers", "Pointers", mine.Handle());
    ASSERT_NE(peer.Handle(), nullptr);
    EXPECT_EQ(SendMessageA(peer.Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(PostMessageA(peer.Handle(), WM_TIMER, 1, reinterpret_cast<LPARAM>(&Text)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetWindowTextA(peer.Handle(), "Renamed"));
    EXPECT_EQ(Text(GetWindowTextA, peer.Handle()), "Pointers");
}

TEST(CrossProcess, SendTimesOutWhileThePeerIsBusy) {
    TestWindow mine;
    Peer peer("VxPeerBusy", "", mine.Handle());
    ASSERT_NE(peer.Handle(), nullptr);
    DWORD_PTR result = 0;
    EXPECT_FALSE(SendMessageTimeoutA(peer.Handle(), kStall, 500, 0, SMTO_NORMAL, 50, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // The peer still answers afterwards.
    EXPECT_TRUE(SendMessageTimeoutA(peer.Handle(), kMultiply, 3, 3, SMTO_NORMAL, 20000, &result));
    EXPECT_EQ(result, 9u);
}

TEST(CrossProcess, BroadcastPostsReachOtherProcesses) {
    TestWindow mine;
    Peer peer("VxPeerBroadcast", "", mine.Handle());
    ASSERT_NE(peer.Handle(), nullptr);
    ASSERT_TRUE(PostMessageA(HWND_BROADCAST, kEchoPost, 77, 0));
    const auto echo = PumpFor(kEchoReply);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->wParam, 77u);
}

TEST(CrossProcess, ADeadProcessesWindowsAreNotFoundAndItsFilesGo) {
    TestWindow mine;
    Peer peer("VxPeerDoomed", "Doomed", mine.Handle());
    ASSERT_NE(peer.Handle(), nullptr);
    const HWND hwnd = peer.Handle();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08x", static_cast<unsigned>(peer.Pid()));
    const auto directory = platform::RuntimeDir().value() / "windows";
    const auto filesOfPeer = [&] {
        int count = 0;
        for (const auto& file : std::filesystem::directory_iterator(directory))
            count += file.path().filename().string().rfind(prefix, 0) == 0;
        return count;
    };
    EXPECT_GE(filesOfPeer(), 3); // its window, lock and socket

    peer.Kill(); // no chance to clean up after itself
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindowA("VxPeerDoomed", nullptr), nullptr);
    EXPECT_FALSE(PostMessageA(hwnd, kEchoPost, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessageA(hwnd, kMultiply, 1, 1), 0);
    EXPECT_EQ(filesOfPeer(), 0);
}

TEST(RegisteredNames, SurviveADamagedTableFile) {
    // Lines that do not parse are skipped, and a line torn by a writer that
    // died does not swallow the next one.
    RegisterWindowMessageA("VxBeforeDamage");
    {
        std::ofstream table(platform::RuntimeDir().value() / "atoms", std::ios::app);
        table << "zzzz not a number\nc0 short\nf000 Planted\n1234 Below the range\nf002 Tor";
    }
    EXPECT_EQ(RegisterWindowMessageA("planted"), 0xF000u);
    EXPECT_EQ(RegisterWindowMessageA("Below the range"), 0xF003u);
    EXPECT_EQ(RegisterWindowMessageA("VxAfterDamage"), 0xF004u);
    EXPECT_EQ(RegisterWindowMessageA("Tor"), 0xF002u);
}

TEST(WindowDirectory, DamagedEntriesAreSkipped) {
    TestWindow mine("Intact"); // this process now publishes, so its id counts as alive
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08x", static_cast<unsigned>(::getpid()));
    const auto directory = platform::RuntimeDir().value() / "windows";
    const std::pair<const char*, std::string> damaged[] = {
        {"0000fff0", "VXW1 1 1 18446744073709551615 1\nx"}, // lengths that overflow
        {"0000fff1", "VXW1 1 1 5 50\nshort"},               // lengths beyond the file
        {"0000fff2", "not an entry at all"},
        {"0000fff3", ""},
    };
    for (const auto& [low, text] : damaged)
        std::ofstream(directory / (std::string(prefix) + low + ".win"), std::ios::binary) << text;

    int found = 0;
    EnumWindows(
        [](HWND, LPARAM count) {
            ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(FindWindowA(nullptr, "Intact"), mine.Handle());
    const auto bogus = reinterpret_cast<HWND>((static_cast<uintptr_t>(::getpid()) << 32) | 0xfff0);
    EXPECT_FALSE(IsWindow(bogus));
    EXPECT_EQ(GetClassNameA(bogus, prefix, sizeof prefix), 0);
}

// Finding windows and registered messages within one process (the
// cross-process cases are in cross_process_test.cpp).

#include "windows/tests/test_window.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Returns the handles in the order EnumWindows reports them. The top window walk below compares
// whole vectors, so this order must be kept, not sorted.
std::vector<HWND> TopLevel() {
    std::vector<HWND> found;
    // EnumWindows takes a plain function pointer, so the lambda can't capture, and the vector
    // travels through the LPARAM instead.
    EnumWindows(
        [](HWND hwnd, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

bool Contains(const std::vector<HWND>& list, HWND hwnd) {
    return std::find(list.begin(), list.end(), hwnd) != list.end();
}

} // namespace

TEST(FindWindow, ByClassByCaptionOrBothWithoutCase) {
    TestWindow one("Vero Rivuvizezuv Udodiv");
    TestWindow two("Other");
    EXPECT_EQ(FindWindowA(nullptr, "vero rivuvizezuv udodiv"), one.Handle());
    // With both a class and a caption given, one window has to match both, each compared without
    // case.
    EXPECT_EQ(FindWindowA("vxtestwindow", "OTHER"), two.Handle());
    EXPECT_EQ(FindWindowA("NoSuchClass", nullptr), nullptr);
    EXPECT_EQ(FindWindowA(TestWindow::kClass, "Missing"), nullptr);

    // Walking all windows of a class with hwndChildAfter.
    std::vector<HWND> ofClass;
    // h is both the last result and the place to resume. It starts null to search from the first
    // window, and the null after the last match ends the loop.
    for (HWND h = nullptr; (h = FindWindowExA(nullptr, h, TestWindow::kClass, nullptr));)
        ofClass.push_back(h);
    // The exact count holds only while no other window of this class is open, so windows of
    // earlier tests must be destroyed by now.
    EXPECT_EQ(ofClass.size(), 2u);
    EXPECT_TRUE(Contains(ofClass, one.Handle()));
    EXPECT_TRUE(Contains(ofClass, two.Handle()));
}

TEST(FindWindow, MessageOnlyAndChildWindowsAreNotTopLevel) {
    TestWindow top("Top");
    TestWindow messageOnly("Message only", HWND_MESSAGE);
    TestWindow child("Child", top.Handle(), WS_CHILD);
    ASSERT_NE(messageOnly.Handle(), nullptr);
    ASSERT_NE(child.Handle(), nullptr);

    const auto all = TopLevel();
    EXPECT_TRUE(Contains(all, top.Handle()));
    EXPECT_FALSE(Contains(all, messageOnly.Handle()));
    EXPECT_FALSE(Contains(all, child.Handle()));
    EXPECT_EQ(FindWindowA(nullptr, "Message only"), nullptr);
    // A message-only window is found only when HWND_MESSAGE is named as the parent; the null
    // parent in the line before searches top-level windows.
    EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, nullptr, "Message only"), messageOnly.Handle());
    EXPECT_EQ(FindWindowExA(top.Handle(), nullptr, nullptr, "Child"), child.Handle());
    // GetParent gives null here, not the HWND_MESSAGE value the window was created with.
    EXPECT_EQ(GetParent(messageOnly.Handle()), nullptr);
}

TEST(FindWindow, TopWindowWalkVisitsEveryTopLevelWindowOnce) {
    TestWindow a("A"), b("B"), c("C");
    std::vector<HWND> walked;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        walked.push_back(h);
    // Comparing the vectors checks the order as well as the members: GW_HWNDNEXT has to follow the
    // order of EnumWindows.
    EXPECT_EQ(walked, TopLevel());
    for (const HWND h : {a.Handle(), b.Handle(), c.Handle()})
        EXPECT_EQ(std::count(walked.begin(), walked.end(), h), 1);
    EXPECT_EQ(GetWindow(walked.back(), GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(walked.back(), GW_HWNDPREV), walked.size() > 1 ? walked[walked.size() - 2] : nullptr);
    EXPECT_EQ(GetWindow(walked.back(), GW_HWNDFIRST), walked.front());
}

TEST(FindWindow, EnumerationStopsWhenTheCallbackSaysSo) {
    TestWindow a("A"), b("B");
    int calls = 0;
    // EnumWindows passes on the callback's FALSE as its own result. Two windows are open, so a
    // count of one shows that the second was not visited.
    EXPECT_FALSE(EnumWindows(
        [](HWND, LPARAM count) {
            ++*reinterpret_cast<int*>(count);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&calls)));
    EXPECT_EQ(calls, 1);
}

TEST(RegisterWindowMessage, SameNumberForTheSameNameWithoutCase) {
    const UINT enable = RegisterWindowMessageA("WM_TC_ENABLE");
    const UINT disable = RegisterWindowMessageA("WM_TC_DISABLE");
    // Registered messages lie in 0xC000 to 0xFFFF, apart from the WM_USER and WM_APP ranges, and 0
    // is left to mean failure.
    EXPECT_GE(enable, 0xC000u);
    EXPECT_LE(enable, 0xFFFFu);
    EXPECT_NE(enable, disable);
    EXPECT_EQ(RegisterWindowMessageA("wm_tc_enable"), enable);
    EXPECT_EQ(RegisterWindowMessageA("TaskbarCreated"), RegisterWindowMessageA("TASKBARCREATED"));
    for (const char* bad : {"", "line\nbreak"}) {
        EXPECT_EQ(RegisterWindowMessageA(bad), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
    // An atom name may have at most 255 characters, so 256 is the shortest length that is too
    // long.
    EXPECT_EQ(RegisterWindowMessageA(std::string(256, 'x').c_str()), 0u);
}

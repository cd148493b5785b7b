// Window classes, creation and destruction, attributes and texts.

#include "windows/tests/test_window.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace wintest;

namespace {

// Adds nothing to the default handling; its address is what the class tests compare with the
// registered procedure.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Returns the class atom, or 0 when registration fails. The class outlasts the test unless the
// test unregisters it, so the tests use different names.
ATOM Register(const char* name, int extraBytes = 0) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PlainProc;
    wc.cbWndExtra = extraBytes;
    wc.lpszClassName = name;
    return RegisterClassExA(&wc);
}

// `cls` may be a name or a MAKEINTATOM value. Nothing here destroys the window: that is left to
// the caller or to the end of the calling thread.
HWND Create(const char* cls, const char* caption = "", HWND parent = nullptr, DWORD style = WS_POPUP) {
    return CreateWindowExA(0, cls, caption, style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

} // namespace

TEST(WindowClass, NamesAreUniqueWithoutCaseAndFoundByNameOrAtom) {
    const ATOM atom = Register("VxClassA");
    ASSERT_NE(atom, 0);
    // Atoms of registered names start at 0xC000; smaller values are plain integer atoms.
    EXPECT_GE(atom, 0xC000);
    EXPECT_EQ(Register("VXCLASSA"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    WNDCLASSEXA info{};
    EXPECT_EQ(GetClassInfoExA(nullptr, "vxclassa", &info), atom);
    EXPECT_EQ(info.lpfnWndProc, &PlainProc);
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_STREQ(info.lpszClassName, "VxClassA");
    EXPECT_TRUE(GetClassInfoExA(nullptr, MAKEINTATOM(atom), &info));

    const HWND byAtom = Create(MAKEINTATOM(atom));
    ASSERT_NE(byAtom, nullptr);
    char name[64];
    // The result counts characters without the NUL: "VxClassA" gives 8, and a buffer of 4 holds
    // "VxC" and its NUL, giving 3.
    EXPECT_EQ(GetClassNameA(byAtom, name, sizeof name), 8);
    EXPECT_STREQ(name, "VxClassA");
    EXPECT_EQ(GetClassNameA(byAtom, name, 4), 3);
    EXPECT_STREQ(name, "VxC");

    // A class cannot go while a window of it exists, so the same call succeeds only after the
    // window is destroyed.
    EXPECT_FALSE(UnregisterClassA("VxClassA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    EXPECT_TRUE(DestroyWindow(byAtom));
    EXPECT_TRUE(UnregisterClassA("VxClassA", nullptr));
    EXPECT_FALSE(GetClassInfoExA(nullptr, "VxClassA", &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_EQ(Create("VxClassA"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(WindowClass, RejectsIncompleteRegistrations) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = "VxNoProc";
    EXPECT_EQ(RegisterClassExA(&wc), 0); // no window procedure
    wc.lpfnWndProc = PlainProc;
    // The procedure is set by now, so the wrong structure size is the one thing left to refuse.
    wc.cbSize = 12;
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegisterClassA(nullptr), 0);
}

TEST(Window, LifeSeesCreationAndDestructionMessagesInOrder) {
    // Declared outside the block, so the list copied from the window can still be compared once
    // the object is gone.
    std::vector<UINT> order;
    HWND during = nullptr;
    {
        TestWindow window("Life", nullptr, WS_POPUP, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
            if (message == WM_DESTROY)
                during = IsWindow(hwnd) ? hwnd : nullptr; // still valid while it is destroyed
            return std::nullopt;
        });
        ASSERT_NE(window.Handle(), nullptr);
        EXPECT_TRUE(IsWindow(window.Handle()));
        EXPECT_TRUE(DestroyWindow(window.Handle()));
        EXPECT_FALSE(IsWindow(window.Handle()));
        EXPECT_EQ(during, window.Handle());
        order = window.Seen();
        // The handle is dead by now, so this fails, and the destructor's IsWindow check skips a
        // further attempt.
        EXPECT_FALSE(DestroyWindow(window.Handle()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

// A refusal is undone only as far as creation got. FALSE from WM_NCCREATE means WM_CREATE is not
// sent and WM_NCDESTROY alone follows; -1 from WM_CREATE comes a step later, so WM_DESTROY and
// WM_NCDESTROY both follow.
TEST(Window, ProcedureCanRefuseCreation) {
    struct Case {
        UINT message;
        LRESULT refusal;
        std::vector<UINT> expected;
    };
    for (const Case& c : {Case{WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
                          Case{WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}}}) {
        TestWindow window("Refused", nullptr, WS_POPUP,
                          [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                              if (message == c.message)
                                  return c.refusal;
                              return std::nullopt;
                          });
        // The object outlives the refused window: its handle is null, but the messages it recorded
        // can still be read.
        EXPECT_EQ(window.Handle(), nullptr) << c.message;
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << c.message;
        EXPECT_EQ(window.Seen(), c.expected) << c.message;
        EXPECT_EQ(FindWindowA(TestWindow::kClass, "Refused"), nullptr);
    }
}

TEST(Window, DestroyingAParentDestroysItsChildrenFirst) {
    TestWindow parent("Parent");
    TestWindow child("Child", parent.Handle(), WS_CHILD);
    ASSERT_NE(child.Handle(), nullptr);
    EXPECT_EQ(GetParent(child.Handle()), parent.Handle());
    EXPECT_EQ(GetTopWindow(parent.Handle()), child.Handle());
    EXPECT_TRUE(DestroyWindow(parent.Handle()));
    EXPECT_FALSE(IsWindow(child.Handle()));
    // The record belongs to the child's own object, so it stays readable after the parent has
    // taken the window down.
    EXPECT_EQ(child.Count(WM_NCDESTROY), 1u);
    EXPECT_EQ(Create(TestWindow::kClass, "", nullptr, WS_CHILD), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
}

TEST(Window, LongValuesUserDataAndExtraBytes) {
    // Room for two LONG_PTR values, so with 8-byte values the valid offsets run from 0 to 8.
    ASSERT_NE(Register("VxExtraBytes", 2 * sizeof(LONG_PTR)), 0);
    const HWND hwnd = Create("VxExtraBytes", "", nullptr, WS_POPUP | WS_CAPTION);
    ASSERT_NE(hwnd, nullptr);

    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 0);
    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0x1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 0x1234);
    // The setter returns the value it replaces, here the initial 0. Writing the second slot must
    // leave the first untouched, which the read at offset 0 checks.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, sizeof(LONG_PTR), -7), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, sizeof(LONG_PTR)), -7);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 0), 0);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE), static_cast<LONG>(WS_POPUP | WS_CAPTION));

    // With 8-byte values and 16 extra bytes, offset 9 would run one byte past the end, 16 starts
    // at the end, and -100 names no attribute.
    for (const int bad :
         {static_cast<int>(sizeof(LONG_PTR)) + 1, 2 * static_cast<int>(sizeof(LONG_PTR)), -100}) {
        // 0 is also a legitimate value, so only the last error tells a failed read from a stored
        // zero; clearing it keeps an earlier error from passing for this one.
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtrA(hwnd, bad), 0) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << bad;
    }
    // Pointers do not fit the 32-bit forms.
    EXPECT_EQ(GetWindowLongA(hwnd, GWLP_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

namespace {
// Must hold the replaced procedure before Subclass gets a message that it passes on.
WNDPROC g_previous;
// Answers WM_USER + 1 itself and forwards the rest, so the replaced procedure does not see that
// one message.
LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1)
        return 77;
    return CallWindowProcA(g_previous, hwnd, message, wParam, lParam);
}
} // namespace

TEST(Window, SubclassingReplacesTheProcedureAndChainsToThePrevious) {
    TestWindow window("Before", nullptr, WS_POPUP,
                      [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                          if (message == WM_USER + 2)
                              return 5;
                          return std::nullopt;
                      });
    // The swap returns TestWindow's own procedure. WM_USER + 1 then yields 77 and stays out of the
    // window's record, while WM_USER + 2 travels down the chain to the handler and yields 5.
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    ASSERT_NE(g_previous, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(window.Handle(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Subclass));
    EXPECT_EQ(SendMessageA(window.Handle(), WM_USER + 1, 0, 0), 77);
    EXPECT_EQ(SendMessageA(window.Handle(), WM_USER + 2, 0, 0), 5);
    EXPECT_EQ(window.Count(WM_USER + 1), 0u);
    EXPECT_EQ(SetWindowLongPtrA(window.Handle(), GWLP_WNDPROC, 0), 0); // a null procedure is refused
    EXPECT_EQ(GetWindowLongPtrA(window.Handle(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Subclass));
}

TEST(Window, TextGoesThroughTheProcedureAndIsTruncatedToTheBuffer) {
    TestWindow window("First caption");
    char text[64];
    EXPECT_EQ(GetWindowTextA(window.Handle(), text, sizeof text), 13);
    EXPECT_STREQ(text, "First caption");
    // A buffer of 6 takes five characters and the NUL; a size of 0 leaves no room even for the
    // NUL, so nothing is copied.
    EXPECT_EQ(GetWindowTextA(window.Handle(), text, 6), 5);
    EXPECT_STREQ(text, "First");
    EXPECT_EQ(GetWindowTextA(window.Handle(), text, 0), 0);

    EXPECT_TRUE(SetWindowTextA(window.Handle(), "Second"));
    // The new caption arrives as a WM_SETTEXT message, which the recording procedure sees before
    // default handling stores it.
    EXPECT_EQ(window.Count(WM_SETTEXT), 1u);
    EXPECT_EQ(GetWindowTextLengthA(window.Handle()), 6);
    EXPECT_EQ(FindWindowA(nullptr, "Second"), window.Handle());
    EXPECT_EQ(FindWindowA(nullptr, "First caption"), nullptr);

    // Another thread reads the caption without waiting for this one to pump.
    std::string seen;
    // The owner thread blocks in join and takes no messages, so a read that needed its answer
    // would hang here.
    std::thread([&] {
        char buffer[64] = {};
        GetWindowTextA(window.Handle(), buffer, sizeof buffer);
        seen = buffer;
    }).join();
    EXPECT_EQ(seen, "Second");
}

TEST(Window, OwnerThreadAndProcessAreReported) {
    TestWindow window;
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(window.Handle(), &pid);
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(::getpid()));
    DWORD otherTid = 0;
    // The other window is created and destroyed inside the lambda, because only the thread that
    // owns a window may destroy it.
    std::thread([&] {
        TestWindow other;
        otherTid = GetWindowThreadProcessId(other.Handle(), nullptr);
    }).join();
    EXPECT_NE(otherTid, tid);
    EXPECT_EQ(GetWindowThreadProcessId(nullptr, &pid), 0u);
}

TEST(Window, OnlyTheOwnerThreadDestroysAWindow) {
    TestWindow window;
    // Starts as TRUE, so that FALSE afterwards can only come from the call.
    BOOL destroyed = TRUE;
    DWORD error = 0;
    std::thread([&] {
        destroyed = DestroyWindow(window.Handle());
        // The last error is kept per thread, so it has to be read here and not after the join.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(window.Handle()));
}

TEST(Window, WindowsOfAThreadEndWithIt) {
    HWND hwnd = nullptr;
    // Registered on the test's thread and used on another: classes belong to the process, not to a
    // thread.
    Register("VxThreadBound");
    // The thread leaves its window undestroyed. join returns only after the thread's thread-local
    // destructors have run, so the checks below see the finished cleanup.
    std::thread([&] {
        hwnd = Create("VxThreadBound", "Thread bound");
        EXPECT_EQ(FindWindowA(nullptr, "Thread bound"), hwnd);
    }).join();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindowA(nullptr, "Thread bound"), nullptr);
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
}

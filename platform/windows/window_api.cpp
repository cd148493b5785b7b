// Creating and destroying windows, their procedures and attributes.

#include "kernel/process_identity.h"
#include "windows/message_server.h"
#include "windows/text.h"
#include "windows/thread_queues.h"
#include "windows/window_info.h"

#include <platform/kernel.h>
#include <platform/windows.h>

#include <unistd.h>

using namespace platform;

namespace {

// Lets the user's other processes find this process's windows and message them.
void MakeProcessReachable() {
    // Claim has to come first: it deletes files that begin with this process's id, apart from the
    // lock file, and would take a socket made earlier with them.
    auto& directory = WindowDirectory::Instance();
    if (directory.Claim())
        MessageServer::Instance().Start(directory.SocketPath(CurrentPid()));
}

// Child windows stay out of the directory, so other processes cannot look them up by handle.
bool IsPublished(const Window& window) {
    return window.IsTopLevel() || window.IsMessageOnly();
}

// A window procedure that refused creation says why, or the caller gets a
// general failure rather than a false success.
void FailCreation() {
    if (GetLastError() == ERROR_SUCCESS)
        SetLastError(ERROR_GEN_FAILURE);
}

} // namespace

// Checks the class and parent, registers the window, then sends WM_NCCREATE and WM_CREATE before
// making it visible to other processes. A zero answer to the first or -1 to the second undoes the
// creation and returns null. The procedure is read anew for each message because a handler may
// replace it through GWLP_WNDPROC.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam) {
    const auto cls = lpClassName ? ClassTable::Instance().Find(lpClassName) : nullptr;
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // LocalWindow has already set the error, so a parent from another process fails with
    // ERROR_ACCESS_DENIED.
    if (hWndParent && hWndParent != HWND_MESSAGE && !LocalWindow(hWndParent))
        return nullptr;
    if ((dwStyle & WS_CHILD) && (!hWndParent || hWndParent == HWND_MESSAGE)) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }

    auto& table = WindowTable::Instance();
    const HWND hwnd = table.NewHandle();
    // CREATESTRUCTA lists height before width and y before x, hence the reversed order. The class
    // name comes from the class itself, so the procedure sees a name even when the caller passed
    // an atom.
    CREATESTRUCTA create{lpParam,
                         hInstance,
                         hMenu,
                         hWndParent,
                         nHeight,
                         nWidth,
                         Y,
                         X,
                         static_cast<LONG>(dwStyle),
                         lpWindowName,
                         cls->name.c_str(),
                         dwExStyle};
    const auto window = std::make_shared<Window>(hwnd, cls, ThreadQueues::Instance().Current(), create);
    // The window must be in the table before the first message, since the procedure may already
    // pass the handle to calls that look it up.
    table.Add(window);

    // Cleared so that FailCreation can tell an error set by the procedure from one left over from
    // before.
    SetLastError(ERROR_SUCCESS);
    if (!CallWindowProcA(window->Proc(), hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        FailCreation();
        CallWindowProcA(window->Proc(), hwnd, WM_NCDESTROY, 0, 0);
        table.Remove(hwnd);
        return nullptr;
    }
    if (CallWindowProcA(window->Proc(), hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        FailCreation();
        // Saved because the handlers that DestroyWindow runs may change the last error.
        const DWORD error = GetLastError();
        DestroyWindow(hwnd);
        SetLastError(error);
        return nullptr;
    }
    // A WM_CREATE handler may have destroyed the window and still returned success. Publishing it
    // then would leave an entry that nothing withdraws, as DestroyWindow has already passed that
    // step.
    if (IsPublished(*window) && !window->IsDestroying()) {
        MakeProcessReachable();
        WindowDirectory::Instance().Publish(EntryOf(*window));
    }
    return hwnd;
}

// Only the owner thread may destroy a window. BeginDestroy lets a single call through, which ends
// the recursion when a handler calls DestroyWindow again. Children are torn down completely before
// the parent gets WM_DESTROY, and the local shared_ptr keeps the object alive until the return.
BOOL DestroyWindow(HWND hWnd) {
    const auto window = LocalWindow(hWnd);
    if (!window)
        return FALSE;
    if (window->ThreadId() != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!window->BeginDestroy())
        return TRUE; // already on its way, e.g. DestroyWindow again from WM_DESTROY
    auto& table = WindowTable::Instance();
    for (const auto& child : table.OfThread(window->ThreadId()))
        if (child->Parent() == hWnd)
            DestroyWindow(child->Handle());
    // Withdrawn before the handlers run, so other processes stop finding the window while it is
    // being taken down.
    WindowDirectory::Instance().Withdraw(hWnd);
    CallWindowProcA(window->Proc(), hWnd, WM_DESTROY, 0, 0);
    CallWindowProcA(window->Proc(), hWnd, WM_NCDESTROY, 0, 0);
    if (const auto queue = window->Queue())
        queue->RemoveWindow(hWnd);
    // Removed last, so that the handle still resolves inside the WM_DESTROY and WM_NCDESTROY
    // handlers.
    table.Remove(hWnd);
    return TRUE;
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A missing procedure answers 0, which CreateWindowExA takes as a refusal of WM_NCCREATE.
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_NCCREATE:
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SETTEXT:
        if (const auto window = LocalWindow(hWnd)) {
            window->SetCaption(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
            // Update writes only entries already published. A caption set during WM_CREATE is
            // therefore not written here; it reaches the directory when CreateWindowExA publishes
            // the window.
            if (IsPublished(*window))
                WindowDirectory::Instance().Update(EntryOf(*window));
            return TRUE;
        }
        return FALSE;
    case WM_GETTEXT:
        if (const auto window = LocalWindow(hWnd))
            return CopyText(window->Caption(), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        return 0;
    case WM_GETTEXTLENGTH:
        if (const auto window = LocalWindow(hWnd))
            return static_cast<LRESULT>(window->Caption().size());
        return 0;
    default:
        return 0;
    }
}

// Zero can be a stored value or a failure, and success leaves the last error alone, so a caller
// who must tell them apart clears it first.
LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) {
    const auto window = LocalWindow(hWnd);
    if (!window)
        return 0;
    const auto value = window->GetLong(nIndex);
    if (!value)
        SetLastError(ERROR_INVALID_INDEX);
    return value.value_or(0);
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    const auto window = LocalWindow(hWnd);
    if (!window)
        return 0;
    const auto previous = window->SetLong(nIndex, dwNewLong);
    if (!previous)
        SetLastError(ERROR_INVALID_INDEX);
    return previous.value_or(0);
}

namespace {
// Indexes that hold pointers do not fit the 32-bit forms.
bool FitsLong(int index) {
    return index != GWLP_WNDPROC && index != GWLP_HINSTANCE && index != GWLP_HWNDPARENT;
}
} // namespace

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    if (!FitsLong(nIndex)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(GetWindowLongPtrA(hWnd, nIndex));
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (!FitsLong(nIndex)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(SetWindowLongPtrA(hWnd, nIndex, dwNewLong));
}

int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    const auto entry = DescribeWindow(hWnd);
    return entry ? CopyText(entry->className, lpClassName, nMaxCount) : 0;
}

// The caption of a window of another thread or process is read directly, so
// that a busy owner cannot block the caller.
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    // The owner thread asks through WM_GETTEXT, so a procedure that supplies its own text is
    // heard.
    if (const auto window = WindowTable::Instance().Find(hWnd);
        window && window->ThreadId() == GetCurrentThreadId())
        return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                             reinterpret_cast<LPARAM>(lpString)));
    const auto entry = DescribeWindow(hWnd);
    return entry ? CopyText(entry->caption, lpString, nMaxCount) : 0;
}

int GetWindowTextLengthA(HWND hWnd) {
    const auto entry = DescribeWindow(hWnd);
    return entry ? static_cast<int>(entry->caption.size()) : 0;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!LocalWindow(hWnd))
        return FALSE;
    return static_cast<BOOL>(SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)));
}

BOOL IsWindow(HWND hWnd) {
    // This process's handles are settled by the table alone, which also knows child windows. Other
    // processes' handles are looked up in the directory, where only published windows appear.
    if (ProcessOfHandle(hWnd) == CurrentPid())
        return WindowTable::Instance().Find(hWnd) != nullptr;
    return hWnd && WindowDirectory::Instance().Find(hWnd).has_value();
}

HWND GetParent(HWND hWnd) {
    const auto window = LocalWindow(hWnd);
    // HWND_MESSAGE is a marker and not a window, so it is not handed out as a parent.
    return window && !window->IsMessageOnly() ? window->Parent() : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    const auto entry = DescribeWindow(hWnd);
    if (!entry)
        return 0;
    if (lpdwProcessId)
        *lpdwProcessId = static_cast<DWORD>(ProcessOfHandle(hWnd));
    return entry->threadId;
}

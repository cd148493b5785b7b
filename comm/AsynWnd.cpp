/*
 * Runs a window on a thread of its own and pumps its messages until WM_QUIT. Start launches Create
 * with a duplicate of a ready event, then waits for the event, the thread's exit or the time
 * limit. Create signals the event once the window exists, then dispatches messages to WindowProc
 * while holding the critical section, which therefore has to be initialised before the thread
 * starts.
 */
#include "comm/AsynWnd.h"

#include <platform/com.h>

namespace {

const char kClassName[] = "MivoVlxProxyWindow_1";
const char kWindowName[] = "VelorixCommWindow";
const DWORD kStartTimeoutMs = 5000;

} // namespace

LONG CAsynWnd::s_lStartCount = 0;
HWND CAsynWnd::s_hWnd = nullptr;
WNDPROC CAsynWnd::s_pfnPrevWndProc = nullptr;
CRITICAL_SECTION CAsynWnd::s_csWindow;
HANDLE CAsynWnd::s_hThread = nullptr;

HRESULT CAsynWnd::Start() {
    // The interlocked count lets one of several racing callers through; the others return at once,
    // even while the window is still being made.
    if (InterlockedIncrement(&s_lStartCount) > 1)
        return 0;

    const HANDLE hReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!hReady)
        return HRESULT_FROM_WIN32(GetLastError());
    InitializeCriticalSection(&s_csWindow);

    // The thread gets a handle of its own to the event: when the wait below
    // gives up first and closes ours, its late SetEvent still reaches the
    // event and not whatever object a reused handle value would name.
    HANDLE hThreadReady = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), hReady, GetCurrentProcess(), &hThreadReady, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        CloseHandle(hReady);
        return hr;
    }
    unsigned uThreadId = 0;
    s_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Create, hThreadReady, 0, &uThreadId));
    if (!s_hThread) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        CloseHandle(hThreadReady);
        CloseHandle(hReady);
        return hr;
    }

    // A thread that cannot make its window ends at once; its exit code (the
    // last error of the failed step) is then the result, without waiting out
    // the whole time.
    const HANDLE ahWait[2] = {hReady, s_hThread};
    // With both handles signalled the wait reports the lower index, so a thread that became ready
    // and then ended still counts as started. A timeout takes the path to the final return of 0.
    const DWORD dwWait = WaitForMultipleObjects(2, ahWait, FALSE, kStartTimeoutMs);
    CloseHandle(hReady);
    if (dwWait == WAIT_OBJECT_0 + 1) {
        DWORD dwExitCode = 0;
        GetExitCodeThread(s_hThread, &dwExitCode);
        // Exit code 0 would convert to S_OK, so it is reported as E_FAIL.
        return dwExitCode ? HRESULT_FROM_WIN32(dwExitCode) : E_FAIL;
    }
    return 0;
}

unsigned __stdcall CAsynWnd::Create(void* pvReadyEvent) {
    const HANDLE hReady = pvReadyEvent;
    const auto fail = [hReady] {
        // The error is read first because CloseHandle may change it. The event stays unsignalled
        // here; the thread's end is what wakes Start.
        const DWORD dwError = GetLastError();
        CloseHandle(hReady);
        return static_cast<unsigned>(dwError);
    };

    const HINSTANCE hInstance = GetModuleHandleA(nullptr);
    if (!hInstance)
        return fail();

    WNDCLASSA wc{};
    if (!GetClassInfoA(hInstance, kClassName, &wc)) {
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = WindowProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = hInstance;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = kClassName;
        if (!RegisterClassA(&wc))
            return fail();
    }

    s_hWnd = CreateWindowExA(0, kClassName, kWindowName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    if (!s_hWnd)
        return fail();

    const auto pfnPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CAsynWnd::WindowProc)));
    // A class registered above already names WindowProc, so the swap returns that same address.
    // Storing it would make WindowProc call itself without end; left null, it selects
    // DefWindowProcA.
    if (pfnPrevious != &CAsynWnd::WindowProc)
        s_pfnPrevWndProc = pfnPrevious;

    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    SetEvent(hReady);
    CloseHandle(hReady);

    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and -1 on an error, and either ends the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        EnterCriticalSection(&s_csWindow);
        DispatchMessageA(&msg);
        LeaveCriticalSection(&s_csWindow);
    }
    return 0;
}

LRESULT CALLBACK CAsynWnd::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (s_pfnPrevWndProc)
        return CallWindowProcA(s_pfnPrevWndProc, hWnd, uMsg, wParam, lParam);
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

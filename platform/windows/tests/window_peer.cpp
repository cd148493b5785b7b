// A second process for the cross-process tests: it owns one top-level window
// and answers the test process's messages.
//
//   vx_window_peer <class> <caption> <test window handle, hex>
//
// Once its window exists it posts kPeerReady to the test window (wParam: its
// window, lParam: the number of "WM_TC_ENABLE" here). It then answers:
//   kEchoPost (posted, x)        posts kEchoReply (x) back
//   kMultiply (sent, a, b)       returns a * b
//   kSendBack (sent, x)          sends kBackToTest (x) to the test window and
//                                returns its result + 1
//   kStall (sent, ms)            answers after that many milliseconds
//   WM_CLOSE                     destroys the window and ends with exit code 0
#include "windows/tests/window_peer_protocol.h"

#include <platform/windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

HWND g_testWindow;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kEchoPost:
        PostMessageA(g_testWindow, kEchoReply, wParam, 0);
        return 0;
    case kMultiply:
        return static_cast<LRESULT>(wParam) * lParam;
    case kSendBack:
        return SendMessageA(g_testWindow, kBackToTest, wParam, 0) + 1;
    case kStall:
        std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
        return 1;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vx_window_peer <class> <caption> <test window>\n");
        return 2;
    }
    g_testWindow = reinterpret_cast<HWND>(std::strtoull(argv[3], nullptr, 16));
    WNDCLASSA wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = argv[1];
    if (!RegisterClassA(&wc))
        return 3;
    const HWND hwnd =
        CreateWindowExA(0, argv[1], argv[2], WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return 4;
    if (!PostMessageA(g_testWindow, kPeerReady, reinterpret_cast<WPARAM>(hwnd),
                      RegisterWindowMessageA("WM_TC_ENABLE")))
        return 5;
    MSG msg;
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0)
        DispatchMessageA(&msg);
    return got == 0 ? static_cast<int>(msg.wParam) : 6;
}

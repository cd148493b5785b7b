// vxproxy: the local proxy without its tray program, for tests, benchmarks
// and scripts, and where there is no display. It starts the connection
// manager from the registry as the client program does, receives the
// connections' status notices in a window with the main window's caption,
// prints them and the listeners, and stops cleanly on SIGTERM or SIGINT.
// docs/vxproxy.md describes it.

#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "comm/VPSocketStartup.h"
#include "tools/vxproxy/HostWindow.h"
#include "tools/vxproxy/Print.h"
#include "tools/vxproxy/ProxyStart.h"
#include "tools/vxproxy/StopSignals.h"

#include <platform/windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText = "usage: vxproxy [--direct] [--log]\n"
                               "  --direct  Direct Mode: the HTTP port fetches straight from the origins\n"
                               "  --log     diagnostics on stderr\n";

int Fail(const std::string& problem) {
    std::fprintf(stderr, "vxproxy: %s\n", problem.c_str());
    return kFailed;
}

} // namespace

int main(int argc, char** argv) {
    bool bForceDirect = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--direct")) {
            bForceDirect = true;
        } else if (!std::strcmp(argv[i], "--log")) {
            vxproxy::EnableLog();
        } else {
            std::fprintf(stderr, "vxproxy: unknown option %s\n%s", argv[i], kUsageText);
            return kUsage;
        }
    }

    vxproxy::StopSignals stopSignals; // before any thread starts
    if (!VPSocketStartup(2, 2, FALSE))
        return Fail("Windows Sockets cannot start");
    std::string problem;
    const std::optional<vxproxy::ProxyStart> start = vxproxy::ReadProxyStart(bForceDirect, problem);
    if (!start)
        return Fail(problem);

    VP_ConnectionManager manager(CreateHTTPConnection, CreatePOP3Connection, CreateSMTPConnection);
    vxproxy::HostWindow window(manager);
    if (!window.Create())
        return Fail("the main window cannot be made (error " + std::to_string(GetLastError()) + ")");
    stopSignals.PostCloseTo(window.Handle());

    vxproxy::Apply(*start, manager);
    vxproxy::Log("web acceleration %s, HTTP port %u, %s, account \"%s\" %s, quality %u",
                 start->bHTTPEnabled ? "on" : "off", static_cast<unsigned>(start->dwHTTPPort),
                 start->bDirect ? "Direct Mode" : "through the accelerator server", start->sUserID.c_str(),
                 start->bAuthenticate ? "logs in" : "does not log in", static_cast<unsigned>(start->dwQF));
    manager.LoadListeners(start->bHTTPEnabled);
    const HRESULT hr = manager.Start();
    if (FAILED(hr)) {
        char text[64];
        std::snprintf(text, sizeof text, "the proxy cannot start (0x%08X)", static_cast<unsigned>(hr));
        return Fail(text);
    }

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    vxproxy::PrintLine("vxproxy stopped");
    return 0;
}

// VxClient: the client program a user starts. It runs the local proxy, shows
// its state in the system tray and is found by other programs through its
// hidden main window (client/app/README.md).
#include "client/app/ClientApp.h"
#include "client/app/ProxyFactories.h"

#include <platform/windows.h>

int main() {
    // Before any thread starts: the end of the user's logon reaches the
    // main window as it does on the desktop.
    platform::EndSessionOnSignals();
    CClientApp app;
    return app.Run(ProgramOptions());
}

// The connection state: this machine is always on line through its LAN, and
// there is no dial-up connection to start.
#include <platform/wininet.h>

BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD) {
    if (lpdwFlags)
        *lpdwFlags = INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED;
    return TRUE;
}

BOOL InternetAutodial(DWORD, HWND) {
    return TRUE;
}

#include "client/proxy/ServerConnections.h"

#include <cassert>

CServerConnection& ProxyServerConnection(int iServerIndex) {
    static CServerConnection http(TRUE);
    static CServerConnection pop3(FALSE);
    static CServerConnection smtp(FALSE);
    assert(iServerIndex >= 0 && iServerIndex <= 2);
    switch (iServerIndex) {
    case 0:
        return http;
    case 1:
        return pop3;
    default:
        return smtp;
    }
}

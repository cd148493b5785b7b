#pragma once

// What the client program reads from the registry when it starts the proxy,
// and copies into the connection manager before LoadListeners and Start:
// the service account, the quality factor, whether web acceleration is on
// and whether the HTTP port runs in Direct Mode.

#include "client/proxy/VP_ConnectionManager.h"

#include <optional>
#include <string>

namespace vxproxy {

struct ProxyStart {
    BOOL bHTTPEnabled = FALSE;  // HTTPSettings Enabled: the HTTP listener
    DWORD dwHTTPPort = 0;       // HTTPSettings ClientPort (for the log)
    bool bDirect = false;       // the HTTP factory is the direct connection's, else the tunnel's
    DWORD dwQF = 0;             // QFSettings QF: both quality factors
    std::string sUserID;        // RadiusAuth UserID
    BOOL bAuthenticate = FALSE; // RadiusAuth Enabled
};

// Reads the records. Direct Mode is on with bForceDirect, or as the client
// program has it: web acceleration on, and DirectSettings DirectModeEnabled
// and DirectModeExists both set. Empty, with the reason in problem, when a
// record's key can be neither opened nor created.
std::optional<ProxyStart> ReadProxyStart(bool bForceDirect, std::string& problem);

// Copies the account and the quality factors into the manager and chooses
// its HTTP factory.
void Apply(const ProxyStart& start, VP_ConnectionManager& manager);

} // namespace vxproxy

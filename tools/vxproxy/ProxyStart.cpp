/*
 * Reads four settings records into a plain ProxyStart, which is later copied into the connection
 * manager. With the two steps apart, a failed read is reported before any field of the manager is
 * touched.
 */
#include "tools/vxproxy/ProxyStart.h"

#include "client/proxy/ConnectionFactories.h"
#include "runtime/DirectSettings.h"
#include "runtime/HTTPSettings.h"
#include "runtime/QFSettings.h"
#include "runtime/RadiusAuthSettings.h"

namespace vxproxy {

std::optional<ProxyStart> ReadProxyStart(bool bForceDirect, std::string& problem) {
    // A settings record throws 0 when its key cannot be opened or created.
    try {
        // No load call follows: the constructors do the reading, and an int thrown by any of them
        // lands in the catch below.
        const CHTTPSettings http;
        const CDirectSettings direct;
        const CQFSettings quality;
        const CRadiusAuthSettings account;
        ProxyStart start;
        start.bHTTPEnabled = http.m_bEnabled;
        start.dwHTTPPort = http.m_dwClientPort;
        // bForceDirect wins even with web acceleration off; otherwise all three settings must be
        // nonzero.
        start.bDirect =
            bForceDirect || (http.m_bEnabled && direct.m_dwDirectModeEnabled && direct.m_dwDirectModeExists);
        start.dwQF = quality.m_dwQF;
        start.sUserID = account.m_strUserID.GetString();
        start.bAuthenticate = account.m_dwEnabled != 0;
        return start;
    } catch (int) {
        problem = "the product's settings cannot be read from the registry "
                  "(HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client)";
        return std::nullopt;
    }
}

void Apply(const ProxyStart& start, VP_ConnectionManager& manager) {
    manager.m_dwHTTPQF = start.dwQF;
    manager.m_dwMailQF = start.dwQF;
    manager.m_sUserName.Set(start.sUserID.c_str());
    manager.m_bAuthenticate = start.bAuthenticate;
    manager.SetFactory(0, start.bDirect ? CreateHTTPDirectConnection : CreateHTTPConnection);
}

} // namespace vxproxy

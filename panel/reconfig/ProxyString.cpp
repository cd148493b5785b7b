/*
 * Builds and takes apart the proxy text by substring searches and cuts. Both functions find the
 * http entry alike: its value runs from just after "http=" to the next ';' or the end of the text.
 * The builder tests its cases in a fixed order, and only text that matches no earlier case counts
 * as one proxy for all.
 */
#include "panel/reconfig/ProxyString.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kHttp = "http=";

} // namespace

CString BuildProxyString(DWORD dwProxyEnable, const CString& strProxyServer, const CString& strHost,
                         DWORD dwPort) {
    const auto ulPort = static_cast<unsigned long>(dwPort);
    CString strText;
    if (!dwProxyEnable || strProxyServer.IsEmpty()) {
        strText.Format("%s%s:%lu", kHttp, strHost.GetString(), ulPort);
        return strText;
    }
    if (const int nHttp = strProxyServer.Find(kHttp); nHttp >= 0) {
        const int nValue = nHttp + static_cast<int>(std::strlen(kHttp));
        const int nEnd = strProxyServer.Find(';', nValue);
        // For "http=A:80;ftp=B:21" nValue is 5 and nEnd 9, so the rest is ";ftp=B:21"; it brings
        // its own ';'.
        const CString strRest = nEnd < 0 ? CString() : strProxyServer.Mid(nEnd);
        strText.Format("%s%s:%lu%s", strProxyServer.Left(nValue).GetString(), strHost.GetString(), ulPort,
                       strRest.GetString());
        return strText;
    }
    // Reached only without an http entry; "https=" does not count as one, since its 's' stands
    // before the '='.
    for (const char* pszProtocol : {"ftp=", "gopher=", "https=", "socks="}) {
        if (strProxyServer.Find(pszProtocol) >= 0) {
            strText.Format("%s;%s%s:%lu", strProxyServer.GetString(), kHttp, strHost.GetString(), ulPort);
            return strText;
        }
    }
    const char* pszAll = strProxyServer.GetString();
    strText.Format("%s%s;%s%s;%s%s:%lu;%s%s;%s%s", "ftp=", pszAll, "gopher=", pszAll, kHttp,
                   strHost.GetString(), ulPort, "https=", pszAll, "socks=", pszAll);
    return strText;
}

void ParseHttpProxy(DWORD dwProxyEnable, const CString& strProxyServer, CString& strHost, DWORD& dwPort) {
    strHost.Empty();
    dwPort = 0;
    const int nHttp = strProxyServer.Find(kHttp);
    if (!dwProxyEnable || strProxyServer.IsEmpty() || nHttp < 0)
        return;
    const int nValue = nHttp + static_cast<int>(std::strlen(kHttp));
    const int nEnd = strProxyServer.Find(';', nValue);
    const CString strValue =
        nEnd < 0 ? strProxyServer.Mid(nValue) : strProxyServer.Mid(nValue, nEnd - nValue);
    const int nColon = strValue.Find(':');
    if (nColon < 0) {
        strHost = strValue;
        return;
    }
    strHost = strValue.Left(nColon);
    // Digits are read up to the first other character; none at all gives 0.
    dwPort = static_cast<DWORD>(std::strtoul(strValue.Mid(nColon + 1), nullptr, 10));
}

/*
 * Builds and takes apart the "server;port;count" text of a mapping by searching for its first and
 * last ';', with no state kept between calls.
 */
#include "panel/reconfig/PortMappingData.h"

#include <cstdlib>
#include <cstring>

bool IsMappableServer(LPCSTR pszServer) {
    const CString strServer(pszServer);
    // At the limit, 238 + 1 + 5 + 1 + 10 gives 255 characters.
    return strServer.GetLength() <= kMaxMappedServerLength && strServer.Find(';') < 0;
}

bool HasMappingParts(const CString& strData) {
    return strData.Find(';', 1) >= 0;
}

CString MappingServer(const CString& strData) {
    const int nFirst = strData.Find(';');
    return nFirst < 0 ? strData : strData.Left(nFirst);
}

CString MappingServerPort(const CString& strData) {
    const int nLast = strData.ReverseFind(';');
    return nLast < 0 ? strData : strData.Left(nLast);
}

int MappingCount(const CString& strData) {
    // Without a ';' the -1 becomes 0 and the whole text is parsed.
    return std::atoi(strData.Mid(strData.ReverseFind(';') + 1));
}

CString NewMappingData(LPCSTR pszServer, LPCSTR pszPort) {
    CString strData;
    strData.Format("%s;%s;1", pszServer, pszPort);
    return strData;
}

CString MappingWithCount(const CString& strData, int nCount) {
    CString strResult;
    // "mail;110;1" with count 2 becomes "mail;110;2".
    strResult.Format("%s;%d", MappingServerPort(strData).GetString(), nCount);
    return strResult;
}

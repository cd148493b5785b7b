/*
 * Formats socket addresses and packet headers as text for the debug trace. A packet's type is
 * shown by its name when the table has it and as a number otherwise.
 */
#include "comm/LinkTrace.h"

#include <cstdio>

namespace {

struct TypeName {
    DWORD dwType;
    const char* pszName;
};

constexpr TypeName kTypeNames[] = {
    {EP_OPEN, "OPEN"},
    {EP_COMPOSITE, "COMPOSITE"},
    {EP_DATA, "DATA"},
    {EP_CLOSE, "CLOSE"},
    {EP_AUTH_REQ, "AUTH_REQ"},
    {EP_AUTH_REPLY, "AUTH_REPLY"},
    {EP_SERVER_MSG, "SERVER_MSG"},
};

} // namespace

CString AddressText(const CSocketAddress& address) {
    CString sAddress;
    address.GetAddrString(sAddress);
    CString sText;
    sText.Format("%s:%u", sAddress.GetString(), static_cast<unsigned>(address.GetPort()));
    return sText;
}

void WritePacketHeaderLine(const char* pszDirection, const EPBuf& header) {
    char szType[16];
    // The number goes in first and stays when no entry matches. Sixteen characters hold the ten
    // digits of the largest DWORD as well as the longest name in the table, each with its
    // terminator.
    std::snprintf(szType, sizeof szType, "%u", header._type);
    for (const TypeName& entry : kTypeNames)
        if (entry.dwType == header._type)
            std::snprintf(szType, sizeof szType, "%s", entry.pszName);
    if (header._type == EP_AUTH_REQ)
        VxTraceWrite(VxTraceLink, "%s ch=%u type=%s", pszDirection, header._index, szType);
    else
        VxTraceWrite(VxTraceLink, "%s ch=%u type=%s size=%u", pszDirection, header._index, szType,
                     header._size);
}

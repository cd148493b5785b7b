#pragma once

// The data of one port-mapping entry: "server;port;count", the real mail
// server, its port and the number of accounts using the mapping, all in
// decimal. The proxy's listeners read the name (the local port) and the data
// up to the second ';'.

#include <platform/cstring.h>

// The longest server name a mapping may carry: the table is read back into
// 256-byte buffers, and a longer value would end the reading there (and hide
// every entry after it), so the data must keep within 255 bytes with a port
// of 5 digits and a count of 10.
inline constexpr int kMaxMappedServerLength = 255 - 1 - 5 - 1 - 10;

// Whether a server name can be written into a mapping: short enough, and
// without a ';' that would move the parts.
bool IsMappableServer(LPCSTR pszServer);

// A ';' after the first character: data that has a server and a count.
bool HasMappingParts(const CString& strData);
// The data up to its first ';' (all of it when there is none).
CString MappingServer(const CString& strData);
// The data up to its last ';' (the server and port of a full mapping).
CString MappingServerPort(const CString& strData);
// The decimal number after the last ';'.
int MappingCount(const CString& strData);

// "server;port;1", a new mapping.
CString NewMappingData(LPCSTR pszServer, LPCSTR pszPort);
// The data with its count replaced.
CString MappingWithCount(const CString& strData, int nCount);

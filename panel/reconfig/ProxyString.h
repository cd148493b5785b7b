#pragma once

// The browser's proxy text: one proxy for every protocol ("A:80"), or
// protocol entries separated by ';' ("http=A:80;ftp=B:21"). Enabling routes
// only http through the local proxy and keeps the user's other proxies.
// Every search is a case-sensitive substring search.

#include <platform/cstring.h>

// The text to write for the local proxy at host:port, from the user's
// proxy text and whether the proxy is enabled:
//   disabled or empty:            "http=host:port"
//   with an http entry:           that entry's value replaced
//   with other protocols only:    the user's entries, then "http=host:port"
//   one proxy for all:            it for ftp, gopher, https and socks, ours for http.
CString BuildProxyString(DWORD dwProxyEnable, const CString& strProxyServer, const CString& strHost,
                         DWORD dwPort);

// The http entry's host and port (0 when it has none); empty and 0 when the
// proxy is disabled, the text empty, or without an http entry.
void ParseHttpProxy(DWORD dwProxyEnable, const CString& strProxyServer, CString& strHost, DWORD& dwPort);

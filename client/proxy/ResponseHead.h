#pragma once

// The response head as the browser gets it from the HTTP tunnel. The tunnel
// carries one request per browser connection and closes it after the
// response, so the head must say so: a browser that kept the connection
// would send its next request on it, and nothing would carry it. The
// processor writes the head into a CHeadCapture; WithConnectionClose makes
// the text the browser gets.

#include "client/proxy/MemberStream.h"

#include <string>
#include <string_view>

// Collects what is written to it.
class CHeadCapture final : public CMemberStream {
public:
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    const std::string& Text() const { return m_sText; }

private:
    std::string m_sText;
};

// The head with its Connection, Proxy-Connection and Keep-Alive lines
// (names in any case) left out and "Connection: close" before its blank
// line. A text that does not end with an empty line comes back as it is.
std::string WithConnectionClose(std::string_view head);

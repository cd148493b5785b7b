#pragma once

// The response head as the browser gets it from the HTTP tunnel. The tunnel
// carries one request per browser connection and closes it after the
// response, so the head must say so: a browser that kept the connection
// would send its next request on it, and nothing would carry it. The
// processor writes the head into a CHeadCapture; BrowserHead makes the text
// the browser gets. A decoded picture is another format than the body the
// server sent (the picture decoder gives a bitmap), so its head must name
// the type of the bytes the browser gets.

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
// line; with a decoded type, its Content-Type lines are left out too and
// "Content-Type: <decoded type>" comes before that. A text that does not end
// with an empty line comes back as it is.
std::string BrowserHead(std::string_view head, std::string_view decodedType = {});

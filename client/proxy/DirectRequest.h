#pragma once

// The first request of a browser connection in Direct Mode, made fit for the
// origin server: the proxy request line ("GET http://host:port/path HTTP/1.1")
// becomes an origin request line ("GET /path HTTP/1.0"), and the head asks
// the origin to close after its response.
//
// The proxy serves one request per browser connection: the origin closes
// after its response, the proxy then closes the browser's connection, and
// nothing the browser sends after the first request's body reaches the
// origin. So a second request on a kept-alive connection never goes to the
// first request's origin; the browser sends it again on a new connection.

#include <platform/errors.h>

#include <string>
#include <string_view>

// Why a request is refused; each gets its own error page.
// Not a request line, header or body framing the proxy understands.
inline constexpr HRESULT VP_E_DIRECT_BAD_REQUEST = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
// "https" and CONNECT: the direct connection carries plain HTTP only.
inline constexpr HRESULT VP_E_DIRECT_HTTPS = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
// The head did not end within kMaxRequestHead bytes.
inline constexpr HRESULT VP_E_DIRECT_HEAD_TOO_LONG = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
// A body in a transfer coding (chunked), which an HTTP/1.0 request cannot carry.
inline constexpr HRESULT VP_E_DIRECT_BODY_CODING = HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED);

// The head a browser may send, request line included.
inline constexpr size_t kMaxRequestHead = 65536;

// The request line "METHOD absolute-URI VERSION" as the origin line
// "METHOD path HTTP/1.0", with the host and port of the URI: the scheme
// "http" (any case), user information dropped, port 80 when none (or 0) is
// given, path "/" when none is. S_OK, VP_E_DIRECT_HTTPS, or
// VP_E_DIRECT_BAD_REQUEST for anything else (no absolute "http" URI, a
// method or host with characters they cannot hold, a port beyond 65535,
// blanks or control characters in the path).
HRESULT ParseDirectRequestLine(std::string_view line, std::string& directLine, std::string& host,
                               DWORD& port);

class CDirectRequest {
public:
    // Takes the browser's bytes until the head is whole (its lines may end
    // with CR LF or LF). S_FALSE: all taken, more needed. S_OK: the head is
    // whole and the first *pcbTaken bytes of this block belonged to it; what
    // follows is body, or beyond the request. A failure as above; the
    // request is then refused.
    HRESULT Add(const char* pch, size_t cb, size_t* pcbTaken);

    // Once the head is whole: the origin, the head to send to it (the origin
    // request line, the browser's header lines without Connection,
    // Proxy-Connection, Keep-Alive and Proxy-Authorization, a Host line when
    // the browser sent none, and "Connection: close"), and the body's length.
    const std::string& Host() const { return m_sHost; }
    DWORD Port() const { return m_dwPort; }
    const std::string& OriginHead() const { return m_sOriginHead; }
    ULONGLONG BodyLength() const { return m_cbBody; }

private:
    HRESULT ParseHead(std::string_view head);

    std::string m_sPending;
    std::string m_sHost;
    DWORD m_dwPort = 0;
    std::string m_sOriginHead;
    ULONGLONG m_cbBody = 0;
};

/*
 * Writes the response header, then lets the base class add the HTML page; if the header fails, no
 * HTML follows.
 */
#include "comm/VPHTTPErrorReporter.h"

namespace {

constexpr char HTTP_ERROR_HEADER[] =
    "HTTP/1.0 %d OK\r\nPragma: no-cache\r\nContent-type: text/html\r\nConnection: close\r\n\r\n";

} // namespace

HRESULT VPHTTPErrorReporter::Report(ISequentialStream* pStream) {
    CString sHeader;
    sHeader.Format(HTTP_ERROR_HEADER, m_nStatusCode);
    const HRESULT hr = WriteText(pStream, sHeader);
    if (FAILED(hr))
        return hr;
    return VPHTMLErrorReporter::Report(pStream);
}

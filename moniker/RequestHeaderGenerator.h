#pragma once

// Writes the head of one request onto its channel: the request line in proxy
// form (absolute URL, HTTP/1.0), "TQ" with the quality factor, the header
// lines the mediator added, "User-Agent", "Host", "If-Modified-Since" for a
// cached copy and "Cookie". The blank line that ends the head comes later,
// from the mediator.
//
// Every text that goes into the head is checked: a URL, an added line or a
// cookie text carrying a line break or another control character would
// write header lines of someone else's choosing, so it is refused (the URL,
// the added line) or left out (the cookie text, the user agent).

#include <platform/com.h>
#include <platform/wininet.h>

#include <string>
#include <vector>

// Where the generator gets the request's cookies (the mediator's cookie
// manager).
struct IRequestCookieSource {
    // The "Cookie" text for the URL, empty when there is none.
    virtual std::string GetRequestCookie(const std::string& strUrl) = 0;

protected:
    ~IRequestCookieSource() = default;
};

class CRequestHeaderGenerator {
public:
    // An empty QF text takes the QF value of HKLM SOFTWARE\Torlesk\ThinClient
    // ("0" when it cannot be read).
    CRequestHeaderGenerator(IRequestCookieSource* pMediator, BOOL bPost, const std::string& strQF);
    virtual ~CRequestHeaderGenerator() = default;

    // Adds header lines written after "TQ" (each "Name: value" ending with
    // CR LF). FALSE, with nothing added, for a text that is not such lines.
    BOOL AddHeader(const std::string& strText);
    // The request's host (with its port when it is not the scheme's), empty
    // before GenRequest.
    std::string GetHost() const;
    // Writes the head: S_OK; E_FAIL without a stream; E_INVALIDARG, with
    // nothing written, for a URL that is not an absolute URL of printable
    // characters. With bConditional and an entry whose last-modified time is
    // set, the request is conditional on it.
    HRESULT GenRequest(const std::string& strUrl, ISequentialStream* pStream,
                       const INTERNET_CACHE_ENTRY_INFO* pEntry, BOOL bConditional);

    // The user agent of the process: the browser's, as the system names it
    // (asked once), or "Velorix/1.0" when it cannot.
    static const std::string& GetUserAgent();

private:
    std::string m_strIfModifiedSince;
    BOOL m_bIfModifiedSince = FALSE;
    BOOL m_bConditional = FALSE;
    std::string m_strHost;
    BOOL m_bHost = FALSE;
    std::string m_strQF;
    BOOL m_bPost;
    std::vector<std::string> m_FirstHeaders;
    IRequestCookieSource* m_pMediator;
};

/*
 * Holds a parsed message header, works out how its body is framed, and writes the header back with
 * the user's changes. Parse fills the start line and field lines and ends in ParseFraming, whose
 * result tells the body decoder what to expect. Report then offers the numbered fields to the
 * sink. Setters only record values; Text merges them with the lines when the header is written, so
 * they must be called before that. Dropped lines stay in the list, and lookups and output pass
 * over them.
 */
#include "plugins/http/MessageHeader.h"

#include "plugins/http/CodecList.h"
#include "plugins/http/FieldNumbers.h"
#include "plugins/http/HttpErrors.h"
#include "plugins/http/HttpText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vxhttp {

namespace {

constexpr std::string_view kContentLength = "Content-Length";
constexpr std::string_view kTransferEncoding = "Transfer-Encoding";
constexpr std::string_view kQualityFactorField = "TQ";
constexpr std::string_view kUserIDField = "X-Vx-User";
constexpr std::string_view kCodecsField = "X-Vx-Codecs";
constexpr std::string_view kCrLf = "\r\n";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An empty name fails, and so does a blank before the colon, since a blank is no token character.
// strchr would also find its list's terminating NUL, hence the separate test.
bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c));
    });
}

// Tab is allowed, and the unsigned cast keeps bytes from 0x80 up from counting as control
// characters.
bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

// "HTTP/d.d"
bool IsVersion(std::string_view text) {
    return text.size() == 8 && text.substr(0, 5) == "HTTP/" && IsDigit(text[5]) && text[6] == '.' &&
           IsDigit(text[7]);
}

// The comma-separated elements of a field value, without blanks; empty
// elements are left out.
std::vector<std::string> Elements(std::string_view value) {
    // "gzip, , chunked" gives "gzip" and "chunked".
    std::vector<std::string> elements;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        std::string element = TrimBlanks(value.substr(0, comma));
        if (!element.empty())
            elements.push_back(std::move(element));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    return elements;
}

// A Content-Length value: one decimal number, or a list of the same number.
std::optional<uint64_t> ParseLength(std::string_view value) {
    std::optional<uint64_t> length;
    const std::vector<std::string> elements = Elements(value);
    if (elements.empty())
        return std::nullopt;
    // "5, 5" gives 5, while "5, 6" and "5x" give nothing.
    for (const std::string& element : elements) {
        uint64_t n = 0;
        for (char c : element) {
            // The bound is tested before each multiplication: up to 1844674407370955160, ten times
            // n plus 9 still fits in 64 bits.
            if (!IsDigit(c) || n > (UINT64_MAX - 9) / 10)
                return std::nullopt;
            n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        if (length && *length != n)
            return std::nullopt;
        length = n;
    }
    return length;
}

bool IsChunked(const std::string& coding) {
    return SameName(coding, "chunked");
}

std::string Join(const std::vector<std::string>& elements) {
    std::string text;
    for (const std::string& element : elements)
        text += (text.empty() ? "" : ", ") + element;
    return text;
}

} // namespace

// Forgets the parsed message but not what the user set: a new length, quality factor or user ID
// given before Parse, or before an interim response, still applies to the final header.
void MessageHeader::Clear() {
    m_startLine = HeaderLine();
    m_uri = HeaderLine();
    m_isRequest = false;
    m_lines.clear();
    m_body = BodyKind::None;
    m_bodyLength = 0;
    m_chunked = false;
    m_status = 0;
    m_contentLength = m_newLength.value_or(-1);
}

// Each Parse starts afresh. After a failure the object may be partly filled, so the caller must
// not use it as a header.
HRESULT MessageHeader::Parse(std::vector<std::string> lines) {
    Clear();
    if (lines.empty())
        return VXHTTP_E_BADHEADER;
    if (HRESULT hr = ParseStartLine(lines[0]); FAILED(hr))
        return hr;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon == std::string::npos || !IsToken(std::string_view(lines[i]).substr(0, colon)))
            return VXHTTP_E_BADHEADER;
        m_lines.emplace_back().SetLine(std::move(lines[i]));
    }
    return ParseFraming();
}

// Tells a response from a request by its "HTTP/" prefix and checks the fixed form of either. The
// size is tested before any indexing; "HTTP/1.1 204", twelve characters with no reason, is
// accepted.
HRESULT MessageHeader::ParseStartLine(const std::string& line) {
    if (HasControl(line))
        return VXHTTP_E_BADHEADER;
    if (line.starts_with("HTTP/")) {
        // HTTP/d.d ddd[ reason]
        if (line.size() < 12 || !IsVersion(std::string_view(line).substr(0, 8)) || line[8] != ' ' ||
            !IsDigit(line[9]) || !IsDigit(line[10]) || !IsDigit(line[11]) ||
            (line.size() > 12 && line[12] != ' '))
            return VXHTTP_E_BADHEADER;
        const int status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
        if (status < 100)
            return VXHTTP_E_BADHEADER;
        m_isRequest = false;
        m_status = status;
    } else {
        // method SP target SP HTTP/d.d
        const size_t first = line.find(' ');
        // The target is all that lies between the first and last space, so it may contain spaces
        // itself. If both are the same space, one of the three parts is missing.
        const size_t last = line.rfind(' ');
        if (first == std::string::npos || first == last ||
            !IsToken(std::string_view(line).substr(0, first)) ||
            !IsVersion(std::string_view(line).substr(last + 1)))
            return VXHTTP_E_BADHEADER;
        std::string target = TrimBlanks(std::string_view(line).substr(first + 1, last - first - 1));
        if (target.empty())
            return VXHTTP_E_BADHEADER;
        m_isRequest = true;
        m_uri.SetValue(std::move(target));
    }
    m_startLine.SetValue(line);
    return S_OK;
}

// Chooses the body kind from the status, the Transfer-Encoding and the Content-Length, in that
// order of weight. All lines are read first, because codings may be spread over several lines and
// lengths may be repeated.
HRESULT MessageHeader::ParseFraming() {
    // The Content-Length, when there is one. Not an optional: g++ at -O1
    // warns of reading an empty one where the flag is tested first.
    bool bHasLength = false;
    uint64_t nLength = 0;
    std::vector<std::string> codings;
    bool bTransferEncoding = false;
    for (const HeaderLine& line : m_lines) {
        if (SameName(line.Name(), kContentLength)) {
            const std::optional<uint64_t> value = ParseLength(line.Value());
            // Repeated Content-Length lines pass only if they agree; otherwise the end of the body
            // would depend on which one is believed.
            if (!value || (bHasLength && nLength != *value))
                return VXHTTP_E_BADHEADER;
            bHasLength = true;
            nLength = *value;
        } else if (SameName(line.Name(), kTransferEncoding)) {
            bTransferEncoding = true;
            for (std::string& coding : Elements(line.Value()))
                codings.push_back(std::move(coding));
        }
    }
    // Only the last coding delimits the body: "gzip, chunked" is chunked framing, "chunked, gzip"
    // is not.
    m_chunked = !codings.empty() && IsChunked(codings.back());
    // A request body must be delimited; a response without chunked framing
    // but with another transfer coding ends with the connection.
    if (m_isRequest && bTransferEncoding && !m_chunked)
        return VXHTTP_E_BADHEADER;
    if (m_chunked) {
        // The chunked framing decides; a Content-Length beside it would
        // describe a body that is not sent as it says.
        for (HeaderLine& line : m_lines)
            if (SameName(line.Name(), kContentLength))
                line.Drop();
        bHasLength = false;
        nLength = 0;
    }

    // The status goes first because these responses have no body whatever their fields say. 101 is
    // tested before the range below 200 that contains it: what follows it runs until the
    // connection ends.
    const int status = m_status;
    if (!m_isRequest && status == 101)
        m_body = BodyKind::Close;
    else if (!m_isRequest && (status < 200 || status == 204 || status == 304))
        m_body = BodyKind::None;
    else if (m_chunked)
        m_body = BodyKind::Chunked;
    else if (!m_isRequest && bTransferEncoding)
        m_body = BodyKind::Close;
    else if (bHasLength)
        m_body = BodyKind::Length;
    else
        m_body = m_isRequest ? BodyKind::None : BodyKind::Close;
    // The decoder gets the full 64-bit length, while the interface value is an int. A length of
    // 3000000000 is still decoded exactly but shows as -1, unknown, and a length set by the user
    // is not overwritten.
    m_bodyLength = nLength;
    if (!m_newLength)
        m_contentLength = bHasLength && nLength <= INT_MAX ? static_cast<int>(nLength) : -1;
    return S_OK;
}

// A request has status 0, so the request test is needed. 101 counts as final because no further
// header follows it.
bool MessageHeader::IsInterim() const {
    return !m_isRequest && m_status < 200 && m_status != 101;
}

// A new Content-Length and chunked framing exclude each other, so setting one makes the body leave
// decoded.
bool MessageHeader::KeepsChunked() const {
    return m_chunked && !m_newLength;
}

// Offers each numbered field to the sink, which may answer with a whole replacement line. The sink
// may call the setters meanwhile: they add and remove no lines, so the loop's reference stays
// good.
void MessageHeader::Report(IProcessorSink* pSink, DWORD dwCookie) {
    if (!pSink)
        return;
    for (HeaderLine& line : m_lines) {
        const int number = FieldNumber(line.Name());
        // A length beyond the int of the interface is reported as unknown.
        if (number == 0 || line.Dropped() || (number == 3 && m_contentLength < 0 && !m_newLength))
            continue;
        // Left null by the sink, the text keeps the line as it is; an empty text drops it.
        LPCSTR pszText = nullptr;
        DWORD cbText = 0;
        pSink->OnField(number, this, dwCookie, 0, &pszText, &cbText);
        if (!pszText)
            continue;
        // A zero count means the text ends at its NUL.
        std::string_view text(pszText, cbText ? cbText : std::strlen(pszText));
        // The replacement is one line: what follows a line end is not taken.
        text = text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)));
        if (text.empty())
            line.Drop();
        else
            line.SetLine(std::string(text));
    }
}

// Builds the start line, the remaining fields in their order, the user's values and the blank
// line. bChunkedBody must match how the body will really be sent, as it decides whether "chunked"
// stays in the Transfer-Encoding.
std::string MessageHeader::Text(bool bChunkedBody) const {
    // The line that names the chunked coding loses it when the body leaves decoded.
    const HeaderLine* pChunkedLine = nullptr;
    // The last matching line is kept, since "chunked" was the last coding of all. Lines without
    // any coding are passed over.
    if (m_chunked && !bChunkedBody)
        for (const HeaderLine& line : m_lines)
            if (!line.Dropped() && SameName(line.Name(), kTransferEncoding) &&
                !Elements(line.Value()).empty())
                pChunkedLine = &line;

    std::string text = m_startLine.Text();
    text += kCrLf;
    const auto newLengthLine = [&] {
        return std::string(kContentLength) + ": " + std::to_string(*m_newLength);
    };
    bool bLengthWritten = false;
    for (const HeaderLine& line : m_lines) {
        if (line.Dropped())
            continue;
        if (m_newLength && SameName(line.Name(), kContentLength)) {
            // The new length takes the place of the first Content-Length line, and further ones
            // are left out.
            if (!std::exchange(bLengthWritten, true))
                text += newLengthLine() + std::string(kCrLf);
            continue;
        }
        // Incoming fields that the user's values replace are skipped, so none appears twice. The
        // codecs field goes with the quality factor, even when the client's own list is empty and
        // nothing takes its place.
        if (m_isRequest && ((m_qualityFactor && (SameName(line.Name(), kQualityFactorField) ||
                                                 SameName(line.Name(), kCodecsField))) ||
                            (m_userID && SameName(line.Name(), kUserIDField))))
            continue;
        if (&line == pChunkedLine) {
            std::vector<std::string> codings = Elements(line.Value());
            // "gzip, chunked" is written as "gzip"; a line with "chunked" alone disappears.
            codings.pop_back();
            if (!codings.empty())
                text += line.Name() + ": " + Join(codings) + std::string(kCrLf);
            continue;
        }
        text += line.Text();
        text += kCrLf;
    }
    // Without a Content-Length line to replace, for example after a chunked message dropped it,
    // the new length is added here.
    if (m_newLength && !bLengthWritten)
        text += newLengthLine() + std::string(kCrLf);
    if (m_isRequest && m_qualityFactor)
        text += std::string(kQualityFactorField) + ": " + *m_qualityFactor + std::string(kCrLf);
    if (m_isRequest && m_userID)
        text += std::string(kUserIDField) + ": " + *m_userID + std::string(kCrLf);
    if (m_isRequest && m_qualityFactor && !m_codecs.empty())
        text += std::string(kCodecsField) + ": " + m_codecs + std::string(kCrLf);
    text += kCrLf;
    return text;
}

HeaderLine* MessageHeader::Find(std::string_view name, size_t nth) {
    // nth counts down only on matching lines, because && stops at the first false test. With nth
    // 1, the first match lowers it to 0 and the second is returned.
    for (HeaderLine& line : m_lines)
        if (!line.Dropped() && SameName(line.Name(), name) && nth-- == 0)
            return &line;
    return nullptr;
}

// The text belongs to the field line, so the pointer goes stale when the line is replaced or
// another header is parsed.
STDMETHODIMP MessageHeader::GetContentType(LPCSTR* ppszType) {
    if (!ppszType)
        return E_POINTER;
    const HeaderLine* line = Find("Content-Type");
    *ppszType = line ? line->Value().c_str() : nullptr;
    return line ? S_OK : S_FALSE;
}

STDMETHODIMP MessageHeader::SetQualityFactor(double dQualityFactor) {
    // Infinity and NaN are refused, as is anything negative, so the field text is always a plain
    // number.
    if (!std::isfinite(dQualityFactor) || dQualityFactor < 0)
        return E_INVALIDARG;
    char text[32];
    // %g keeps six significant digits: 0.5 is written "0.5" and 0.12345678 becomes "0.123457".
    std::snprintf(text, sizeof text, "%g", dQualityFactor);
    m_qualityFactor = text;
    // A request to the accelerator server: it names the client's engines too.
    m_codecs = ReadCodecList();
    return S_OK;
}

STDMETHODIMP MessageHeader::GetContentLength(int* pnLength) {
    if (!pnLength)
        return E_POINTER;
    // The internal -1 for an unknown length becomes 0 with S_FALSE, so the caller must look at the
    // result to tell it from a true length of 0.
    const int length = m_contentLength;
    *pnLength = std::max(length, 0);
    return length >= 0 ? S_OK : S_FALSE;
}

// Requests, and headers not yet parsed, have status 0 and answer S_FALSE.
STDMETHODIMP MessageHeader::GetStatusCode(int* pnStatus) {
    if (!pnStatus)
        return E_POINTER;
    *pnStatus = m_status;
    return *pnStatus != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP MessageHeader::SetUserID(LPCSTR pszUserID) {
    if (!pszUserID)
        return E_POINTER;
    // The ID goes into a header line: nothing may end or break that line.
    if (HasControl(pszUserID))
        return E_INVALIDARG;
    m_userID = pszUserID;
    return S_OK;
}

// A number without a field name is an error, whereas a known field that is absent or dropped gives
// null and S_FALSE.
STDMETHODIMP MessageHeader::GetFieldByNumber(int nField, IVP_FieldBase** ppField) {
    if (!ppField)
        return E_POINTER;
    *ppField = nullptr;
    const std::string_view name = FieldName(nField);
    if (name.empty())
        return E_INVALIDARG;
    *ppField = Find(name);
    return *ppField ? S_OK : S_FALSE;
}

// Tries the two special names, then the name as written, and only then reads trailing digits as an
// index, so a field whose real name ends in a digit is found first.
STDMETHODIMP MessageHeader::GetField(LPCSTR pszName, IVP_FieldBase** ppField) {
    if (!ppField)
        return E_POINTER;
    *ppField = nullptr;
    if (!pszName)
        return E_POINTER;
    const std::string_view name(pszName);
    if (SameName(name, "RequestLine:")) {
        if (!m_startLine.Text().empty())
            *ppField = &m_startLine;
    } else if (SameName(name, "URI")) {
        if (m_isRequest)
            *ppField = &m_uri;
    } else if (HeaderLine* line = Find(name)) {
        *ppField = line;
    } else {
        // "Name<n>": the (n+1)th line of that name.
        const size_t base = name.find_last_not_of("0123456789") + 1;
        // "Set-Cookie1" splits into "Set-Cookie" and 1, the second such line. A name of digits
        // only gives base 0 and is refused. Nine digits at most keep stoul within range, and a
        // leading zero is not accepted, so "Set-Cookie0" finds nothing here.
        const std::string_view digits = name.substr(base);
        if (base > 0 && !digits.empty() && digits.size() <= 9 && digits[0] != '0')
            *ppField = Find(name.substr(0, base), std::stoul(std::string(digits)));
    }
    return *ppField ? S_OK : S_FALSE;
}

STDMETHODIMP MessageHeader::GetTime(int* pnTime) {
    if (pnTime)
        *pnTime = -1;
    return E_NOTIMPL;
}

// Has to come before FlushHeader to appear in the output, and makes a chunked body leave decoded.
// GetContentLength answers the new value at once.
STDMETHODIMP MessageHeader::SetContentLength(int nLength) {
    if (nLength < 0)
        return E_INVALIDARG;
    m_newLength = nLength;
    m_contentLength = nLength;
    return S_OK;
}

} // namespace vxhttp

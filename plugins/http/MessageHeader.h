#pragma once

// The header of one HTTP message as its field object: the start line, the
// field lines in their order, how the body is framed, and the changes the
// caller makes (quality factor, user ID, Content-Length, lines replaced by
// the sink) that FlushHeader's text carries.

#include "interfaces/IProcessorSink.h"
#include "plugins/http/BodyDecoder.h"
#include "plugins/http/HeaderLine.h"

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vxhttp {

class MessageHeader final : public IVP_FieldBase {
public:
    // Parses a complete header (start line first); VXHTTP_E_BADHEADER when it
    // is malformed. Fields are not yet reported.
    HRESULT Parse(std::vector<std::string> lines);
    // Forgets a parsed header (an interim 1xx response before the final one).
    void Clear();
    // Calls the sink for each numbered field, in header order; a replacement
    // text takes the place of that line.
    void Report(IProcessorSink* pSink, DWORD dwCookie);

    bool IsRequest() const { return m_isRequest; }
    // 1xx responses other than 101 come before the final response.
    bool IsInterim() const;
    BodyKind Body() const { return m_body; }
    uint64_t BodyLength() const { return m_bodyLength; }
    // A chunked body may keep its coding when the header goes out first: no
    // Content-Length has been set for it.
    bool KeepsChunked() const;
    // The header as FlushHeader writes it, ending with the blank line; the
    // chunked coding stays named only when the body leaves chunked.
    std::string Text(bool bChunkedBody) const;

    STDMETHODIMP GetContentType(LPCSTR* ppszType) override;
    STDMETHODIMP SetQualityFactor(double dQualityFactor) override;
    STDMETHODIMP GetContentLength(int* pnLength) override;
    STDMETHODIMP GetStatusCode(int* pnStatus) override;
    STDMETHODIMP SetUserID(LPCSTR pszUserID) override;
    STDMETHODIMP GetFieldByNumber(int nField, IVP_FieldBase** ppField) override;
    STDMETHODIMP GetField(LPCSTR pszName, IVP_FieldBase** ppField) override;
    STDMETHODIMP_(LPCSTR) GetValue() override { return m_startLine.GetValue(); }
    STDMETHODIMP GetTime(int* pnTime) override;
    STDMETHODIMP SetContentLength(int nLength) override;

private:
    HRESULT ParseStartLine(const std::string& line);
    HRESULT ParseFraming();
    // The nth (from 0) line of that name that is not dropped.
    HeaderLine* Find(std::string_view name, size_t nth = 0);
    std::optional<uint64_t> ReceivedLength() const;

    HeaderLine m_startLine;
    HeaderLine m_uri;
    bool m_isRequest = false;
    std::deque<HeaderLine> m_lines; // stable addresses: callers keep the fields they get
    BodyKind m_body = BodyKind::None;
    uint64_t m_bodyLength = 0;
    bool m_chunked = false;
    // Read from any thread (the browser side asks for the size while the
    // connection parses).
    std::atomic<int> m_status{0};
    std::atomic<int> m_contentLength{-1};
    std::optional<int> m_newLength;
    std::optional<std::string> m_qualityFactor;
    std::optional<std::string> m_userID;
    std::string m_codecs; // the client's codec numbers, read with the quality factor
};

} // namespace vxhttp

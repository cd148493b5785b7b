/*
 * Builds the page piece by piece and sends each piece to the stream as soon as it is ready. Report
 * fixes the order: opening markup, caption, message, the optional table of rows, closing markup.
 * Each piece goes through WriteText, and stored texts are escaped just before that. A failure ends
 * the page where it stands, so the stream may already hold its beginning.
 */
#include "comm/VPHTMLErrorReporter.h"

#include "comm/HtmlEscape.h"
#include "runtime/WinErrorException.h"

#include <cstring>

namespace {

constexpr char BEGIN_HTML_BODY[] = "<html>\r\n<body>\r\n";
constexpr char END_HTML_BODY[] = "</body>\r\n</html>\r\n";
constexpr char BEGIN_HTML_CAPTION[] = "<h1><font color=\"#FF0000\">\r\n";
constexpr char END_HTML_CAPTION[] = "</font></h1>\r\n";
constexpr char BEGIN_HTML_MESSAGE[] = "\r\n<table width=\"500\">";
constexpr char END_HTML_MESSAGE[] = "\r\n</table>";
constexpr char BEGIN_HTML_TABLE[] = "\r\n<table border=\"1\" width=\"500\">\r\n<tr>\r\n"
                                    "<td width=\"200\" height=\"25\"><strong>Parameter</strong></td>\r\n"
                                    "<td width=\"300\" height=\"25\"><strong>Value</strong></td>\r\n</tr> ";
constexpr char END_HTML_TABLE[] = "\r\n</table>";
// Takes two strings in this order: the escaped parameter, then the escaped value.
constexpr char HTML_TABLE_ROW[] = "\r\n<tr>\r\n<td width=\"200\" height=\"25\">%s</td>\r\n"
                                  "<td width=\"300\" height=\"25\">%s</td>\r\n</tr>";

} // namespace

HRESULT VPHTMLErrorReporter::WriteText(ISequentialStream* pStream, const char* pszText) {
    ULONG cbWritten = 0;
    return pStream->Write(pszText, static_cast<ULONG>(std::strlen(pszText)), &cbWritten);
}

HRESULT VPHTMLErrorReporter::Report(ISequentialStream* pStream) {
    try {
        ThrowOnFailure(WriteText(pStream, BEGIN_HTML_BODY), "WriteText(BEGIN_HTML_BODY)");
        ThrowOnFailure(ReportCaption(pStream), "ReportCaption");
        ThrowOnFailure(ReportMessage(pStream), "ReportMessage");
        // Without rows the table is left out whole, so its column headings never stand alone.
        if (!m_ExtraInfo.empty()) {
            ThrowOnFailure(WriteText(pStream, BEGIN_HTML_TABLE), "WriteText(BEGIN_HTML_TABLE)");
            for (const auto& pEntry : m_ExtraInfo)
                ThrowOnFailure(ReportExtraInfo(pEntry->sParam, pEntry->sValue, pStream), "ReportExtraInfo");
            ThrowOnFailure(WriteText(pStream, END_HTML_TABLE), "WriteText(END_HTML_TABLE)");
        }
        return WriteText(pStream, END_HTML_BODY);
    } catch (...) {
        // Turns a failed step, or an exception thrown while a text is built, into a result, so
        // nothing is thrown at the caller.
        return HResultFromCurrentException();
    }
}

HRESULT VPHTMLErrorReporter::ReportCaption(ISequentialStream* pStream) {
    return WriteEnclosed(pStream, BEGIN_HTML_CAPTION, m_sCaption, END_HTML_CAPTION);
}

HRESULT VPHTMLErrorReporter::ReportMessage(ISequentialStream* pStream) {
    return WriteEnclosed(pStream, BEGIN_HTML_MESSAGE, m_sError, END_HTML_MESSAGE);
}

HRESULT VPHTMLErrorReporter::WriteEnclosed(ISequentialStream* pStream, const char* pszBegin,
                                           const CString& sText, const char* pszEnd) {
    // An empty text leaves out the markup too, and counts as success.
    if (sText.IsEmpty())
        return S_OK;
    HRESULT hr = WriteText(pStream, pszBegin);
    if (SUCCEEDED(hr))
        hr = WriteText(pStream, HtmlEscape(sText));
    if (SUCCEEDED(hr))
        hr = WriteText(pStream, pszEnd);
    return hr;
}

HRESULT VPHTMLErrorReporter::ReportExtraInfo(const char* pszParam, const char* pszValue,
                                             ISequentialStream* pStream) {
    CString sRow;
    // The texts are arguments and not part of the format, so a percent sign in them stays literal.
    // The escaped temporaries live until the end of this statement, long enough for Format to read
    // them.
    sRow.Format(HTML_TABLE_ROW, HtmlEscape(pszParam).GetString(), HtmlEscape(pszValue).GetString());
    return WriteText(pStream, sRow);
}

#pragma once

// Writes an error page as a small HTML document to any sequential stream. The
// texts are HTML-escaped on the way out.

#include "comm/VPErrorReporter.h"

class VPHTMLErrorReporter : public VPErrorReporter {
public:
    HRESULT Report(ISequentialStream* pStream) override;

    virtual HRESULT ReportCaption(ISequentialStream* pStream);
    virtual HRESULT ReportMessage(ISequentialStream* pStream);
    virtual HRESULT ReportExtraInfo(const char* pszParam, const char* pszValue, ISequentialStream* pStream);

protected:
    // Writes the whole text; the stream's result.
    static HRESULT WriteText(ISequentialStream* pStream, const char* pszText);

private:
    // The escaped text between its opening and closing markup; nothing for
    // an empty text.
    static HRESULT WriteEnclosed(ISequentialStream* pStream, const char* pszBegin, const CString& sText,
                                 const char* pszEnd);
};

#pragma once

// The content of an error page: a caption, a message and ordered
// parameter/value rows. The derived classes decide how the page is written.

#include <platform/com.h>
#include <platform/cstring.h>

#include <memory>
#include <vector>

class VPErrorReporter {
public:
    struct ExtraInfo {
        CString sParam;
        CString sValue;
    };

    VPErrorReporter() = default;
    VPErrorReporter(const VPErrorReporter&) = delete;
    VPErrorReporter& operator=(const VPErrorReporter&) = delete;
    virtual ~VPErrorReporter() = default;

    // A null text gives an empty one.
    virtual LONG SetCaption(const char* pszCaption);
    virtual LONG SetError(const char* pszError);
    virtual LONG AddExtraInfo(const char* pszParam, const char* pszValue);
    // Writes the page to the stream; the first failing write ends it.
    virtual HRESULT Report(ISequentialStream* pStream) = 0;

protected:
    CString m_sError;
    CString m_sCaption;
    std::vector<std::unique_ptr<ExtraInfo>> m_ExtraInfo;
};

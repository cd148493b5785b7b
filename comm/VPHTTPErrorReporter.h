#pragma once

// The HTML error page behind an HTTP/1.0 response header, for answering a
// browser's socket directly.

#include "comm/VPHTMLErrorReporter.h"

class VPHTTPErrorReporter : public VPHTMLErrorReporter {
public:
    HRESULT Report(ISequentialStream* pStream) override;

private:
    int m_nStatusCode = 404;
};

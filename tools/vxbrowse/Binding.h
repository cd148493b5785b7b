#pragma once

// One binding driven as the browser drives it: the protocol object for the
// URL (from the session's namespace table, or of a named class), Start with
// the transaction as sink and bind info, then on the binding thread each
// queued report in order: on a data notice Read until E_PENDING, S_FALSE or
// a failure; after the result Read until S_FALSE; then the status, type and
// date through QueryInfo, UnlockRequest, Terminate and Release. Abort when
// the request says to cancel.

#include "tools/vxbrowse/BindRequest.h"
#include "tools/vxbrowse/CallLog.h"

#include <platform/urlmon.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace vxbrowse {

struct BindingOutcome {
    HRESULT result = E_FAIL; // Start's failure, or the reported result
    DWORD error = 0;
    unsigned long long bytes = 0;
    DWORD status = 0;
    std::string type;         // the last type announced
    std::string lastModified; // as QueryInfo gives it, RFC 1123
    std::string protocol;     // the class of the protocol object, when it tells it
};

// body: where the bytes read go (nullptr: nowhere). patience: how long to
// wait for the next report before the binding is aborted.
BindingOutcome Bind(const BindRequest& request, CallLog& log, std::FILE* body,
                    std::chrono::milliseconds patience);

} // namespace vxbrowse

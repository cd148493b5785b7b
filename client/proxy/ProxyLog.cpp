/*
 * Formats the line into a fixed buffer, which cuts it after 1023 characters, and passes it on.
 */
#include "client/proxy/ProxyLog.h"

#include <platform/trace.h>

#include <cstdarg>
#include <cstdio>

void ProxyLog(const char* pszFormat, ...) {
    char szLine[1024];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szLine, sizeof szLine, pszFormat, args);
    va_end(args);
    // Goes through "%s" so that percent signs in the text are not read as a format.
    VxTraceError("vxproxy", "%s", szLine);
}

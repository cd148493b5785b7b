/*
 * Passes the line as data, so its percent signs stay literal.
 */
#include "comm/VPLog.h"

#include <platform/trace.h>

void VPLog(const char* pszLine) {
    VxTraceError("vxcomm", "%s", pszLine);
}

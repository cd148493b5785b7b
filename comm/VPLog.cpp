#include "comm/VPLog.h"

#include <cstdio>

void VPLog(const char* pszLine) {
    // One call per line, so lines of several threads do not interleave.
    std::fprintf(stderr, "vxcomm: %s\n", pszLine);
}

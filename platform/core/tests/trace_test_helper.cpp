// A program that traces once in each area and writes an error line, so that
// the tests see a process take its trace settings from the environment.
#include <platform/trace.h>

int main() {
    VX_TRACE(VxTraceLink, "from the environment");
    VX_TRACE(VxTraceSocket, "from the environment");
    VxTraceError("helper", "an error");
    return 0;
}

#pragma once

// Diagnostics of the local proxy for the people who run it: one line on the
// process's standard error for every fault the proxy survives (a mapping it
// cannot use, a port it cannot bind, a connection it cannot start). While
// the debug trace is on, the line also takes its place in the trace
// (platform/trace.h), so a host shows it with its own lines.

// A printf format; the line gets the proxy's prefix and an end of line.
void ProxyLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

#pragma once

// Diagnostics of the communication library for the people who run it: one
// line on the process's standard error, for failures that the library
// survives and no caller is told of. While the debug trace is on, the line
// also takes its place among the trace's lines (platform/trace.h).

// The line gets the library's prefix and an end of line.
void VPLog(const char* pszLine);

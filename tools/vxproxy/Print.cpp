/*
 * Writes the program's stdout lines and, once enabled, its stderr diagnostics.
 */
#include "tools/vxproxy/Print.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vxproxy {

namespace {
bool s_bLog = false;
} // namespace

void PrintLine(std::string_view line) {
    // Text and newline go out in one fwrite, so another thread's line cannot fall between them.
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void EnableLog() {
    s_bLog = true;
}

void Log(const char* pszFormat, ...) {
    if (!s_bLog)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, pszFormat);
    // A longer message is cut to 1023 characters.
    std::vsnprintf(text, sizeof text, pszFormat, arguments);
    va_end(arguments);
    std::fprintf(stderr, "vxproxy: %s\n", text);
}

} // namespace vxproxy

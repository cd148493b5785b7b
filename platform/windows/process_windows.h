#pragma once

// The top-level windows of the calling process, in the order EnumWindows
// gives them: the windows that a broadcast of the desktop's (a new tray, the
// end of the session) reaches in this process.

#include <platform/windows.h>

#include <vector>

namespace platform {

std::vector<HWND> ProcessTopLevelWindows();

} // namespace platform

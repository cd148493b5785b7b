#pragma once

#include <platform/types.h>

namespace platform {

// The Win32 error for the errno of a failed file or directory call.
DWORD ErrorFromErrno(int error);

} // namespace platform

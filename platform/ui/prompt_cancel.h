#pragma once

// The calling thread's prompt cancel event (SetThreadPromptCancelEvent).

#include <platform/types.h>

namespace platform {

// The thread's own handle to its cancel event, or null.
VXAPI HANDLE ThreadPromptCancelEvent();

} // namespace platform

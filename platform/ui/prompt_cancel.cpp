#include "ui/prompt_cancel.h"

#include "kernel/thread_end.h"

#include <platform/kernel.h>
#include <platform/ui.h>

namespace platform {

namespace {

// A duplicate of the caller's event, so that the caller may close its own
// handle; closed when replaced and when the thread ends.
struct CancelEventHandle {
    HANDLE handle = nullptr;
    ~CancelEventHandle() { Replace(nullptr); }
    void Replace(HANDLE next) {
        if (handle)
            CloseHandle(handle);
        handle = next;
    }
};

thread_local CancelEventHandle t_cancelEvent;
const ThreadEndHook kCloseCancelEvent{[] { t_cancelEvent.Replace(nullptr); }};

} // namespace

HANDLE ThreadPromptCancelEvent() {
    return t_cancelEvent.handle;
}

} // namespace platform

BOOL SetThreadPromptCancelEvent(HANDLE hEvent) {
    HANDLE duplicate = nullptr;
    if (hEvent && !DuplicateHandle(GetCurrentProcess(), hEvent, GetCurrentProcess(), &duplicate, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS))
        return FALSE;
    platform::t_cancelEvent.Replace(duplicate);
    return TRUE;
}

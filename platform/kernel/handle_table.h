#pragma once

// The process-wide handle table. Handles are never reused within a process,
// so a stale handle fails with ERROR_INVALID_HANDLE instead of reaching
// another object.

#include "kernel/kernel_object.h"

#include <platform/errors.h>

#include <memory>

namespace platform {

// Gives object a new handle; CloseHandle drops it.
VXAPI HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle (GetCurrentThread() included), or null with
// ERROR_INVALID_HANDLE as the last error.
VXAPI std::shared_ptr<KernelObject> ReferenceHandle(HANDLE handle);

// The object behind a handle when it is a T, else null with
// ERROR_INVALID_HANDLE as the last error.
template <class T> std::shared_ptr<T> ReferenceHandleAs(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(ReferenceHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace platform

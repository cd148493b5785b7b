/*
 * Holds a kernel object handle and closes it on destruction.
 */
#include "runtime/KernelHandle.h"

CKernelHandle::CKernelHandle() : m_hHandle(NULL), m_dwLastError(ERROR_INVALID_HANDLE) {}

HANDLE CKernelHandle::GetHandle() const {
    return m_hHandle;
}

DWORD CKernelHandle::GetLastError() const {
    return m_dwLastError;
}

// Pure virtual, yet derived destructors call it, so it needs this body. Win32 functions report
// failure as either NULL or INVALID_HANDLE_VALUE; neither is closed.
CKernelHandle::~CKernelHandle() {
    if (m_hHandle != NULL && m_hHandle != INVALID_HANDLE_VALUE)
        CloseHandle(m_hHandle);
}

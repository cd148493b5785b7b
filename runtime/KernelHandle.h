#pragma once

#include <platform/kernel.h>

// Base of the owning wrappers of kernel objects: the handle and the last Win32
// error the wrapper recorded. The handle is closed with the wrapper.
class CKernelHandle {
public:
    CKernelHandle();
    CKernelHandle(const CKernelHandle&) = delete;
    CKernelHandle& operator=(const CKernelHandle&) = delete;

    virtual HANDLE GetHandle() const;
    virtual DWORD GetLastError() const;
    virtual ~CKernelHandle() = 0;

protected:
    HANDLE m_hHandle;
    DWORD m_dwLastError;
};

#pragma once

#include "runtime/KernelHandle.h"

// An owning event.
class CWinEvent : public CKernelHandle {
public:
    // CreateEventA; throws the Win32 error as an unsigned long on failure. A
    // named event records the last error of the creation (ERROR_ALREADY_EXISTS
    // when it existed), an unnamed one 0.
    CWinEvent(BOOL bManualReset, BOOL bInitialState, LPCSTR lpName = NULL,
              LPSECURITY_ATTRIBUTES lpEventAttributes = NULL);
    ~CWinEvent() override;

    // S_OK or the HRESULT of the last error.
    HRESULT Set();
    HRESULT Reset();
};

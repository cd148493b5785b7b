#pragma once

// The one exception type of the system's own code. It carries one HRESULT,
// is created with new, thrown as a pointer and deleted by the handler that
// catches it:
//
//     try { ThrowOnFailure(p->Call(), "p->Call()"); ... }
//     catch (...) { return HResultFromCurrentException(); }

#include <platform/errors.h>

class CWinErrorException {
public:
    // The context names the failed call; it is not kept.
    CWinErrorException(HRESULT hr, const char* pszContext);
    // Takes the calling thread's last error: a code becomes
    // 0x80070000 | code, and 0 (no error recorded) E_FAIL.
    explicit CWinErrorException(const char* pszContext);

    HRESULT m_hr;
};

// Throws a new CWinErrorException when hr is negative; returns hr otherwise.
HRESULT ThrowOnFailure(HRESULT hr, const char* pszContext);

// Throws a new CWinErrorException from the calling thread's last error.
[[noreturn]] void ThrowLastError(const char* pszContext);

// For a catch (...) block: the HRESULT of the exception in flight, deleting a
// CWinErrorException; E_FAIL for anything else (a thrown COleException is
// deleted too).
HRESULT HResultFromCurrentException() noexcept;

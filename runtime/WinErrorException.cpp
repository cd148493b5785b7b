#include "runtime/WinErrorException.h"

#include <platform/ole_exception.h>

CWinErrorException::CWinErrorException(HRESULT hr, const char*) : m_hr(hr) {}

// A failure is never reported as success: a call that failed without setting
// the last error (or a caller that took "the last error" where nothing had
// failed) still throws a failure.
CWinErrorException::CWinErrorException(const char*) {
    const DWORD dwError = GetLastError();
    m_hr = dwError == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(dwError);
}

HRESULT ThrowOnFailure(HRESULT hr, const char* pszContext) {
    if (FAILED(hr))
        throw new CWinErrorException(hr, pszContext);
    return hr;
}

void ThrowLastError(const char* pszContext) {
    throw new CWinErrorException(pszContext);
}

HRESULT HResultFromCurrentException() noexcept {
    try {
        throw;
    } catch (CWinErrorException* e) {
        const HRESULT hr = e->m_hr;
        delete e;
        return hr;
    } catch (COleException* e) {
        // Turned into E_FAIL like any other type, but freed, not leaked.
        e->Delete();
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

#include "runtime/WinErrorException.h"

#include <platform/ole_exception.h>

CWinErrorException::CWinErrorException(HRESULT hr, const char*) : m_hr(hr) {}

CWinErrorException::CWinErrorException(const char*) : m_hr(HRESULT_FROM_WIN32(GetLastError())) {}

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

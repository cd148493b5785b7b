#include "runtime/WinErrorException.h"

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
    } catch (...) {
        return E_FAIL;
    }
}

/*
 * Builds endpoints one at a time under a lock and turns what their construction throws into an
 * HRESULT, so a failed call leaves the caller a result code and a null pointer.
 */
#include "comm/EndPointFactory.h"

#include "runtime/ScopedLock.h"
#include "runtime/WinErrorException.h"

#include <new>

CEndPointFactory& CEndPointFactory::Instance() {
    static CEndPointFactory* const s_pFactory = new CEndPointFactory;
    return *s_pFactory;
}

HRESULT CEndPointFactory::Create(CSyncEndPoint** ppEndPoint, DWORD cbPacket, CEndPointRegistry* pConnection,
                                 DWORD dwKind) {
    *ppEndPoint = nullptr;
    // With the 28-byte header the bound is 56, so 57 is the smallest cbPacket accepted.
    if (dwKind != EPK_SYNC || cbPacket <= 2 * EP_HEADER_SIZE)
        return E_INVALIDARG;
    CScopedLock lock(m_csFactory);
    try {
        *ppEndPoint = new CSyncEndPoint(cbPacket, pConnection);
        return S_OK;
    } catch (unsigned long dwError) {
        return HRESULT_FROM_WIN32(static_cast<DWORD>(dwError));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

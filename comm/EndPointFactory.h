#pragma once

// The process-wide maker of channel endpoints, made on first use and never
// destroyed.

#include "comm/SyncEndPoint.h"

enum enEndPointKind : DWORD {
    EPK_SYNC = 4, // a CSyncEndPoint, the one kind the connections ask for
};

class CEndPointFactory {
public:
    static CEndPointFactory& Instance();

    // A new, unregistered endpoint for the connection, with packets of
    // cbPacket - 28 bytes.
    HRESULT Create(CSyncEndPoint** ppEndPoint, DWORD cbPacket, CEndPointRegistry* pConnection, DWORD dwKind);

private:
    CEndPointFactory() = default;

    CCritSec m_csFactory;
};

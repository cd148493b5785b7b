/*
 * Works out and checks seek targets and fills in Stat's answer, without touching a stream itself.
 */
#include "runtime/StreamRules.h"

HRESULT SeekTarget(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULONGLONG ullPosition, ULONGLONG ullSize,
                   ULONGLONG* pullTarget) {
    LONGLONG base = 0;
    switch (dwOrigin) {
    case STREAM_SEEK_SET:
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(ullPosition);
        break;
    case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(ullSize);
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const LONGLONG move = dlibMove.QuadPart;
    // Compared against the distance to each limit, so base + move is computed only when it cannot
    // overflow. From the end of a 100-byte stream, -100 leads to 0 and -101 is refused; pullTarget
    // is then left unset.
    if (move < -base || move > static_cast<LONGLONG>(kMaxStreamSize) - base)
        return STG_E_INVALIDFUNCTION;
    *pullTarget = static_cast<ULONGLONG>(base + move);
    return S_OK;
}

HRESULT FillStreamStat(STATSTG* pstatstg, ULONGLONG ullSize) {
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = ullSize;
    pstatstg->grfMode = 0;
    pstatstg->grfLocksSupported = 0;
    pstatstg->clsid = GUID_NULL;
    pstatstg->grfStateBits = 0;
    pstatstg->reserved = 0;
    return S_OK;
}

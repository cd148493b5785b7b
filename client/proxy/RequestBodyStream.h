#pragma once

// Where the request processor sends the browser's request body, and where a
// compressor sends the body it made: the channel, or the compressor.
//
// Only the first request of a browser connection is carried, so nothing
// after its body may follow it: when the body's length is known, bytes beyond
// it (a next request that came in the same read) are dropped here, since the
// processor passes them on behind the body. An end mark (a zero-length write)
// is passed on only to a target that ends a job with it (a compressor); on a
// channel it would be an empty packet.

#include "client/proxy/MemberStream.h"

#include <limits>

class CRequestBodyStream final : public CMemberStream {
public:
    static constexpr ULONGLONG kUnbounded = std::numeric_limits<ULONGLONG>::max();

    // Starts a body of at most cbLimit bytes to pTarget (borrowed).
    void SetTarget(ISequentialStream* pTarget, ULONGLONG cbLimit, BOOL bForwardEnd);

    // Takes every byte (*pcbWritten = cb), passing on those within the limit;
    // the target's failure.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // Bytes beyond the limit, dropped.
    ULONGLONG Dropped() const { return m_cbDropped; }

private:
    ISequentialStream* m_pTarget = nullptr;
    ULONGLONG m_cbLeft = kUnbounded;
    ULONGLONG m_cbDropped = 0;
    BOOL m_bForwardEnd = FALSE;
};

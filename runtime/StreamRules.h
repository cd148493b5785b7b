#pragma once

// What the runtime's streams have in common: positions and sizes stay below
// 4 GB (sizes are announced in 32 bits), the seek arithmetic, and what Stat
// reports.

#include <platform/com.h>

inline constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;

// The position a seek leads to from ullPosition in a stream of ullSize bytes.
// S_OK, or STG_E_INVALIDFUNCTION for an unknown origin or a target outside
// 0 .. kMaxStreamSize (refused rather than cut to its low half).
HRESULT SeekTarget(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULONGLONG ullPosition, ULONGLONG ullSize,
                   ULONGLONG* pullTarget);

// Stat's answer for a stream of ullSize bytes; the name and the times are left
// as the caller had them. STG_E_INVALIDPOINTER without a block.
HRESULT FillStreamStat(STATSTG* pstatstg, ULONGLONG ullSize);

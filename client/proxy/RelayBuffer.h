#pragma once

// The block a connection's worker reads either side into: as large as the
// larger of the two receive buffers (64 KiB by default), and left
// uninitialised, since every read writes what is then used. Zeroing it cost
// each connection a pass over the whole block and its pages, where a short
// answer touches only the first one.

#include <platform/types.h>

#include <cstddef>
#include <memory>

class CRelayBuffer {
public:
    void Allocate(size_t cb) {
        m_pBytes = std::make_unique_for_overwrite<BYTE[]>(cb);
        m_cb = cb;
    }
    BYTE* data() { return m_pBytes.get(); }
    size_t size() const { return m_cb; }

private:
    std::unique_ptr<BYTE[]> m_pBytes;
    size_t m_cb = 0;
};

#pragma once

// CByteQueue: a first-in first-out byte stream kept in heap blocks of 2048
// bytes; appending never moves stored bytes, and read blocks are freed.

#include <platform/types.h>

#include <array>
#include <deque>
#include <memory>

class CByteQueue {
public:
    static constexpr size_t kBlockSize = 2048;

    void Write(const BYTE* pData, size_t cb);
    // Takes up to cb bytes from the front; returns how many.
    size_t Read(BYTE* pData, size_t cb);
    bool IsEmpty() const { return m_nSize == 0; }
    size_t Size() const { return m_nSize; }

private:
    using Block = std::array<BYTE, kBlockSize>;

    std::deque<std::unique_ptr<Block>> m_blocks;
    size_t m_nReadOffset = 0;  // in the first block
    size_t m_nWriteOffset = 0; // in the last block
    size_t m_nSize = 0;
};

/*
 * Appends at the end of the last block and takes from the start of the first, with m_nSize telling
 * when nothing is left. 3000 bytes written to an empty queue fill one block and put 952 in a
 * second.
 */
#include "runtime/ByteQueue.h"

#include <algorithm>
#include <cstring>

void CByteQueue::Write(const BYTE* pData, size_t cb) {
    while (cb > 0) {
        if (m_blocks.empty() || m_nWriteOffset == kBlockSize) {
            m_blocks.push_back(std::make_unique<Block>());
            m_nWriteOffset = 0;
        }
        const size_t piece = std::min(cb, kBlockSize - m_nWriteOffset);
        std::memcpy(m_blocks.back()->data() + m_nWriteOffset, pData, piece);
        m_nWriteOffset += piece;
        m_nSize += piece;
        pData += piece;
        cb -= piece;
    }
}

size_t CByteQueue::Read(BYTE* pData, size_t cb) {
    size_t done = 0;
    while (done < cb && m_nSize > 0) {
        // Only the last block can be partly filled, so a sole block ends at the write offset.
        const size_t end = m_blocks.size() == 1 ? m_nWriteOffset : kBlockSize;
        const size_t piece = std::min(cb - done, end - m_nReadOffset);
        std::memcpy(pData + done, m_blocks.front()->data() + m_nReadOffset, piece);
        m_nReadOffset += piece;
        m_nSize -= piece;
        done += piece;
        if (m_nReadOffset == end) {
            m_blocks.pop_front();
            m_nReadOffset = 0;
            if (m_blocks.empty())
                m_nWriteOffset = 0;
        }
    }
    return done;
}

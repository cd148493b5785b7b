// GlobalAlloc and its relatives: one process-wide table of blocks by handle.
#include <platform/errors.h>
#include <platform/kernel.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
    std::unique_ptr<std::byte[]> data; // null for a discarded block
    // The size asked for: 0 for an empty block, even where one byte was allocated.
    SIZE_T size = 0;
    bool moveable = false;
    // Counted only for a moveable block that has memory.
    unsigned locks = 0;
};

// A fixed block is keyed by its address; a moveable one by the address of its
// record, which no block's memory can have.
class GlobalMemory {
public:
    static GlobalMemory& Instance() {
        static GlobalMemory table;
        return table;
    }

    HGLOBAL Allocate(UINT flags, SIZE_T bytes) {
        auto block = std::make_unique<Block>();
        block->moveable = (flags & GMEM_MOVEABLE) != 0;
        block->size = bytes;
        // A moveable block of 0 bytes gets no memory and starts out discarded: Lock returns null
        // for it until Reallocate gives it some.
        if (bytes > 0 || !block->moveable) {
            // A fixed block of 0 bytes still needs an address of its own.
            block->data.reset(new (std::nothrow) std::byte[bytes ? bytes : 1]);
            if (!block->data) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            if (flags & GMEM_ZEROINIT)
                std::memset(block->data.get(), 0, bytes);
        }
        // The handle must be taken before the record moves into the map. Moving the unique_ptr or
        // rehashing the map leaves both addresses unchanged, so the key stays right.
        const auto handle = reinterpret_cast<HGLOBAL>(
            block->moveable ? static_cast<void*>(block.get()) : static_cast<void*>(block->data.get()));
        std::lock_guard lock(m_mutex);
        m_blocks.emplace(handle, std::move(block));
        return handle;
    }

    LPVOID Lock(HGLOBAL handle) {
        std::lock_guard lock(m_mutex);
        Block* block = Find(handle);
        if (!block)
            return nullptr;
        // A fixed block just returns its address. A discarded one returns null without setting an
        // error.
        if (block->moveable && block->data)
            ++block->locks;
        return block->data.get();
    }

    BOOL Unlock(HGLOBAL handle) {
        std::lock_guard lock(m_mutex);
        Block* block = Find(handle);
        if (!block)
            return FALSE;
        // A fixed block has no count, so it answers like a last unlock: FALSE with NO_ERROR.
        if (!block->moveable) {
            SetLastError(NO_ERROR);
            return FALSE;
        }
        if (block->locks == 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        // After two locks, the first unlock returns TRUE, the second FALSE with NO_ERROR, and a
        // third FALSE with ERROR_NOT_LOCKED. Only the last error tells the final unlock from a
        // failure.
        if (--block->locks > 0)
            return TRUE;
        SetLastError(NO_ERROR);
        return FALSE;
    }

    HGLOBAL Free(HGLOBAL handle) {
        // Locals are destroyed in reverse order, so this must be declared before the lock to
        // outlive it.
        std::unique_ptr<Block> freed; // released outside the lock
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(handle);
        if (it == m_blocks.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return handle;
        }
        freed = std::move(it->second);
        m_blocks.erase(it);
        return nullptr;
    }

    // A moveable block keeps its handle; a fixed one gets the address of its
    // new memory as its new handle.
    HGLOBAL Reallocate(HGLOBAL handle, SIZE_T bytes, UINT flags) {
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(handle);
        if (it == m_blocks.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        Block& block = *it->second;
        // The new memory is obtained before the old is touched, so on failure the block and its
        // handle stay usable.
        std::unique_ptr<std::byte[]> data(new (std::nothrow) std::byte[bytes ? bytes : 1]);
        if (!data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // From 100 bytes to 40, 40 are copied. From 40 to 100, 40 are copied and the other 60 are
        // cleared only with GMEM_ZEROINIT.
        const SIZE_T kept = block.data ? std::min(block.size, bytes) : 0;
        if (kept)
            std::memcpy(data.get(), block.data.get(), kept);
        if ((flags & GMEM_ZEROINIT) && bytes > kept)
            std::memset(data.get() + kept, 0, bytes - kept);
        // The old memory is freed here, so pointers from an earlier Lock are no longer valid, even
        // for a moveable block. Its lock count is kept.
        block.data = std::move(data);
        block.size = bytes;
        if (block.moveable)
            return handle;
        // The record is moved out first because erase would destroy it with its entry; it then
        // goes back in under the new address.
        auto record = std::move(it->second);
        m_blocks.erase(it);
        const auto moved = reinterpret_cast<HGLOBAL>(record->data.get());
        m_blocks.emplace(moved, std::move(record));
        return moved;
    }

    SIZE_T Size(HGLOBAL handle) {
        std::lock_guard lock(m_mutex);
        const Block* block = Find(handle);
        // 0 can mean an unknown handle, an empty block or a discarded one; only the unknown handle
        // sets the last error.
        return block && block->data ? block->size : 0;
    }

private:
    // The caller must hold m_mutex, and keep it while using the result, since Free on another
    // thread could destroy the block. Locking here as well would deadlock, because std::mutex is
    // not recursive.
    Block* Find(HGLOBAL handle) {
        const auto it = m_blocks.find(handle);
        if (it == m_blocks.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return it->second.get();
    }

    std::mutex m_mutex;
    std::unordered_map<HGLOBAL, std::unique_ptr<Block>> m_blocks;
};

constexpr UINT kKnownFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

} // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    // A flag outside the known set fails the call instead of being ignored.
    if (uFlags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return GlobalMemory::Instance().Allocate(uFlags, dwBytes);
}

LPVOID GlobalLock(HGLOBAL hMem) {
    return GlobalMemory::Instance().Lock(hMem);
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    return GlobalMemory::Instance().Unlock(hMem);
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    return GlobalMemory::Instance().Free(hMem);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    if (uFlags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return GlobalMemory::Instance().Reallocate(hMem, dwBytes, uFlags);
}

SIZE_T GlobalSize(HGLOBAL hMem) {
    return GlobalMemory::Instance().Size(hMem);
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    // Moveable memory is refused here, so the handle returned is itself the address of the memory
    // and needs no lock.
    if (uFlags & ~static_cast<UINT>(LMEM_ZEROINIT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HLOCAL>(GlobalAlloc(uFlags, uBytes));
}

HLOCAL LocalFree(HLOCAL hMem) {
    // Local blocks are in the same table as global ones, so the result follows Free: null on
    // success, the handle itself on failure.
    return reinterpret_cast<HLOCAL>(GlobalFree(reinterpret_cast<HGLOBAL>(hMem)));
}

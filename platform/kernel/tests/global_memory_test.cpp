/*
 * Checks allocation, locking, reallocation and freeing of global memory, for fixed blocks, whose
 * handle is their address, and moveable ones, whose handle is not. Tables run the same steps over
 * the kinds of block, and separate tests cover lock counts, empty blocks, local blocks and handles
 * that no allocation returned. Where an error code matters, SetLastError usually plants a known
 * value first, so that the code read afterwards must come from the call under test.
 */
#include <platform/errors.h>
#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemory, BlocksOfEachKindLockToTheirMemory) {
    const struct {
        const char* what;
        UINT flags;
        SIZE_T bytes;
        bool handleIsAddress;
    } cases[] = {
        {"fixed", GMEM_FIXED, 64, true},
        {"fixed, zeroed", GPTR, 64, true},
        {"moveable", GMEM_MOVEABLE, 64, false},
        {"moveable, zeroed", GHND, 64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HGLOBAL handle = GlobalAlloc(c.flags, c.bytes);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(GlobalSize(handle), c.bytes);
        auto* data = static_cast<unsigned char*>(GlobalLock(handle));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data == static_cast<void*>(handle), c.handleIsAddress);
        // Zeros are promised only with this flag, which GPTR and GHND include; the other blocks
        // are not read before they are written.
        if (c.flags & GMEM_ZEROINIT) {
            for (SIZE_T i = 0; i < c.bytes; ++i)
                ASSERT_EQ(data[i], 0) << i;
        }
        std::memset(data, 0xAB, c.bytes);
        EXPECT_EQ(GlobalLock(handle), data); // the memory never moves
        // Two unlocks, one for each GlobalLock above.
        GlobalUnlock(handle);
        GlobalUnlock(handle);
        EXPECT_EQ(GlobalFree(handle), nullptr);
        SetLastError(0);
        // The handle is stale here and must be recognised as unknown, not followed to freed
        // memory.
        EXPECT_EQ(GlobalSize(handle), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST(GlobalMemory, AMoveableBlockCountsItsLocks) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(handle, nullptr);
    // 1234 is neither of the codes expected in this test, so a call that leaves the last error
    // alone is noticed.
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    ASSERT_NE(GlobalLock(handle), nullptr);
    ASSERT_NE(GlobalLock(handle), nullptr);
    // With two locks, the first unlock leaves one and returns true. The second reaches zero and
    // returns false with NO_ERROR, which tells it apart from the unlock of a block that was not
    // locked, false with ERROR_NOT_LOCKED.
    EXPECT_TRUE(GlobalUnlock(handle));
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(GlobalFree(handle), nullptr);

    // A fixed block is never locked.
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
    GlobalLock(fixed);
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(fixed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

TEST(GlobalMemory, ReallocationKeepsTheContentsAndAMoveableBlocksHandle) {
    const struct {
        const char* what;
        UINT flags;
        SIZE_T from, to;
    } cases[] = {
        {"moveable grows", GMEM_MOVEABLE, 4, 64},
        {"moveable shrinks", GMEM_MOVEABLE, 64, 2},
        {"discarded gets memory", GMEM_MOVEABLE, 0, 16},
        {"fixed grows", GMEM_FIXED, 4, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HGLOBAL handle = GlobalAlloc(c.flags, c.from);
        ASSERT_NE(handle, nullptr);
        // The discarded case starts with 0 bytes, so its lock gives null and there is nothing to
        // fill.
        if (c.from)
            std::memset(GlobalLock(handle), 0x5A, c.from);
        // Gives back the lock taken in the memset call, so that the block is unlocked when it is
        // reallocated. The result is ignored, since the discarded case holds no lock.
        GlobalUnlock(handle);
        HGLOBAL moved = GlobalReAlloc(handle, c.to, GMEM_ZEROINIT);
        ASSERT_NE(moved, nullptr);
        // A moveable block keeps its handle wherever its memory goes; a fixed block's handle is
        // its address, so growing into new memory changes it.
        EXPECT_EQ(moved == handle, (c.flags & GMEM_MOVEABLE) != 0);
        EXPECT_EQ(GlobalSize(moved), c.to);
        const auto* data = static_cast<unsigned char*>(GlobalLock(moved));
        ASSERT_NE(data, nullptr);
        // Growing from 4 to 64 keeps 0x5A in bytes 0 to 3 and needs zeros in 4 to 63; shrinking
        // from 64 to 2 checks the two bytes that remain.
        for (SIZE_T i = 0; i < c.to; ++i)
            ASSERT_EQ(data[i], i < c.from ? 0x5A : 0) << i;
        GlobalUnlock(moved);
        EXPECT_EQ(GlobalFree(moved), nullptr);
    }
    // The address of a local variable is a readable pointer but no block, so the call must know
    // its own handles to refuse it.
    int local = 0;
    SetLastError(0);
    EXPECT_EQ(GlobalReAlloc(reinterpret_cast<HGLOBAL>(&local), 8, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(GlobalMemory, EmptyBlocksAndForeignHandles) {
    // A moveable block of 0 bytes is discarded: a handle without memory.
    HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(discarded, nullptr);
    EXPECT_EQ(GlobalLock(discarded), nullptr);
    EXPECT_EQ(GlobalSize(discarded), 0u);
    EXPECT_EQ(GlobalFree(discarded), nullptr);
    // A fixed one still has an address of its own.
    HGLOBAL first = GlobalAlloc(GMEM_FIXED, 0), second = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(first, nullptr);
    // Both blocks are alive at once; with equal addresses one handle would stand for two blocks.
    EXPECT_NE(first, second);
    EXPECT_EQ(GlobalFree(first), nullptr);
    EXPECT_EQ(GlobalFree(second), nullptr);

    int local = 0;
    HGLOBAL foreign = reinterpret_cast<HGLOBAL>(&local);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(foreign), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // GlobalFree reports failure by returning the handle, and success by returning null.
    EXPECT_EQ(GlobalFree(foreign), foreign);
    EXPECT_EQ(GlobalSize(nullptr), 0u);

    SetLastError(0);
    // A flag that isn't accepted fails the whole call and is not just ignored.
    EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Local blocks are fixed global ones: the pointer is the handle to free.
TEST(GlobalMemory, LocalBlocksAreFixedAndFreedByTheirAddress) {
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block[i], 0);
    // The global calls know the local block by its address and report the size that was asked for.
    EXPECT_EQ(GlobalSize(reinterpret_cast<HGLOBAL>(block)), 16u);
    EXPECT_EQ(LocalFree(block), nullptr);
    SetLastError(0);
    EXPECT_EQ(LocalAlloc(GMEM_MOVEABLE, 4), nullptr) << "moveable local blocks are not offered";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace

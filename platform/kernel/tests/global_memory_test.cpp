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
        if (c.flags & GMEM_ZEROINIT) {
            for (SIZE_T i = 0; i < c.bytes; ++i)
                ASSERT_EQ(data[i], 0) << i;
        }
        std::memset(data, 0xAB, c.bytes);
        EXPECT_EQ(GlobalLock(handle), data); // the memory never moves
        GlobalUnlock(handle);
        GlobalUnlock(handle);
        EXPECT_EQ(GlobalFree(handle), nullptr);
        SetLastError(0);
        EXPECT_EQ(GlobalSize(handle), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST(GlobalMemory, AMoveableBlockCountsItsLocks) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(handle, nullptr);
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    ASSERT_NE(GlobalLock(handle), nullptr);
    ASSERT_NE(GlobalLock(handle), nullptr);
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
    EXPECT_NE(first, second);
    EXPECT_EQ(GlobalFree(first), nullptr);
    EXPECT_EQ(GlobalFree(second), nullptr);

    int local = 0;
    HGLOBAL foreign = reinterpret_cast<HGLOBAL>(&local);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(foreign), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalFree(foreign), foreign);
    EXPECT_EQ(GlobalSize(nullptr), 0u);

    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace

/*
 * Checks reading, writing, seeking and sizing through one open file. FileIoTest opens a new
 * file.bin for each test and closes it afterwards, and its small helpers ask for the position and
 * size through the 64-bit calls, so that the older calls with split 32-bit halves can be compared
 * against them. Tests of the last error first set it to kUntouched, which tells a call that left
 * it alone from one that cleared it to ERROR_SUCCESS.
 */
#include "files/tests/file_fixture.h"

namespace {

using filestest::FileTest;
using filestest::kUntouched;
using filestest::Open;
using filestest::Read;
using filestest::Write;

constexpr LONGLONG k5GiB = 5LL << 30;

class FileIoTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        m_file = Open(PathOf("file.bin"), CREATE_NEW);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // an invalid handle.
        ASSERT_NE(m_file, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { EXPECT_TRUE(CloseHandle(m_file)); }

    LONGLONG Position() const {
        // Moving by zero from the current position reports the pointer without changing it.
        LARGE_INTEGER zero{}, at{};
        EXPECT_TRUE(SetFilePointerEx(m_file, zero, &at, FILE_CURRENT));
        return at.QuadPart;
    }
    void MoveTo(LONGLONG position) const {
        LARGE_INTEGER to{};
        to.QuadPart = position;
        ASSERT_TRUE(SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN));
    }
    LONGLONG Size() const {
        LARGE_INTEGER size{};
        EXPECT_TRUE(GetFileSizeEx(m_file, &size));
        return size.QuadPart;
    }

    HANDLE m_file = INVALID_HANDLE_VALUE;
};

TEST_F(FileIoTest, WritesAndReadsAtTheFilePointer) {
    ASSERT_TRUE(Write(m_file, "0123456789"));
    EXPECT_EQ(Position(), 10);
    EXPECT_EQ(Read(m_file), "") << "at the end a read gives 0 bytes and succeeds";

    MoveTo(3);
    EXPECT_EQ(Read(m_file, 4), "3456");
    // The read of 4 bytes from 3 left the pointer at 7, so "ab" replaces the 7 and the 8 and the 9
    // stays.
    EXPECT_TRUE(Write(m_file, "ab"));
    MoveTo(0);
    EXPECT_EQ(Read(m_file), "0123456ab9");

    // Writing past the end leaves zeros in the gap.
    MoveTo(12);
    ASSERT_TRUE(Write(m_file, "z"));
    EXPECT_EQ(Size(), 13);
    // The text ended at 10 and the write began at 12, so bytes 10 and 11 are zeros. The length 13
    // is given because a plain C string would stop at the first of them.
    EXPECT_EQ(ReadText(PathOf("file.bin")), std::string("0123456ab9\0\0z", 13));

    // A zero-byte write changes nothing.
    DWORD written = 9;
    EXPECT_TRUE(WriteFile(m_file, "", 0, &written, nullptr));
    // The count started at 9, so the 0 shows that the call stored it.
    EXPECT_EQ(written, 0u);
}

// One row gives the arguments of a single SetFilePointer call and what must be seen afterwards.
// When withHigh is false the call gets a null pointer for the high half and the high field is not
// passed.
struct PointerMove {
    const char* name;
    LONG low;
    bool withHigh;
    LONG high;
    DWORD method;
    DWORD result;    // SetFilePointer's return
    DWORD lastError; // kUntouched: left alone
    LONGLONG after;  // the pointer afterwards
};

class PointerMoves : public FileIoTest, public ::testing::WithParamInterface<PointerMove> {};

// The file holds 100 bytes and the pointer stands at 40 before each move.
TEST_P(PointerMoves, MoveFromTheMethodsOrigin) {
    const PointerMove& c = GetParam();
    ASSERT_TRUE(Write(m_file, std::string(100, 'x')));
    MoveTo(40);

    LONG high = c.high;
    SetLastError(kUntouched);
    EXPECT_EQ(SetFilePointer(m_file, c.low, c.withHigh ? &high : nullptr, c.method), c.result);
    EXPECT_EQ(GetLastError(), c.lastError);
    EXPECT_EQ(Position(), c.after);
    if (c.withHigh) {
        // On success the high half returned is the upper 32 bits of the new position; on failure
        // the caller's value stays. LowHalfLooksLikeFailure takes the failure branch although it
        // succeeds, which does no harm because both values are 0 there.
        EXPECT_EQ(high, static_cast<LONG>(c.result == INVALID_SET_FILE_POINTER ? c.high : c.after >> 32));
    }
}

// With a high half the two parts form one signed 64-bit distance: low -40 with high -1 is -40, so
// 40 becomes 0. Low -1 with high 0 is 4294967295, whose low half equals INVALID_SET_FILE_POINTER;
// only the last error, cleared to ERROR_SUCCESS, tells this success from a failure.
INSTANTIATE_TEST_SUITE_P(
    Files, PointerMoves,
    ::testing::Values(PointerMove{"FromBegin", 7, false, 0, FILE_BEGIN, 7, kUntouched, 7},
                      PointerMove{"BackFromCurrent", -10, false, 0, FILE_CURRENT, 30, kUntouched, 30},
                      PointerMove{"BackFromEnd", -1, false, 0, FILE_END, 99, kUntouched, 99},
                      PointerMove{"PastTheEnd", 50, false, 0, FILE_END, 150, kUntouched, 150},
                      PointerMove{"BeforeTheStart", -41, false, 0, FILE_CURRENT, INVALID_SET_FILE_POINTER,
                                  ERROR_NEGATIVE_SEEK, 40},
                      PointerMove{"UnknownMethod", 0, false, 0, 3, INVALID_SET_FILE_POINTER,
                                  ERROR_INVALID_PARAMETER, 40},
                      PointerMove{"HighHalfGiven", 1, true, 1, FILE_BEGIN, 1, kUntouched, (1LL << 32) + 1},
                      PointerMove{"NegativeWithHighHalf", -40, true, -1, FILE_CURRENT, 0, kUntouched, 0},
                      PointerMove{"LowHalfLooksLikeFailure", -1, true, 0, FILE_BEGIN,
                                  INVALID_SET_FILE_POINTER, ERROR_SUCCESS, 0xFFFFFFFFLL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileIoTest, SetEndOfFileCutsOrExtendsAtThePointer) {
    ASSERT_TRUE(Write(m_file, "0123456789"));
    MoveTo(4);
    ASSERT_TRUE(SetEndOfFile(m_file));
    EXPECT_EQ(Size(), 4);
    EXPECT_EQ(Position(), 4);
    EXPECT_EQ(ReadText(PathOf("file.bin")), "0123");

    MoveTo(8);
    // The pointer is now 4 bytes past the end, so the same call extends the file from 4 to 8
    // bytes, filled with zeros.
    ASSERT_TRUE(SetEndOfFile(m_file));
    EXPECT_EQ(ReadText(PathOf("file.bin")), std::string("0123\0\0\0\0", 8));
}

TEST_F(FileIoTest, SizesBeyondFourGiBHaveAHighHalf) {
    MoveTo(k5GiB + 7);
    ASSERT_TRUE(SetEndOfFile(m_file)); // sparse
    DWORD high = 0;
    SetLastError(kUntouched);
    // 5 GiB is 0x140000000, so with 7 more bytes the high half is 1 and the low half is
    // 0x40000007.
    EXPECT_EQ(GetFileSize(m_file, &high), 0x40000007u);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(GetLastError(), kUntouched);
    EXPECT_EQ(Size(), k5GiB + 7);

    // Without a high half the new position must fit in 32 bits.
    MoveTo(40);
    SetLastError(kUntouched);
    // The end stands at 5 GiB + 7, which does not fit, so the move is refused and the pointer
    // stays at 40.
    EXPECT_EQ(SetFilePointer(m_file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Position(), 40);

    // A size whose low half equals the failure value clears the last error.
    MoveTo(0xFFFFFFFFLL);
    ASSERT_TRUE(SetEndOfFile(m_file));
    SetLastError(kUntouched);
    EXPECT_EQ(GetFileSize(m_file, &high), INVALID_FILE_SIZE);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(FileIoTest, CallsOnAClosedOrWrongHandleFail) {
    HANDLE closed = Open(PathOf("other.bin"), CREATE_NEW);
    ASSERT_TRUE(CloseHandle(closed));
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The list covers a handle that was closed, one of another kind, and the two values that stand
    // for no handle. Each must give the same error from every call below.
    for (HANDLE bad : {closed, event, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        char buffer[4];
        DWORD count = 9;
        LARGE_INTEGER size{};
        SetLastError(kUntouched);
        EXPECT_FALSE(ReadFile(bad, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // A failed read still stores a count of 0 over the 9, so a caller that looks only at the
        // count sees no data.
        EXPECT_EQ(count, 0u);
        SetLastError(kUntouched);
        EXPECT_FALSE(WriteFile(bad, "x", 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(kUntouched);
        EXPECT_EQ(SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(kUntouched);
        EXPECT_FALSE(GetFileSizeEx(bad, &size));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(kUntouched);
        EXPECT_FALSE(SetEndOfFile(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    CloseHandle(event);
}

} // namespace

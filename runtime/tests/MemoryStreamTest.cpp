/*
 * Exercises two in-memory byte stores behind COM stream interfaces: a stream made of fixed-size
 * blocks and the queue inside the processor stream base. The tests fill them with a known pattern,
 * move the data on to a RecordingStream that can fail or take short writes on request, and compare
 * both bytes and counts. The stream keeps one position for reading, writing and copying, so tests
 * seek back to 0 before they read what they wrote. Both objects are reference counted, and the
 * final Release must return 0.
 */
#include "runtime/MemoryIStream.h"
#include "runtime/ProcessorStreamBase.h"

#include "runtime/tests/StreamTestSupport.h"
#include "tests/support/vxtest_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using runtimetest::Move;
using runtimetest::Size;
using vxtest::RecordingStream;

// The i / 251 term keeps the pattern from repeating every 256 bytes, which i * 7 alone would do:
// byte 0 is 0, byte 256 is 1. Blocks or pieces delivered in the wrong order therefore show up in a
// comparison.
std::vector<BYTE> Pattern(size_t n) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(i * 7 + i / 251);
    return v;
}

// The bytes as the collecting stream holds them.
std::string Text(const std::vector<BYTE>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class MemoryIStreamTest : public ::testing::Test {
protected:
    // The fixture owns the single reference that new gives. A test that takes another through
    // QueryInterface must release it, or this count is not 0.
    void TearDown() override { EXPECT_EQ(m_stream->Release(), 0u); }
    ULONGLONG StatSize() {
        // STATFLAG_NONAME asks for no name, so there is no string to free afterwards.
        STATSTG stat{};
        EXPECT_EQ(m_stream->Stat(&stat, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
        return stat.cbSize.QuadPart;
    }
    ULONGLONG Position() {
        ULARGE_INTEGER at{};
        // Moving by 0 from the current place changes nothing and reports the position.
        EXPECT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_CUR, &at), S_OK);
        return at.QuadPart;
    }
    CMemoryIStream* m_stream = new CMemoryIStream;
};

TEST_F(MemoryIStreamTest, WritesAcrossBlocksAndReadsBackToTheEnd) {
    const std::vector<BYTE> data = Pattern(40000);
    ULONG written = 0;
    ASSERT_EQ(m_stream->Write(data.data(), 40000, &written), S_OK);
    EXPECT_EQ(written, 40000u);
    // 40000 bytes fill one block of 32768 and put 7232 bytes in a second.
    EXPECT_EQ(m_stream->AllocatedBlocks(), 2u);
    EXPECT_EQ(StatSize(), 40000u);

    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<BYTE> back(50000);
    ULONG read = 0;
    // Asking for more than is left is no error: the call returns S_OK with a short count, and at
    // the end S_OK with 0. Callers must go by the count, not by the result, to notice the end.
    ASSERT_EQ(m_stream->Read(back.data(), 50000, &read), S_OK);
    ASSERT_EQ(read, 40000u);
    back.resize(read);
    EXPECT_EQ(back, data);
    EXPECT_EQ(m_stream->Read(back.data(), 10, &read), S_OK);
    EXPECT_EQ(read, 0u);
}

TEST_F(MemoryIStreamTest, SeekRules) {
    const std::vector<BYTE> data = Pattern(100);
    ASSERT_EQ(m_stream->Write(data.data(), 100, nullptr), S_OK);
    ULARGE_INTEGER at{};
    EXPECT_EQ(m_stream->Seek(Move(-1), STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
    // A refused seek leaves the position where the write put it.
    EXPECT_EQ(Position(), 100u);
    EXPECT_EQ(m_stream->Seek(Move(0), 3, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(m_stream->Seek(Move(-10), STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 90u);
    // 90 - 91 would be -1, before the start.
    EXPECT_EQ(m_stream->Seek(Move(-91), STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION);
    // A position beyond 32 bits is refused instead of wrapping around.
    EXPECT_EQ(m_stream->Seek(Move(0x100000000LL), STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(Position(), 90u);
}

TEST_F(MemoryIStreamTest, WriteAfterSeekPastTheEndFillsTheGapWithZeros) {
    ASSERT_EQ(m_stream->Write("abc", 3, nullptr), S_OK);
    ASSERT_EQ(m_stream->Seek(Move(100000), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Write("z", 1, nullptr), S_OK);
    EXPECT_EQ(StatSize(), 100001u);

    // The buffer starts as 0xEE so that a gap the read did not fill cannot pass for zeros.
    std::vector<BYTE> back(100001, 0xEE);
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    ASSERT_EQ(m_stream->Read(back.data(), 100001, &read), S_OK);
    ASSERT_EQ(read, 100001u);
    EXPECT_EQ(back[2], 'c');
    EXPECT_EQ(back[100000], 'z');
    // BYTE is unsigned, so the sum over offsets 3 to 99999 is 0 only if each of them is 0.
    EXPECT_EQ(std::accumulate(back.begin() + 3, back.begin() + 100000, 0), 0);
}

TEST_F(MemoryIStreamTest, SetSizeAllocatesAndFreesBlocksWithoutMovingThePosition) {
    const std::vector<BYTE> data = Pattern(70000);
    ASSERT_EQ(m_stream->Write(data.data(), 70000, nullptr), S_OK);
    EXPECT_EQ(m_stream->AllocatedBlocks(), 3u);
    ASSERT_EQ(m_stream->SetSize(Size(32768)), S_OK);
    EXPECT_EQ(m_stream->AllocatedBlocks(), 1u);
    // The position now lies past the end, which the stream allows; a later read or write must seek
    // first if it wants the data.
    EXPECT_EQ(Position(), 70000u);
    ASSERT_EQ(m_stream->SetSize(Size(0)), S_OK);
    EXPECT_EQ(m_stream->AllocatedBlocks(), 0u);

    // Shrinking then growing again shows zeros, never the old bytes.
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Write(data.data(), 100, nullptr), S_OK);
    // Sizes 10 and 100 both fit in one block, so this case does not depend on a whole block being
    // freed.
    ASSERT_EQ(m_stream->SetSize(Size(10)), S_OK);
    ASSERT_EQ(m_stream->SetSize(Size(100)), S_OK);
    BYTE back[100];
    ULONG read = 0;
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Read(back, 100, &read), S_OK);
    EXPECT_EQ(back[9], data[9]);
    EXPECT_EQ(back[10], 0);
    EXPECT_EQ(back[99], 0);
    // The size needs 33 bits; like positions, sizes stop at 32 bits, but the error is a different
    // one.
    EXPECT_EQ(m_stream->SetSize(Size(0x100000000ULL)), STG_E_MEDIUMFULL);
}

TEST_F(MemoryIStreamTest, CopyToStopsAtTheTargetsFailure) {
    const std::vector<BYTE> data = Pattern(40000);
    ASSERT_EQ(m_stream->Write(data.data(), 40000, nullptr), S_OK);
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);

    RecordingStream target;
    // The first block of 32768 bytes is accepted and the second write fails. The failed block is
    // counted neither as read nor as written, and the position stays in front of it, so the copy
    // can be resumed.
    target.FailFrom(2, STG_E_MEDIUMFULL);
    ULONGLONG read = 0, written = 0;
    EXPECT_EQ(m_stream->CopyToSequential(&target, 40000, &read, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(read, 32768u);
    EXPECT_EQ(written, 32768u);
    EXPECT_EQ(Position(), 32768u);

    target.StopFailing();
    // Asking for more than is left just ends at the end of the stream. The target already holds
    // the first 32768 bytes, so the whole pattern is there only if the resumed copy starts exactly
    // behind them.
    EXPECT_EQ(m_stream->CopyToSequential(&target, 1ULL << 40, &read, &written), S_OK);
    EXPECT_EQ(target.Data(), Text(data));
    EXPECT_EQ(m_stream->CopyToSequential(nullptr, 1, &read, &written), STG_E_INVALIDPOINTER);
}

TEST_F(MemoryIStreamTest, CopyToDeliversEverythingOrFails) {
    const std::vector<BYTE> data = Pattern(40000);
    ASSERT_EQ(m_stream->Write(data.data(), 40000, nullptr), S_OK);
    // With a total of 33000 the target takes 32768 bytes, then 232 of the second block, then none.
    const struct {
        size_t perWrite, total;
        HRESULT result;
    } cases[] = {
        {1000, std::numeric_limits<size_t>::max(), S_OK},              // short writes: the rest again
        {std::numeric_limits<size_t>::max(), 33000, STG_E_WRITEFAULT}, // then nothing: cannot finish
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
        RecordingStream target;
        target.LimitEachWrite(c.perWrite);
        target.LimitTotal(c.total);
        ULONGLONG read = 0, written = 0;
        EXPECT_EQ(m_stream->CopyToSequential(&target, 40000, &read, &written), c.result);
        EXPECT_EQ(written, target.Data().size());
        // The position follows what the target accepted, not what was fetched from the blocks, so
        // it ends at 33000 in the failing case.
        EXPECT_EQ(Position(), target.Data().size());
        EXPECT_EQ(target.Data(), Text(data).substr(0, target.Data().size()));
    }
}

TEST_F(MemoryIStreamTest, ArgumentChecksAndInterfaces) {
    // Starts at 99 to prove that a failing Read still resets the count.
    ULONG count = 99;
    EXPECT_EQ(m_stream->Read(nullptr, 1, &count), STG_E_INVALIDPOINTER);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_stream->Write(nullptr, 5, &count), S_OK);
    EXPECT_EQ(m_stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
    EXPECT_EQ(m_stream->Commit(0), E_NOTIMPL);
    IStream* clone = nullptr;
    EXPECT_EQ(m_stream->Clone(&clone), E_NOTIMPL);

    void* p = nullptr;
    ASSERT_EQ(m_stream->QueryInterface(IID_IStream, &p), S_OK);
    EXPECT_EQ(p, static_cast<IStream*>(m_stream));
    static_cast<IStream*>(p)->Release();
    // Only IStream is answered here, although it derives from ISequentialStream, and a refusal
    // must null the pointer.
    EXPECT_EQ(m_stream->QueryInterface(IID_ISequentialStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

// The queue of the processor stream base, seen through a derived class as
// the codec adapter sees it.
struct QueuedProcessor : CProcessorStreamBase {
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Leaves the written count untouched, so callers here pass null for it.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG*) override {
        Queue().Write(static_cast<const BYTE*>(pv), cb);
        return S_OK;
    }
    STDMETHODIMP GetAction(int*) override { return E_NOTIMPL; }
    STDMETHODIMP GetField(IVP_FieldBase**) override { return E_NOTIMPL; }
};

TEST(ProcessorStreamBase, SetOutStreamDrainsTheQueueInOrder) {
    auto* processor = new QueuedProcessor;
    const std::vector<BYTE> data = Pattern(5000);
    processor->Write(data.data(), 3000, nullptr);
    processor->Write(data.data() + 3000, 2000, nullptr);

    RecordingStream target;
    EXPECT_EQ(processor->SetOutStream(&target), S_OK);
    EXPECT_EQ(target.Data(), Text(data));
    // 5000 bytes make four pieces of 1024 and one of 904. The number does not show whether pieces
    // cross the border between the two writes: 3000 and 2000 bytes on their own also need 3 + 2.
    EXPECT_EQ(target.Writes(), 5); // pieces of at most 1024 bytes

    processor->Write(data.data(), 10, nullptr);
    // Five writes are done, so the next one fails. The copy reports E_FAIL in place of the
    // target's own code, and the 10 bytes are no longer queued: the next copy delivers just the
    // 3000 new ones.
    target.FailFrom(6, STG_E_MEDIUMFULL);
    EXPECT_EQ(processor->CopyTo(&target), E_FAIL);
    EXPECT_EQ(processor->Advice(nullptr, 2), E_FAIL);
    EXPECT_EQ(processor->FlushHeader(&target), E_NOTIMPL);

    // A target that takes part of a piece gets the rest again; one that stops
    // taking fails the copy.
    const std::vector<BYTE> more = Pattern(3000);
    processor->Write(more.data(), 3000, nullptr);
    RecordingStream slow;
    slow.LimitEachWrite(100);
    EXPECT_EQ(processor->CopyTo(&slow), S_OK);
    EXPECT_EQ(slow.Data(), Text(more));
    processor->Write(more.data(), 3000, nullptr);
    RecordingStream full;
    // The first piece of 1024 goes through, then 476 bytes of the second, then nothing.
    full.LimitTotal(1500);
    EXPECT_EQ(processor->CopyTo(&full), E_FAIL);

    void* p = nullptr;
    // QueryInterface adds a second reference, hence two Release calls.
    EXPECT_EQ(processor->QueryInterface(IID_IVP_ProcessorStream, &p), S_OK);
    EXPECT_EQ(processor->Release(), 1u);
    EXPECT_EQ(processor->Release(), 0u);
}

} // namespace

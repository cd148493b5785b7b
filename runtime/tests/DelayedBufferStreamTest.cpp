// The delayed buffer: memory up to its limit, a temporary file beyond it
// that goes with the stream or when the content is cut back.
#include "runtime/DelayedBufferStream.h"

#include "runtime/tests/StreamTestSupport.h"
#include "tests/support/vxtest_streams.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using runtimetest::Move;
using runtimetest::Size;
using runtimetest::TemporaryFiles;
using vxtest::RecordingStream;

// The content size up to which the streams here must stay in memory, 65536 bytes.
constexpr DWORD kLimit = 64 * 1024;

// The factor 13 alone would repeat every 256 bytes. Adding i / 4093 shifts the values from block
// to block, so that a piece put in the wrong place shows: byte 0 is 0, but byte 4096 is 1.
std::string Pattern(size_t n) {
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>(i * 13 + i / 4093);
    return text;
}

// Rewinds first, because the copy starts at the current position. Asking for the largest possible
// count must still return S_OK when the content ends sooner.
std::string ReadAll(CDelayedBufferStream& stream) {
    EXPECT_EQ(stream.Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    RecordingStream all;
    EXPECT_EQ(stream.CopyToSequential(&all, std::numeric_limits<ULONGLONG>::max(), nullptr, nullptr), S_OK);
    return all.Data();
}

// Each test gets a new fixture and so an empty stream of its own, of which the fixture holds the
// one reference it releases in TearDown.
class DelayedBufferStreamTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A count of 0 shows that this was the last reference, so the stream is gone before the
        // temporary files are counted.
        EXPECT_EQ(m_stream->Release(), 0u);
        EXPECT_EQ(TemporaryFiles(), 0u) << "the file goes with the stream";
    }
    ULONGLONG StatSize() {
        STATSTG stat{};
        // STATFLAG_NONAME keeps Stat from allocating a name that the caller would have to free.
        EXPECT_EQ(m_stream->Stat(&stat, STATFLAG_NONAME), S_OK);
        return stat.cbSize.QuadPart;
    }
    // Returns the first failure, but reports a short write as a failed expectation. With 10000
    // bytes a piece, the limit is crossed inside the seventh write (60000 to 70000), not between
    // two writes.
    HRESULT WriteInPieces(const std::string& data) {
        for (size_t at = 0; at < data.size(); at += 10000) {
            const ULONG piece = static_cast<ULONG>(std::min<size_t>(10000, data.size() - at));
            ULONG written = 0;
            if (const HRESULT hr = m_stream->Write(data.data() + at, piece, &written); FAILED(hr))
                return hr;
            EXPECT_EQ(written, piece);
        }
        return S_OK;
    }

    CDelayedBufferStream* m_stream = new CDelayedBufferStream(kLimit);
};

TEST_F(DelayedBufferStreamTest, ContentBeyondTheLimitMovesToAFileAndComesBackWhenCut) {
    const struct {
        // The limit itself still fits in memory: 65536 bytes make no file, 65537 do. The rows
        // share one stream, so each relies on the previous one having left it empty.
        size_t size;
        bool inFile;
    } cases[] = {{1000, false}, {kLimit, false}, {kLimit + 1, true}, {300000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string data = Pattern(c.size);
        ASSERT_EQ(WriteInPieces(data), S_OK);
        EXPECT_EQ(m_stream->InFile(), c.inFile);
        EXPECT_EQ(TemporaryFiles(), c.inFile ? 1u : 0u);
        EXPECT_EQ(StatSize(), c.size);
        EXPECT_TRUE(ReadAll(*m_stream) == data);

        // Cut back as the adapter does after a body: memory again, no file.
        ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
        // SetSize does not move the position, so without the seek before it the next row would
        // start writing behind a gap.
        ASSERT_EQ(m_stream->SetSize(Size(0)), S_OK);
        EXPECT_FALSE(m_stream->InFile());
        EXPECT_EQ(TemporaryFiles(), 0u);
        EXPECT_EQ(StatSize(), 0u);
    }
}

TEST_F(DelayedBufferStreamTest, PositionsAndSizesBehaveAlikeInMemoryAndInAFile) {
    ASSERT_EQ(m_stream->Write("abc", 3, nullptr), S_OK);
    // A write far beyond the end moves to a file; the gap reads as zeros.
    ASSERT_EQ(m_stream->Seek(Move(100000), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_FALSE(m_stream->InFile()) << "a seek alone stores nothing";
    ASSERT_EQ(m_stream->Write("z", 1, nullptr), S_OK);
    EXPECT_TRUE(m_stream->InFile());
    EXPECT_EQ(StatSize(), 100001u);
    const std::string all = ReadAll(*m_stream);
    ASSERT_EQ(all.size(), 100001u);
    EXPECT_EQ(all.substr(0, 3), "abc");
    // The first byte after "abc" that is not zero must be the 'z', which leaves 99997 zeros
    // between them.
    EXPECT_EQ(all.find_first_not_of('\0', 3), 100000u);

    ULARGE_INTEGER at{};
    // Three seeks that must be refused: to before the start, from an unknown origin (3 is one past
    // STREAM_SEEK_END), and to an offset that no longer fits in 32 bits.
    EXPECT_EQ(m_stream->Seek(Move(-1), STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(m_stream->Seek(Move(0), 3, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(m_stream->Seek(Move(0x100000000LL), STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
    // One byte before the end of 100001 bytes is 100000, the position that must outlast the cut
    // below.
    ASSERT_EQ(m_stream->Seek(Move(-1), STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 100000u);
    EXPECT_EQ(m_stream->SetSize(Size(0x100000000ULL)), STG_E_MEDIUMFULL);

    // Cut to within the limit: the first bytes come back into memory and the
    // position stays.
    ASSERT_EQ(m_stream->SetSize(Size(2)), S_OK);
    EXPECT_FALSE(m_stream->InFile());
    // Moving by 0 from the current position only reads it. It now lies far beyond the two bytes
    // that are left, which is allowed.
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 100000u);
    EXPECT_EQ(ReadAll(*m_stream), "ab");
}

TEST_F(DelayedBufferStreamTest, CopyFromTheFileFailsWhenTheTargetStopsTaking) {
    const std::string data = Pattern(200000);
    ASSERT_EQ(WriteInPieces(data), S_OK);
    ASSERT_TRUE(m_stream->InFile());
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    RecordingStream target;
    target.LimitTotal(50000);
    ULONGLONG read = 0, written = 0;
    // The target takes 50000 of the 200000 bytes. The copy fails, yet written must count exactly
    // what was delivered.
    EXPECT_EQ(m_stream->CopyToSequential(&target, data.size(), &read, &written), STG_E_WRITEFAULT);
    EXPECT_EQ(written, 50000u);
    EXPECT_TRUE(target.Data() == data.substr(0, 50000));
}

// No file can be made where temporary files go: the write that needs one
// fails with the platform's error and takes nothing; the content stays.
TEST_F(DelayedBufferStreamTest, AFileThatCannotBeMadeFailsTheWriteAndKeepsTheContent) {
    const runtimetest::TemporaryFilesBlocked blocked;
    // Exactly the limit, so these writes need no file and succeed; the single byte after them is
    // the first to need one.
    const std::string data = Pattern(kLimit);
    ASSERT_EQ(WriteInPieces(data), S_OK);
    // Starts at a value other than 0 to show that the failing Write sets the count itself.
    ULONG written = 99;
    const HRESULT hr = m_stream->Write("x", 1, &written);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(m_stream->InFile());
    EXPECT_EQ(StatSize(), kLimit);
    EXPECT_TRUE(ReadAll(*m_stream) == data);
}

} // namespace

// The codec adapter's pass-through of plain bodies (no engine is needed):
// every byte reaches the consumer's streams, or the body fails; the end mark
// is written only after a complete delivery. A held-back body waits in memory
// up to a limit and in a temporary file beyond it.
#include "runtime/CodecAdapter.h"

#include "runtime/tests/StreamTestSupport.h"
#include "tests/support/vxtest_borrowed.h"
#include "tests/support/vxtest_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Answers CreateStream with one mode and hands out an output and a backup
// stream, at once (mode 1) or at WriteReady (mode 2).
struct Consumer : vxtest::Borrowed<ICompCtl> {
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS crs) override {
        *crs.pdwMode = mode;
        *crs.pdwKind = 1;
        if (mode == VPSTREAM_MODE_DIRECT)
            HandOut(crs.ppStream, crs.ppBackupStream);
        return S_OK;
    }
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS params) override {
        announced = params.dwSize;
        HandOut(params.ppStream, params.ppBackupStream);
        return S_OK;
    }
    void HandOut(ISequentialStream** ppStream, ISequentialStream** ppBackup) {
        *ppStream = &output;
        *ppBackup = &backup;
    }

    DWORD mode = VPSTREAM_MODE_DELAYED;
    DWORD announced = 0;
    vxtest::RecordingStream output;
    vxtest::RecordingStream backup;
};

std::string Body(size_t n) {
    std::string body(n, '\0');
    for (size_t i = 0; i < n; ++i)
        body[i] = static_cast<char>('a' + i * 7 % 26);
    return body;
}

// Writes the body as a producer does, again from where the adapter stopped
// taking, then the end; the first failure is the result.
HRESULT Produce(CCodecAdapter& adapter, const std::string& body) {
    for (size_t at = 0; at < body.size();) {
        ULONG written = 0;
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(body.size() - at, 10000));
        if (const HRESULT hr = adapter.Write(body.data() + at, piece, &written); FAILED(hr))
            return hr;
        if (written == 0)
            return E_UNEXPECTED; // a pass-through that stalls the producer
        at += written;
    }
    ULONG written = 0;
    return adapter.Write(nullptr, 0, &written);
}

TEST(CodecAdapter, APlainBodyIsDeliveredWholeOrFailsWithoutAnEndMark) {
    constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();
    const struct {
        const char* what;
        DWORD mode;
        size_t bodySize;
        size_t outputPerWrite, outputTotal, backupTotal;
        HRESULT result;
    } cases[] = {
        {"held back, the output stops taking", VPSTREAM_MODE_DELAYED, 100000, kUnlimited, 32768, kUnlimited,
         STG_E_WRITEFAULT},
        {"held back, the backup stops taking", VPSTREAM_MODE_DELAYED, 100000, kUnlimited, kUnlimited, 40000,
         STG_E_WRITEFAULT},
        {"held back, the output takes small pieces", VPSTREAM_MODE_DELAYED, 100000, 1000, kUnlimited,
         kUnlimited, S_OK},
        {"shorter than a header, the output takes nothing", VPSTREAM_MODE_DELAYED, 10, kUnlimited, 0,
         kUnlimited, STG_E_WRITEFAULT},
        {"shorter than a header, the output takes pieces", VPSTREAM_MODE_DIRECT, 10, 3, kUnlimited,
         kUnlimited, S_OK},
        {"at once, the output takes pieces", VPSTREAM_MODE_DIRECT, 100000, 1000, kUnlimited, kUnlimited,
         S_OK},
        {"at once, the backup stops taking", VPSTREAM_MODE_DIRECT, 100000, kUnlimited, kUnlimited, 40000,
         STG_E_WRITEFAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Consumer consumer;
        consumer.mode = c.mode;
        consumer.output.LimitEachWrite(c.outputPerWrite);
        consumer.output.LimitTotal(c.outputTotal);
        consumer.backup.LimitTotal(c.backupTotal);
        CCodecAdapter adapter;
        adapter.SetCompCtl(&consumer);
        const std::string body = Body(c.bodySize);

        EXPECT_EQ(Produce(adapter, body), c.result);
        if (c.mode == VPSTREAM_MODE_DELAYED) {
            EXPECT_EQ(consumer.announced, c.bodySize);
        }
        if (SUCCEEDED(c.result)) {
            EXPECT_TRUE(consumer.output.Data() == body);
            EXPECT_TRUE(consumer.backup.Data() == body) << "the backup gets what the output got, once";
            EXPECT_EQ(consumer.output.Ends(), 1);
            EXPECT_EQ(consumer.backup.Ends(), 1);
        } else {
            EXPECT_LT(std::min(consumer.output.Data().size(), consumer.backup.Data().size()), body.size());
            EXPECT_EQ(consumer.output.Ends(), 0) << "a cut body is never reported complete";
            EXPECT_EQ(consumer.backup.Ends(), 0);
        }
    }
}

// Writes the body in pieces without ending it.
HRESULT Hold(CCodecAdapter& adapter, const std::string& body) {
    for (size_t at = 0; at < body.size(); at += 10000) {
        ULONG written = 0;
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(body.size() - at, 10000));
        if (const HRESULT hr = adapter.Write(body.data() + at, piece, &written); FAILED(hr))
            return hr;
        EXPECT_EQ(written, piece);
    }
    return S_OK;
}

TEST(CodecAdapter, AHeldBackBodyBeyondTheMemoryLimitWaitsInATemporaryFile) {
    Consumer consumer;
    CCodecAdapter adapter;
    adapter.SetDelayedMemoryLimit(64 * 1024);
    adapter.SetCompCtl(&consumer);
    const std::string body = Body(300000);
    ASSERT_EQ(Hold(adapter, body), S_OK);
    EXPECT_EQ(runtimetest::TemporaryFiles(), 1u);
    EXPECT_TRUE(consumer.output.Data().empty());

    ULONG written = 0;
    ASSERT_EQ(adapter.Write(nullptr, 0, &written), S_OK);
    EXPECT_EQ(consumer.announced, body.size());
    EXPECT_TRUE(consumer.output.Data() == body);
    EXPECT_TRUE(consumer.backup.Data() == body);
    EXPECT_EQ(consumer.output.Ends(), 1);
    EXPECT_EQ(runtimetest::TemporaryFiles(), 0u) << "emptied after the body, the buffer lets its file go";
}

// Without room for the file the body fails with the platform's error at the
// limit, before anything is announced or delivered.
TEST(CodecAdapter, AHeldBackBodyThatFindsNoRoomFailsClearly) {
    const runtimetest::TemporaryFilesBlocked blocked;
    Consumer consumer;
    CCodecAdapter adapter;
    adapter.SetDelayedMemoryLimit(64 * 1024);
    adapter.SetCompCtl(&consumer);
    const HRESULT hr = Hold(adapter, Body(300000));
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_NE(hr, E_FAIL) << "the cause, not a bare failure";
    EXPECT_EQ(consumer.announced, 0u);
    EXPECT_TRUE(consumer.output.Data().empty());
    EXPECT_EQ(consumer.output.Ends(), 0);
}

} // namespace

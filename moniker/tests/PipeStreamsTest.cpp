#include "moniker/BlockBufferStream.h"
#include "moniker/CompressedBodyStream.h"
#include "moniker/VP_FileStream.h"
#include "moniker/tests/PatternBytes.h"

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string ReadSome(ISequentialStream* stream, ULONG cb) {
    std::string out(cb, '\0');
    ULONG cbRead = 12345;
    EXPECT_EQ(stream->Read(out.data(), cb, &cbRead), S_OK);
    out.resize(cbRead);
    return out;
}

} // namespace

TEST(BlockBufferStream, KeepsBlocksOf4096AndFreesThoseReadUpToTheLast) {
    auto* stream = new CBlockBufferStream;
    const std::string body = PatternBytes(10000);
    ULONG cbWritten = 0;
    ASSERT_EQ(stream->Write(body.data(), static_cast<ULONG>(body.size()), &cbWritten), S_OK);
    EXPECT_EQ(cbWritten, 10000u);
    EXPECT_EQ(stream->GetBlockCount(), 3u); // 4096, 4096, 1808

    EXPECT_EQ(ReadSome(stream, 5000), body.substr(0, 5000));
    EXPECT_EQ(stream->GetBlockCount(), 2u);
    EXPECT_EQ(ReadSome(stream, 8000), body.substr(5000));
    EXPECT_EQ(stream->GetBlockCount(), 1u) << "the last block stays, to be written further";
    EXPECT_EQ(ReadSome(stream, 100), "");

    // Written further after being drained.
    ASSERT_EQ(stream->Write("tail", 4, &cbWritten), S_OK);
    EXPECT_EQ(ReadSome(stream, 100), "tail");
    EXPECT_EQ(stream->Release(), 0u);
}

namespace {

// A channel that records what reaches it instead of sending it.
class CRecordingEndPoint : public CEndPoint {
public:
    CRecordingEndPoint() : CEndPoint(65536, nullptr) {}
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        m_strWritten.append(static_cast<const char*>(pv ? pv : ""), pv ? cb : 0);
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Commit() override {
        ++m_nCommits;
        return S_OK;
    }
    void OnStatus(LONG) override {}
    void OnData(CAdvBuf, DWORD) override {}
    void OnClose() override {}

    std::string m_strWritten;
    int m_nCommits = 0;
};

} // namespace

TEST(CompressedBodyStream, PassesTheAnnouncedSizeAndRefusesEveryByteBeyondIt) {
    auto* channel = new CRecordingEndPoint;
    auto* body = new CCompressedBodyStream(channel);
    body->SetAnnouncedSize(100);
    const std::string bytes = PatternBytes(100);
    ULONG cb = 0;
    EXPECT_EQ(body->Write(bytes.data(), 60, &cb), S_OK);
    // A write beyond the size fails, even where no call set the last error,
    // and writes nothing.
    SetLastError(0);
    EXPECT_TRUE(FAILED(body->Write(bytes.data(), 41, &cb)));
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(channel->m_strWritten.size(), 60u);
    EXPECT_EQ(body->Write(bytes.data() + 60, 40, &cb), S_OK);
    EXPECT_EQ(channel->m_nCommits, 0);
    // The engine's end: the channel is flushed, and a next body may follow.
    EXPECT_EQ(body->Write(nullptr, 0, &cb), S_OK);
    EXPECT_EQ(channel->m_nCommits, 1);
    EXPECT_EQ(channel->m_strWritten, bytes);
    EXPECT_EQ(body->Write(bytes.data(), 100, &cb), S_OK);

    ULONG cbRead = 0;
    char c = 0;
    EXPECT_EQ(body->Read(&c, 1, &cbRead), E_NOTIMPL);
    body->Release();
    channel->Release();
}

TEST(VP_FileStream, ThrowsItsExceptionWithTheCallsErrorOrNone) {
    const std::string path = (vxtest::NewStatePath("file") += ".bin").string();
    struct Case {
        const char* what;
        std::function<void(VP_FileStream&)> act;
        int code;
        const char* message;
    } cases[] = {
        {"an unknown mode", [&](VP_FileStream& f) { f.Open(path.c_str(), 4); }, -1,
         "Cache Exception in line "},
        {"a missing file to read", [&](VP_FileStream& f) { f.Open(path.c_str(), VP_FileStream::MODE_READ); },
         ERROR_FILE_NOT_FOUND, "Cache Exception 2 in line "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        VP_FileStream file;
        try {
            c.act(file);
            ADD_FAILURE() << "nothing thrown";
        } catch (const CCacheExcep& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetMessage().rfind(c.message, 0), 0u) << e.GetMessage();
            EXPECT_NE(e.GetMessage().find("from .\\VP_FileStream"), std::string::npos);
        }
        EXPECT_FALSE(file.IsOpen());
    }

    VP_FileStream file;
    file.Open(path.c_str(), VP_FileStream::MODE_READ_WRITE);
    EXPECT_TRUE(file.IsOpen());
    file.Write("abc", 3);
    file.Flush();
    file.Close();
    file.Open(path.c_str(), VP_FileStream::MODE_READ);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u) << "a short read is not a failure";
    EXPECT_STREQ(buffer, "abc");
    // A write to a file opened for reading fails with the call's error.
    EXPECT_THROW(file.Write("x", 1), CCacheExcep);
}

// The memory a link holds for its channels is bounded by the data, not by the
// packet count: a queued packet costs about its body, a writer waits for room
// in the link's send queue instead of queueing without end, and a channel
// whose user stops reading fails alone while the link's other channels go on.

#include "comm/tests/LinkFixture.h"
#include "comm/tests/ReadQueued.h"

#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr DWORD kSendBound = 64 * 1024;
constexpr DWORD kUnreadBound = 256 * 1024;
// More than a stalled link can ever take: its queue and both ends' socket
// buffers.
constexpr size_t kMoreThanAStalledLinkTakes = 32 << 20;
// What the socket buffers of both ends may hold on loopback, generously.
constexpr size_t kSocketBuffers = 8 << 20;

char PatternByte(size_t at, unsigned seed) {
    return static_cast<char>('a' + (at * 7 + seed * 13 + at / 4093) % 26);
}

std::string Pattern(size_t from, size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = PatternByte(from + i, seed);
    return s;
}

struct WriteResult {
    HRESULT hr = S_OK;
    size_t cbTaken = 0;
};

// Writes the pattern from `from` on, in pieces, until cbTotal bytes or the
// first result other than S_OK.
WriteResult WritePattern(CSyncEndPoint* pEndPoint, size_t from, size_t cbTotal, size_t cbPiece,
                         unsigned seed = 0) {
    WriteResult result;
    while (result.cbTaken < cbTotal) {
        const std::string piece =
            Pattern(from + result.cbTaken, std::min(cbPiece, cbTotal - result.cbTaken), seed);
        ULONG cbWritten = 0;
        result.hr = pEndPoint->Write(piece.data(), static_cast<ULONG>(piece.size()), &cbWritten);
        result.cbTaken += cbWritten;
        if (result.hr != S_OK)
            break;
    }
    return result;
}

// A writer on a thread of the platform, so that it can be terminated: one
// Write of more than the stalled link can take, prepared before it starts so
// that the thread is in its Write soon after it has started.
class WriterThread {
public:
    WriterThread(CSyncEndPoint* pEndPoint, size_t from)
        : m_pEndPoint(pEndPoint), m_Data(Pattern(from, kMoreThanAStalledLinkTakes)),
          m_hStarted(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_hThread(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}
    ~WriterThread() {
        VxWaitForThreadEnd(m_hThread);
        CloseHandle(m_hThread);
        CloseHandle(m_hStarted);
    }

    HANDLE Thread() const { return m_hThread; }
    HANDLE Started() const { return m_hStarted; }
    HRESULT Result() const { return m_hr; }
    ULONG Taken() const { return m_cbTaken; }

private:
    static DWORD WINAPI Run(LPVOID pv) {
        auto* self = static_cast<WriterThread*>(pv);
        SetEvent(self->m_hStarted);
        self->m_hr = self->m_pEndPoint->Write(self->m_Data.data(), static_cast<ULONG>(self->m_Data.size()),
                                              &self->m_cbTaken);
        return 0;
    }

    CSyncEndPoint* m_pEndPoint;
    const std::string m_Data;
    HRESULT m_hr = S_OK;
    ULONG m_cbTaken = 0;
    HANDLE m_hStarted;
    HANDLE m_hThread;
};

class LinkMemory : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        m_Connection.SetLinkLimits({kSendBound, kUnreadBound});
        ASSERT_TRUE(m_hStop);
    }
    void TearDown() override { CloseHandle(m_hStop); }

    // A channel whose writes the stop event ends, given as Connect's cancel
    // event, as the proxy's connections give their own.
    CSyncEndPoint* OpenStoppableChannel() {
        CSyncEndPoint* pEndPoint = nullptr;
        EXPECT_EQ(
            m_Connection.Connect(m_Server, &m_Local, FALSE, nullptr, nullptr, FALSE, m_hStop, &pEndPoint),
            VP_S_LOGGEDIN);
        AcceptIfPending();
        return pEndPoint;
    }

    // With the stop event set, the channel takes what the link has room for
    // and no more: the link's queue is then full, and stays so while the
    // server end reads nothing.
    WriteResult FillStalledLink(CSyncEndPoint* pEndPoint) {
        SetEvent(m_hStop);
        const WriteResult filled = WritePattern(pEndPoint, 0, kMoreThanAStalledLinkTakes, 65536);
        EXPECT_EQ(filled.hr, VP_E_WRITE_CANCELLED);
        EXPECT_LE(filled.cbTaken, kSendBound + kSocketBuffers);
        // The wait took the (auto-reset) stop event and set it again for the
        // writer's other waits.
        EXPECT_TRUE(IsSignalled(m_hStop, 0));
        return filled;
    }

    // The bodies the server end receives on one channel up to its close.
    std::string ReadChannelToClose(DWORD dwIndex) {
        std::string body;
        while (auto packet = m_pLink->ReadPacket()) {
            EXPECT_EQ(packet->Index(), dwIndex);
            body += packet->body;
            if (packet->Type() == EP_CLOSE)
                break;
        }
        return body;
    }

    HANDLE m_hStop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

// A link that records the packets a channel hands it.
class RecordingLink : public CEndPointRegistry {
public:
    RecordingLink() { SetConnected(); }
    ~RecordingLink() override { CloseAllEndPoints(0, S_OK); }

    HRESULT Send(DWORD, CAdvBuf packet, DWORD cbSize, DWORD) override {
        m_Packets.push_back({cbSize, packet.Capacity()});
        return S_OK;
    }

    struct Sent {
        DWORD cbSize;
        DWORD cbHeld;
    };
    std::vector<Sent> m_Packets;
};

} // namespace

TEST(ChannelPacketCost, AQueuedPacketHoldsAboutItsBody) {
    struct Case {
        const char* what;
        std::vector<ULONG> writes;
        BOOL bDeferred;
        std::vector<DWORD> sizes; // of the packets handed over, by Write and then Close
    } cases[] = {
        {"one small write", {10}, FALSE, {38, 28}},
        {"TCP-segment writes", {1460, 1460, 1460}, FALSE, {1488, 1488, 1488, 28}},
        {"a write of two packets", {100000}, FALSE, {65508, 34548, 28}},
        {"small writes gathered", {1460, 1460, 1460, 100}, TRUE, {28 + 4480, 28}},
        {"a write of nothing", {0}, FALSE, {28, 28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLink link;
        auto* pEndPoint = new CSyncEndPoint(65536, &link);
        ASSERT_EQ(pEndPoint->Register(), S_OK);
        pEndPoint->SetDeferredFlush(c.bDeferred);
        for (ULONG cb : c.writes) {
            const std::string data(cb, 'x');
            ULONG cbWritten = 0;
            ASSERT_EQ(pEndPoint->Write(data.data(), cb, &cbWritten), S_OK);
            EXPECT_EQ(cbWritten, cb);
        }
        pEndPoint->Close();
        ASSERT_EQ(link.m_Packets.size(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(link.m_Packets[i].cbSize, c.sizes[i]) << "packet " << i;
            // Gathered small writes may leave room unused, never more than
            // the body holds.
            EXPECT_LE(link.m_Packets[i].cbHeld, 2 * c.sizes[i]) << "packet " << i;
            EXPECT_GE(link.m_Packets[i].cbHeld, c.sizes[i]) << "packet " << i;
        }
    }
}

TEST_F(LinkMemory, AStalledLinkTakesNoMoreThanItsBoundAndLosesNothing) {
    CSyncEndPoint* pEndPoint = OpenStoppableChannel();
    ASSERT_TRUE(pEndPoint && m_pLink);
    const WriteResult filled = FillStalledLink(pEndPoint);

    // The server end reads again: everything taken, and the rest, arrives in
    // order, once.
    const DWORD index = pEndPoint->GetIndex();
    auto reader = std::async(std::launch::async, [this, index] { return ReadChannelToClose(index); });
    const size_t cbTotal = filled.cbTaken + 3 * kSendBound + 12345;
    const WriteResult rest = WritePattern(pEndPoint, filled.cbTaken, cbTotal - filled.cbTaken, 65536);
    EXPECT_EQ(rest.hr, S_OK);
    EXPECT_EQ(rest.cbTaken, cbTotal - filled.cbTaken);
    m_Connection.ReleaseEndPoint(pEndPoint);
    ASSERT_EQ(reader.wait_for(linkpeer::kWait), std::future_status::ready);
    const std::string received = reader.get();
    EXPECT_EQ(received.size(), cbTotal);
    EXPECT_TRUE(received == Pattern(0, cbTotal));
}

TEST_F(LinkMemory, AWriterWaitingForRoomIsReleasedWithAFailure) {
    struct Case {
        const char* what;
        std::function<void(HANDLE hWriter)> release;
        HRESULT (*expected)(CSyncEndPoint* pEndPoint); // the writer's result
        // The end of the link closes the channel: a Write that begins after
        // it finds the channel closed, takes nothing and answers S_FALSE.
        bool bLinkEnds;
    } cases[] = {
        {"by its stop event", [this](HANDLE) { SetEvent(m_hStop); },
         [](CSyncEndPoint*) { return VP_E_WRITE_CANCELLED; }, false},
        {"by its thread's termination", [](HANDLE hWriter) { TerminateThread(hWriter, 7); },
         [](CSyncEndPoint*) { return HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED); }, false},
        {"by the link's loss", [this](HANDLE) { m_pLink->Reset(); },
         [](CSyncEndPoint* pEndPoint) { return pEndPoint->GetCloseResult(); }, true},
        {"by the link taken down", [this](HANDLE) { m_Connection.Disconnect(); },
         [](CSyncEndPoint*) { return VP_E_LINK_ABORTED; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSyncEndPoint* pEndPoint = OpenStoppableChannel();
        ASSERT_TRUE(pEndPoint && m_pLink);
        const WriteResult filled = FillStalledLink(pEndPoint);
        {
            WriterThread writer(pEndPoint, filled.cbTaken);
            ASSERT_TRUE(IsSignalled(writer.Started()));
            c.release(writer.Thread());
            ASSERT_TRUE(IsSignalled(writer.Thread())) << "the writer was not released";
            if (c.bLinkEnds && writer.Result() == S_FALSE) {
                EXPECT_EQ(writer.Taken(), 0u);
            } else {
                EXPECT_TRUE(FAILED(writer.Result()));
                EXPECT_EQ(writer.Result(), c.expected(pEndPoint));
                EXPECT_LT(writer.Taken(), kSendBound + kSocketBuffers);
            }
        }
        // The close never waits, whatever the link holds.
        m_Connection.ReleaseEndPoint(pEndPoint);
        m_Connection.Disconnect();
        ResetEvent(m_hStop);
    }
}

TEST_F(LinkMemory, EveryByteArrivesInOrderUnderASlowReader) {
    // Several writers at once on their own channels, faster than the server
    // end reads, through a queue a fraction of what each writes.
    struct Channel {
        size_t cbTotal;
        size_t cbPiece;
        BOOL bDeferred;
    } channels[] = {{700000, 1460, FALSE}, {500000, 100000, FALSE}, {300000, 333, TRUE}};
    std::vector<CSyncEndPoint*> endPoints;
    for (const Channel& channel : channels) {
        endPoints.push_back(OpenStoppableChannel());
        ASSERT_TRUE(endPoints.back() && m_pLink);
        endPoints.back()->SetDeferredFlush(channel.bDeferred);
    }
    std::vector<std::future<WriteResult>> writers;
    for (size_t i = 0; i < std::size(channels); ++i) {
        writers.push_back(std::async(std::launch::async, [&, i] {
            WriteResult result = WritePattern(endPoints[i], 0, channels[i].cbTotal, channels[i].cbPiece,
                                              static_cast<unsigned>(i));
            if (result.hr == S_OK)
                result.hr = endPoints[i]->Commit();
            return result;
        }));
    }

    // The server end takes a few hundred bytes at a time.
    std::map<DWORD, std::string> received;
    size_t cbLeft = 0;
    for (const Channel& channel : channels)
        cbLeft += channel.cbTotal;
    while (cbLeft) {
        const std::string header = m_pLink->ReadBytes(EP_HEADER_SIZE);
        ASSERT_EQ(header.size(), EP_HEADER_SIZE) << "the link ended early";
        linkpeer::Packet packet;
        std::memcpy(packet.words, header.data(), EP_HEADER_SIZE);
        std::string& body = received[packet.Index()];
        for (size_t left = packet.Size() - EP_HEADER_SIZE; left;) {
            const std::string part = m_pLink->ReadBytes(std::min<size_t>(left, 300));
            ASSERT_FALSE(part.empty()) << "the link ended early";
            body += part;
            left -= part.size();
            cbLeft -= part.size();
        }
    }
    for (size_t i = 0; i < std::size(channels); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(writers[i].wait_for(linkpeer::kWait), std::future_status::ready);
        const WriteResult result = writers[i].get();
        EXPECT_EQ(result.hr, S_OK);
        EXPECT_EQ(result.cbTaken, channels[i].cbTotal);
        EXPECT_TRUE(received[static_cast<DWORD>(i + 1)] ==
                    Pattern(0, channels[i].cbTotal, static_cast<unsigned>(i)));
        m_Connection.ReleaseEndPoint(endPoints[i]);
    }
}

TEST_F(LinkMemory, AChannelLeftUnreadFailsAloneWhileTheOthersFlow) {
    CSyncEndPoint* pIgnored = OpenStoppableChannel();
    CSyncEndPoint* pRead = OpenStoppableChannel();
    ASSERT_TRUE(pIgnored && pRead && m_pLink);
    ULONG cbWritten = 0;
    ASSERT_EQ(pIgnored->Write("GET big", 7, &cbWritten), S_OK);
    ASSERT_EQ(pRead->Write("GET small", 9, &cbWritten), S_OK);
    ASSERT_TRUE(m_pLink->ReadPacket());
    ASSERT_TRUE(m_pLink->ReadPacket());

    // The server sends far more on the first channel than its user reads,
    // with the second channel's response behind it on the link.
    const std::string big = Pattern(0, 4 * kUnreadBound);
    for (size_t at = 0; at < big.size(); at += EP_MAX_BODY)
        m_pLink->Write(linkpeer::MakePacket(pIgnored->GetIndex(), EP_DATA, big.substr(at, EP_MAX_BODY)));
    const std::string small = Pattern(0, 100000, 1);
    m_pLink->Write(linkpeer::MakePacket(pRead->GetIndex(), EP_DATA, small.substr(0, 60000)));
    m_pLink->Write(linkpeer::MakePacket(pRead->GetIndex(), EP_CLOSE, small.substr(60000)));

    EXPECT_EQ(ReadToClose(pRead), small);
    EXPECT_EQ(pRead->GetCloseResult(), S_OK);

    EXPECT_TRUE(IsSignalled(pIgnored->GetCloseEvent()));
    EXPECT_EQ(pIgnored->GetCloseResult(), VP_E_CHANNEL_OVERRUN);
    const std::string kept = ReadQueued(pIgnored);
    EXPECT_LE(kept.size(), kUnreadBound);
    EXPECT_TRUE(kept == big.substr(0, kept.size()));
    EXPECT_EQ(pIgnored->Write("more", 4, &cbWritten), VP_E_CHANNEL_OVERRUN);

    // Its user's close still tells the server, and the link stays up.
    const DWORD ignoredIndex = pIgnored->GetIndex();
    m_Connection.ReleaseEndPoint(pIgnored);
    auto close = m_pLink->ReadPacket();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->Index(), ignoredIndex);
    EXPECT_EQ(close->Type(), static_cast<uint32_t>(EP_CLOSE));
    EXPECT_TRUE(m_Connection.IsConnected());
    m_Connection.ReleaseEndPoint(pRead);
}

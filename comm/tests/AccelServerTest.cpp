// The client's side of the channel protocol against the reference server,
// an implementation written separately: logins, many channels, big bodies
// both ways, and the server's faults.

#include "runtime/ScramblePassword.h"
#include "comm/ServerConnection.h"
#include "comm/VPSocketStartup.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_trace.h"

#include <platform/kernel.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

namespace {

using vxtest::AccelServer;

// The longest a single wait may take; it is reached only when an expected event does not come.
constexpr DWORD kWaitMs = 20000;

// alice logs in normally, slow is answered with status 2 and closed with a server message. A user
// without a section, such as nobody, is refused like a wrong password.
const char kConfig[] = "authenticate = yes\n"
                       "[account alice]\npassword = s3cret\n"
                       "[account slow]\npassword = x\nlogin = 2\n"
                       "[account closed]\npassword = x\nlogin = message 0x86000009 Service closed\n";

// Each test gets a server and a connection of its own, so no login or channel index carries over
// from another test.
class AccelServerTest : public ::testing::Test {
protected:
    AccelServerTest() : m_Server(kConfig) {}

    // The ASSERT macros return from the function they stand in, which a constructor does not
    // allow, so the server's start is checked here. A failure here keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_NE(m_Server.Port(), 0) << m_Server.ErrorOutput();
        ASSERT_TRUE(VPSocketStartup(2, 2, FALSE));
        ASSERT_EQ(m_Address.SetAddr("127.0.0.1", m_Server.Port(), FALSE), S_OK);
    }

    // Hands the result back unchecked, for tests that expect a refusal; Open is for those that
    // need a working channel.
    HRESULT Login(const char* user, const char* password, CSyncEndPoint** ppEndPoint,
                  const char* key = SCRAMBLE_DEFAULT_KEY) {
        const CString scrambled = ScramblePassword(password, key);
        return m_Connection.Connect(m_Address, &m_Local, TRUE, user, scrambled, FALSE, nullptr, ppEndPoint);
    }

    // Returns a value, so it can use only EXPECT, which goes on after a failure. Callers therefore
    // check the pointer before they use it.
    CSyncEndPoint* Open() {
        CSyncEndPoint* pEndPoint = nullptr;
        EXPECT_EQ(m_Connection.Connect(m_Address, &m_Local, TRUE, "alice",
                                       ScramblePassword("s3cret", SCRAMBLE_DEFAULT_KEY), FALSE, nullptr,
                                       &pEndPoint),
                  VP_S_LOGGEDIN);
        return pEndPoint;
    }

    static void WriteAll(CSyncEndPoint* pEndPoint, const std::string& data) {
        ULONG written = 0;
        ASSERT_EQ(pEndPoint->Write(data.data(), static_cast<ULONG>(data.size()), &written), S_OK);
    }

    // What the channel receives up to its close, or up to `until` bytes.
    static std::string ReadToClose(CSyncEndPoint* pEndPoint, size_t until = std::string::npos) {
        std::string out;
        // The order matters: when several events are set, the wait reports the lowest index, so
        // data is taken before a close is acted on.
        const HANDLE handles[] = {pEndPoint->GetDataEvent(), pEndPoint->GetCloseEvent(),
                                  pEndPoint->GetStatusEvent()};
        for (;;) {
            char buf[8192];
            ULONG cb = 0;
            // Reads until nothing is left before waiting, so the wait starts with an empty
            // channel.
            while (pEndPoint->Read(buf, sizeof(buf), &cb) == S_OK && cb)
                out.append(buf, cb);
            // Checked only after the channel is drained, so the result can be longer than `until`.
            // The default, npos, is never reached.
            if (out.size() >= until)
                return out;
            const DWORD dwWait = WaitForMultipleObjects(3, handles, FALSE, kWaitMs);
            if (dwWait == WAIT_OBJECT_0)
                continue;
            // A timeout marks the test as failed but still returns the bytes so far, so the
            // caller's comparison shows how far the channel got.
            if (dwWait != WAIT_OBJECT_0 + 1 && dwWait != WAIT_OBJECT_0 + 2)
                ADD_FAILURE() << "the channel was never closed";
            // Data may have come in between the last Read and the close event; without this second
            // drain the end of a body could be lost.
            while (pEndPoint->Read(buf, sizeof(buf), &cb) == S_OK && cb)
                out.append(buf, cb);
            return out;
        }
    }

    AccelServer m_Server;
    CSocketAddress m_Address;
    CSocketAddress m_Local;
    // Declared last and so destroyed first: the connection goes while the server is still running.
    CServerConnection m_Connection{TRUE};
};

// The bytes repeat every 97, which does not divide the 8192 of the read buffer: a block lost or
// doubled shifts the rest by 44 places. Different seeds make a mix-up between channels visible.
std::string Pattern(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + i % 97);
    return s;
}

} // namespace

TEST_F(AccelServerTest, LoginResultsFromTheServersAnswers) {
    struct Case {
        const char* user;
        const char* password;
        HRESULT expected;
        const char* message;
    } cases[] = {
        {"alice", "wrong", VX_HR(0x86010003), ""}, {"nobody", "s3cret", VX_HR(0x86010003), ""},
        {"slow", "x", VX_HR(0x86010002), ""},      {"closed", "x", VX_HR(0x86000009), "Service closed"},
        {"alice", "s3cret", VP_S_LOGGEDIN, ""},
    };
    // All cases use the same connection, so a refused login must not spoil the next. The last one
    // also shows that the text "Service closed" is gone after a later login.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        CSyncEndPoint* pEndPoint = nullptr;
        EXPECT_EQ(Login(c.user, c.password, &pEndPoint), c.expected);
        EXPECT_EQ(pEndPoint != nullptr, SUCCEEDED(c.expected));
        EXPECT_STREQ(m_Connection.GetServerMessageText(), c.message);
        // After a refused login the pointer is null, so this also runs ReleaseEndPoint with null.
        m_Connection.ReleaseEndPoint(pEndPoint);
    }
}

TEST_F(AccelServerTest, ATracedLoginShowsTheUserAndEveryHeaderButNeverThePassword) {
    const vxtest::ScopedTrace trace("all");
    // A refused login, then one that works and carries a channel both ways.
    CSyncEndPoint* pEndPoint = nullptr;
    EXPECT_EQ(Login("alice", "guessed-pw", &pEndPoint), VX_HR(0x86010003));
    ASSERT_EQ(Login("alice", "s3cret", &pEndPoint), VP_S_LOGGEDIN);
    // Read while the end point is still held, since the expected lines below need it after the
    // release.
    const DWORD dwIndex = pEndPoint->GetIndex();
    WriteAll(pEndPoint, "ECHO 4\nping");
    EXPECT_EQ(ReadToClose(pEndPoint), "ping");
    m_Connection.ReleaseEndPoint(pEndPoint);

    const std::vector<std::string> link = trace.Texts("link");
    const auto has = [&link](const std::string& text) {
        return std::find(link.begin(), link.end(), text) != link.end();
    };
    const std::string ch = "ch=" + std::to_string(dwIndex);
    // Sizes include the 28-byte header: OPEN carries the 11 bytes of "ECHO 4\nping", so 39; DATA
    // carries "ping", so 32; CLOSE has no body. Status 3 is the refused login, status 1 the one
    // that worked.
    const std::string expected[] = {
        "login request: user=alice",        "out ch=0 type=AUTH_REQ",
        "in ch=0 type=AUTH_REPLY size=32",  "login reply: status=3 state=3",
        "login reply: status=1 state=1",    ch + " opened",
        "out " + ch + " type=OPEN size=39", "in " + ch + " type=DATA size=32",
        "in " + ch + " type=CLOSE size=28", ch + " closed by the server",
    };
    for (const std::string& text : expected)
        EXPECT_TRUE(has(text)) << text;
    EXPECT_FALSE(trace.Texts("socket").empty());

    // Neither password, plain or scrambled as it goes on the wire, nor the
    // login request's size, which would tell the password's length.
    std::string all;
    // Joins the lines of every category, not just "link", so a password traced anywhere is found.
    for (const std::string& line : trace.Lines())
        all += line + "\n";
    for (const char* password : {"guessed-pw", "s3cret"}) {
        EXPECT_EQ(all.find(password), std::string::npos) << password;
        // Scrambled with the same key as Login uses by default, so this is the text that was
        // really sent.
        const CString scrambled = ScramblePassword(password, SCRAMBLE_DEFAULT_KEY);
        EXPECT_EQ(all.find(scrambled.GetString()), std::string::npos) << password;
    }
    for (const std::string& text : link)
        EXPECT_FALSE(text.find("AUTH_REQ") != std::string::npos && text.find("size") != std::string::npos)
            << text;
}

TEST_F(AccelServerTest, ManyChannelsCarryBigBodiesBothWays) {
    constexpr int kChannels = 45;
    std::vector<CSyncEndPoint*> channels;
    std::vector<std::string> sent;
    for (int i = 0; i < kChannels; ++i) {
        channels.push_back(Open());
        ASSERT_TRUE(channels.back());
        // Bodies run from 1000 bytes for channel 0 to 397000 for channel 44, nearly 9 MB in all,
        // each with its own seed.
        sent.push_back(Pattern(1000 + 9000 * static_cast<size_t>(i), static_cast<char>('!' + i)));
        // Only the command line goes out here; it tells the server how many bytes to echo before
        // it closes the channel. The bodies follow from the writer thread.
        WriteAll(channels.back(), "ECHO " + std::to_string(sent.back().size()) + "\n");
    }
    EXPECT_GT(channels.back()->GetIndex(), 40u);
    // The writes go out interleaved over the one link while the echoes come back.
    auto writer = std::async(std::launch::async, [&] {
        // Runs beside the reads below, so that echoes are taken while bodies are still being sent
        // and neither side has to hold everything.
        for (int i = 0; i < kChannels; ++i)
            WriteAll(channels[i], sent[i]);
    });
    for (int i = 0; i < kChannels; ++i) {
        EXPECT_EQ(ReadToClose(channels[i]), sent[i]) << "channel " << i;
        EXPECT_EQ(channels[i]->GetCloseResult(), S_OK);
    }
    // The writer uses `channels` and `sent` by reference, so it must be done before the end points
    // are released.
    writer.get();
    for (CSyncEndPoint* pEndPoint : channels)
        m_Connection.ReleaseEndPoint(pEndPoint);
}

TEST_F(AccelServerTest, LatePacketsOfAClosedChannelNeverReachTheNext) {
    // Every index of the first table in use; the fifth channel's script
    // answers the client's close with a data packet and a close, as a server
    // does whose packets were under way when the close came.
    std::vector<CSyncEndPoint*> channels;
    for (int i = 0; i < 39; ++i) {
        channels.push_back(Open());
        ASSERT_TRUE(channels.back());
        WriteAll(channels.back(), i == 4 ? "DO late late-data\n" : "ECHO\n");
    }
    // Index 0 belongs to the link itself, so the channel opened at i == 4 has index 5.
    ASSERT_EQ(channels[4]->GetIndex(), 5u);
    // The release is the client's close, which sets off the late data and close of the script.
    m_Connection.ReleaseEndPoint(channels[4]);
    // Taken out of the list so that the loop at the end does not release it a second time.
    channels.erase(channels.begin() + 4);

    // Index 5 is held back until the server is known to have read the close
    // (or has closed it itself); its late packets reach no new channel.
    CSyncEndPoint* pNext = Open();
    ASSERT_TRUE(pNext);
    // Both outcomes are right and depend on timing: 40 while index 5 is held back, 5 if the
    // server's end of it was already seen.
    const bool bHeldBack = pNext->GetIndex() == 40;
    EXPECT_TRUE(bHeldBack || pNext->GetIndex() == 5) << pNext->GetIndex();
    WriteAll(pNext, "DO send fresh; close\n");
    EXPECT_EQ(ReadToClose(pNext), "fresh");
    m_Connection.ReleaseEndPoint(pNext);

    // Then it is reused, and the new channel gets only its own answer.
    CSyncEndPoint* pReuse = Open();
    ASSERT_TRUE(pReuse);
    // If pNext already had index 5, this part of the test has been passed there, and the index of
    // pReuse proves nothing.
    if (bHeldBack) {
        EXPECT_EQ(pReuse->GetIndex(), 5u);
    }
    // The pause leaves time for a stray packet for index 5 to arrive first; it would then show up
    // before "ok" or close the channel early.
    WriteAll(pReuse, "DO sleep 500; send ok; close\n");
    EXPECT_EQ(ReadToClose(pReuse), "ok");
    EXPECT_EQ(pReuse->GetCloseResult(), S_OK);
    m_Connection.ReleaseEndPoint(pReuse);
    for (CSyncEndPoint* pEndPoint : channels)
        m_Connection.ReleaseEndPoint(pEndPoint);
}

TEST_F(AccelServerTest, ALinkDroppedMidBodyTellsEveryChannelAndTheNextConnectLogsInAgain) {
    CSyncEndPoint* pWaiting = Open();
    CSyncEndPoint* pDropping = Open();
    ASSERT_TRUE(pWaiting && pDropping);
    // This channel stays idle, so only the loss of the link can close it.
    WriteAll(pWaiting, "ECHO\n");
    WriteAll(pDropping, "DO send head; drop 1000\n");
    const std::string received = ReadToClose(pDropping);
    // Bytes that came before the drop are still delivered, although the channel then ends with a
    // failure.
    EXPECT_EQ(received, "head");
    EXPECT_TRUE(FAILED(pDropping->GetCloseResult()));
    EXPECT_EQ(WaitForSingleObject(pWaiting->GetCloseEvent(), kWaitMs), WAIT_OBJECT_0);
    EXPECT_TRUE(FAILED(pWaiting->GetCloseResult()));
    m_Connection.ReleaseEndPoint(pWaiting);
    m_Connection.ReleaseEndPoint(pDropping);

    // Nothing resets m_Connection in between: the same object has to notice the dead link and set
    // up a new one in Connect.
    CSyncEndPoint* pAgain = Open();
    ASSERT_TRUE(pAgain);
    WriteAll(pAgain, "ECHO 4\nping");
    EXPECT_EQ(ReadToClose(pAgain), "ping");
    EXPECT_EQ(pAgain->GetCloseResult(), S_OK);
    m_Connection.ReleaseEndPoint(pAgain);
}

TEST_F(AccelServerTest, ServerFaultsEndTheLinkCleanly) {
    struct Case {
        const char* script;
        HRESULT closeResult;
        LONG messageCode;
    } cases[] = {
        {"DO message 0x86000009 Maintenance\n", VX_HR(0x86000009), VX_HR(0x86000009)},
        {"DO malformed 5\n", VP_E_BAD_PACKET, 0},
        {"DO malformed 4294967295\n", VP_E_BAD_PACKET, 0},
    };
    // Each case ends the link, so the Open calls of the next one also show that the connection
    // recovers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        CSyncEndPoint* pOther = Open();
        CSyncEndPoint* pEndPoint = Open();
        ASSERT_TRUE(pOther && pEndPoint);
        WriteAll(pEndPoint, c.script);
        // The text is not needed; the call waits until the channel has ended, so that its close
        // result is final.
        ReadToClose(pEndPoint);
        const HANDLE ends[] = {pOther->GetCloseEvent(), pOther->GetStatusEvent()};
        // Two handles give WAIT_OBJECT_0 or WAIT_OBJECT_0 + 1; a timeout or a failed wait is a
        // larger number.
        EXPECT_LT(WaitForMultipleObjects(2, ends, FALSE, kWaitMs), WAIT_OBJECT_0 + 2);
        EXPECT_EQ(pEndPoint->GetCloseResult(), c.closeResult);
        // pOther sent nothing, yet gets the same result, because the fault ends the whole link and
        // not one channel.
        EXPECT_EQ(pOther->GetCloseResult(), c.closeResult);
        // The 0 of the malformed cases also shows that the code left by the first case does not
        // outlive its link.
        EXPECT_EQ(m_Connection.GetServerMessageCode(), c.messageCode);
        m_Connection.ReleaseEndPoint(pOther);
        m_Connection.ReleaseEndPoint(pEndPoint);
    }
}

// The server takes its key from its configuration and the client from the registry; a login works
// only when both scramble alike.
TEST(AccelServerKey, ClientAndServerShareTheScrambleKeySetting) {
    const char* key = "Another 17 chars.";
    AccelServer server(std::string("scramble_key = ") + key + "\n[account alice]\npassword = s3cret\n");
    ASSERT_NE(server.Port(), 0) << server.ErrorOutput();
    ASSERT_TRUE(VPSocketStartup(2, 2, FALSE));
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\RadiusAuth", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ size counts the terminating 0: 17 characters make 18 bytes.
    ASSERT_EQ(RegSetValueExA(hKey, "ScrambleKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(key),
                             static_cast<DWORD>(std::strlen(key) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(hKey);

    CSocketAddress address;
    CSocketAddress local;
    ASSERT_EQ(address.SetAddr("127.0.0.1", server.Port(), FALSE), S_OK);
    CServerConnection connection(TRUE);
    // GetScrambleKey is called while this table is filled, so the table has to come after the
    // registry write. The default key goes first and must be refused, which proves that the server
    // really uses the configured one.
    struct Case {
        CString key;
        HRESULT expected;
    } cases[] = {{SCRAMBLE_DEFAULT_KEY, VX_HR(0x86010003)}, {GetScrambleKey(), VP_S_LOGGEDIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.GetString());
        CSyncEndPoint* pEndPoint = nullptr;
        EXPECT_EQ(connection.Connect(address, &local, TRUE, "alice", ScramblePassword("s3cret", c.key), FALSE,
                                     nullptr, &pEndPoint),
                  c.expected);
        connection.ReleaseEndPoint(pEndPoint);
    }
}

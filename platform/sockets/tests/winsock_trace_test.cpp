// The socket area of the debug trace: one line for each call that matters and
// for each network event recorded, nothing while the area is off.

#include "tests/support/vxtest_sockets.h"
#include "tests/support/vxtest_trace.h"

#include <cstdio>
#include <regex>

using namespace vxtest;

namespace {

using SocketTrace = WinsockTest;

// Gives a handle the same "%#x" form as the trace lines, so 420 becomes "0x1a4". The text holds no
// regex metacharacters and can go straight into a pattern.
std::string Hex(SOCKET s) {
    char text[16];
    std::snprintf(text, sizeof text, "%#x", static_cast<unsigned>(s));
    return text;
}

// A loopback conversation through the calls the trace follows.
struct Conversation {
    USHORT port = 0;
    SOCKET listener = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
    SOCKET accepted = INVALID_SOCKET;
    USHORT closedPort = 0;
};

// Returns handle values and ports only for matching against trace text; the client handle, for
// one, is already closed by then.
Conversation Converse() {
    Conversation c;
    ScopedSocket listener = MakeListener(c.port);
    c.listener = listener;
    const WSAEVENT event = WSACreateEvent();
    // Selected before the client connects, so that the connection is recorded as an ACCEPT event;
    // the wait below makes sure this has happened before the selection is dropped.
    EXPECT_EQ(WSAEventSelect(listener, event, FD_ACCEPT), 0);
    ScopedSocket client = ConnectLoopback(c.port);
    c.client = client;
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 10000, FALSE), WSA_WAIT_EVENT_0);
    // Without a selection to inherit, the accepted socket blocks.
    EXPECT_EQ(WSAEventSelect(listener, nullptr, 0), 0);
    ScopedSocket accepted(accept(listener, nullptr, nullptr));
    c.accepted = accepted;
    EXPECT_NE(accepted.get(), INVALID_SOCKET);
    SendAll(client, "hello");
    EXPECT_EQ(RecvExactly(accepted, 5), "hello");
    // Closed inside the conversation because the test expects the client's close line.
    client.Reset();
    WSACloseEvent(event);

    // A port where nothing listens any more.
    ScopedSocket gone = MakeListener(c.closedPort);
    // Closing the listener frees a port number that was valid a moment ago, so the connect below
    // is refused.
    gone.Reset();
    ScopedSocket refused(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in to = Loopback(c.closedPort);
    EXPECT_EQ(connect(refused, reinterpret_cast<const sockaddr*>(&to), sizeof to), SOCKET_ERROR);
    return c;
}

bool HasLine(const std::vector<std::string>& texts, const std::string& pattern) {
    const std::regex re(pattern);
    // regex_match needs the whole text to fit, so a line with anything extra before or after the
    // pattern does not count.
    for (const std::string& text : texts)
        if (std::regex_match(text, re))
            return true;
    return false;
}

TEST_F(SocketTrace, EachCallThatMattersAndEachRecordedEventWritesALine) {
    // The trace must be on before Converse runs, or its first lines would be missed.
    const ScopedTrace trace("socket");
    const Conversation c = Converse();
    const std::vector<std::string> texts = trace.Texts("socket");
    const std::string port = std::to_string(c.port);
    // The dots of the address are escaped, since the strings are patterns. The client's own port
    // is unknown here, hence \d+, and the last line takes any handle because Conversation does not
    // keep that of the refused socket; 10061 is WSAECONNREFUSED.
    const std::string expected[] = {
        Hex(c.listener) + " created tcp",
        Hex(c.listener) + " select ACCEPT: error=0",
        Hex(c.client) + " connect 127\\.0\\.0\\.1:" + port + ": error=0 after \\d+ ms",
        Hex(c.listener) + " event ACCEPT error=0",
        Hex(c.listener) + " select none: error=0",
        Hex(c.listener) + " accept: " + Hex(c.accepted) + " from 127\\.0\\.0\\.1:\\d+",
        Hex(c.client) + " send 5: sent=5 error=0",
        Hex(c.accepted) + " recv 5: received=5 error=0",
        Hex(c.client) + " close",
        "0x[0-9a-f]+ connect 127\\.0\\.0\\.1:" + std::to_string(c.closedPort) + ": error=10061 after \\d+ ms",
    };
    for (const std::string& pattern : expected)
        EXPECT_TRUE(HasLine(texts, pattern)) << pattern;
}

TEST_F(SocketTrace, NothingIsWrittenWhileTheAreaIsOff) {
    // Another area is switched on, so this shows that the areas are told apart and not merely that
    // tracing is off.
    const ScopedTrace trace("link");
    Converse();
    EXPECT_TRUE(trace.Lines().empty());
}

} // namespace

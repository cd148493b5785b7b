// The mail listeners' relays as a client's channel meets them when the session cannot start: each
// refusal answered in the protocol's form, then the channel's close.
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/TestServer.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <gtest/gtest.h>

namespace vxaccel::test {
namespace {

// A loopback port where nothing listens now.
std::uint16_t ClosedPort() {
    asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor gives it up when the function
    // returns, so a later connection to that number is refused.
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

// The first bytes carry no mode line, so the channel goes to the listener's default, which is the
// relay in this test.
struct Refusal {
    Protocol protocol;
    std::string firstBytes;
    std::string reply;
};

TEST(MailRelay, ASessionThatCannotStartIsAnsweredInItsProtocolsForm) {
    const std::string closed = std::to_string(ClosedPort());
    const Refusal refusals[] = {
        {Protocol::Pop3, "HOST: 10.1.2.3: 110; QF = 100\r\n",
         "-ERR vxaccel: the mail server 10.1.2.3:110 is not in the mail allow-list\r\n"},
        {Protocol::Smtp, "HOST: mail.example.com: 25\r\n",
         "421 4.3.0 vxaccel: the mail server mail.example.com:25 is not in the mail allow-list\r\n"},
        {Protocol::Smtp, "HOST: 127.0.0.1\rRCPT TO:<x>: 25\r\n",
         "421 4.3.0 vxaccel: a control character in the HOST line\r\n"},
        {Protocol::Pop3, "USER alice\r\n", "-ERR vxaccel: the first line is not a HOST line\r\n"},
        {Protocol::Pop3, "HOST: 127.0.0.1: " + closed + "; QF = 100\r\n",
         "-ERR vxaccel: the mail server 127.0.0.1:" + closed + " cannot be reached: Connection refused\r\n"},
    };
    TestServer server("authenticate = no\n");
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.firstBytes);
        // Each case has its own link and so can use channel 1 again. The answer must arrive before
        // the close, or the client would never learn the reason.
        WireClient client(server.Port(refusal.protocol));
        client.Send(Packet(1, kOpen, refusal.firstBytes));
        ExpectNext(client, 1, kData, refusal.reply);
        ExpectNext(client, 1, kClose, "");
    }
    EXPECT_TRUE(
        server.WaitForLog("SMTP relay refused: the mail server mail.example.com:25 is not in the mail"));
}

} // namespace
} // namespace vxaccel::test

// The mail relays' sessions on their own: what crosses in each direction, which lines are taken for
// what, and what the log may show.
#include "plugins/mail/DottedMessage.h"
#include "plugins/mail/PartEntities.h"
#include "tools/vxaccel/MailHostLine.h"
#include "tools/vxaccel/MailParts.h"
#include "tools/vxaccel/Pop3Session.h"
#include "tools/vxaccel/SmtpSession.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace vxaccel::test {
namespace {

// What a session wrote each way, and its log.
struct Recorder {
    // The callbacks made by Output() hold a pointer to this object, so it must stay in place and
    // outlive the session. The tests declare it before the session for that reason.
    std::string toServer;
    std::string toClient;
    std::string log;
    // The session may report a message in several pieces, and this is their sum.
    std::size_t messageBytes = 0;

    MailSession::Output Output() {
        return {[this](std::string_view bytes) { toServer.append(bytes); },
                [this](std::string_view bytes) { toClient.append(bytes); },
                [this](const std::string& line) { log += line + "\n"; },
                [this](std::size_t bytes) { messageBytes += bytes; }};
    }
};

// Whether the log shows the secret in any letter case (a log of verbs writes them in capitals).
testing::AssertionResult LogHides(const std::string& log, std::string secret) {
    std::string upper = log;
    for (std::string* text : {&upper, &secret}) {
        for (char& c : *text) {
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a plain char can hold.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (upper.find(secret) == std::string::npos) {
        return testing::AssertionSuccess();
    }
    // The whole log goes into the failure text, which shows the line that gave the secret away.
    return testing::AssertionFailure() << secret << " in\n" << log;
}

// Each line is 50 bytes, so 2000 lines make 100000 bytes. The repetition lets them shrink far
// below the tenth that a test below asks for.
std::string TextPart(std::size_t lines) {
    std::string body;
    for (std::size_t i = 0; i < lines; ++i) {
        body += "The same line of a long report, again and again.\r\n";
    }
    return body;
}

// A message with one text part and one short part, as a mail server holds it.
std::string Message(const std::string& text) {
    // The closing line with the single dot is left out; callers add it where the protocol needs
    // it.
    return "Subject: report\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\n" +
           text + "\r\n--b\r\nContent-Type: text/plain\r\n\r\nshort\r\n--b--\r\n";
}

// The message as the client side puts it on the channel: each part that gets smaller compressed.
std::string CompressedForm(const std::string& message) {
    // This runs the same DottedMessage and Compress code that the sessions are expected to match,
    // so an equal result shows agreement and not that anything shrank. The result already includes
    // the closing dot line, and callers must not add another.
    std::string wire;
    vxmail::DottedMessage dotted([](const vxmail::MimePart& part) { return mailparts::Compress(part); },
                                 [&](std::string_view bytes) { wire.append(bytes); });
    const std::string dottedMessage = message + ".\r\n";
    dotted.Feed(dottedMessage);
    return wire;
}

struct HostCase {
    const char* line;
    const char* authority; // nullptr: refused
};

class HostLines : public testing::TestWithParam<HostCase> {};

// A refusal is an exception of type MailRefusal. An accepted line yields host and port in one
// normal form, with the name in lower case and an IPv6 address in brackets.
TEST_P(HostLines, NameTheServerOrAreRefused) {
    const HostCase& c = GetParam();
    if (!c.authority) {
        EXPECT_THROW(ParseMailHostLine(c.line), MailRefusal);
        return;
    }
    EXPECT_EQ(ParseMailHostLine(c.line).Authority(), c.authority);
}

// The port follows the last colon of the address, so "::1: 110" splits into ::1 and 110. Whatever
// follows a semicolon is not part of it, and the space after a colon may be missing. 0 and 65536
// lie just outside the range of ports.
INSTANTIATE_TEST_SUITE_P(
    Table, HostLines,
    testing::Values(HostCase{"HOST: 127.0.0.1: 110; QF = 100", "127.0.0.1:110"},
                    HostCase{"HOST: Mail.Example: 25", "mail.example:25"},
                    HostCase{"HOST: ::1: 110", "[::1]:110"},
                    HostCase{"HOST:mail.example:2525", "mail.example:2525"},
                    // A line end inside would have split the command on the server's session.
                    HostCase{"HOST: mail.example\r\nRCPT TO:<x>: 25", nullptr},
                    HostCase{"HOST: mail\x7f.example: 25", nullptr}, HostCase{"HOST: mail.example", nullptr},
                    HostCase{"HOST: mail.example: 0", nullptr},
                    HostCase{"HOST: mail.example: 65536", nullptr}, HostCase{"HOST: : 25", nullptr},
                    HostCase{"HOST: a b: 25", nullptr}, HostCase{"HOST: user@mail.example: 25", nullptr},
                    HostCase{"HELO mail.example", nullptr}));

// After STLS the connection would carry TLS, which a session that works on lines could not follow.
// The entry is dropped in any letter case, and the rest of the list keeps its order.
TEST(Pop3Session, TheCapabilityListLosesStls) {
    Recorder out;
    Pop3Session session(out.Output());
    session.FromServer("+OK ready\r\n");
    session.FromClient("CAPA\r\n");
    session.FromServer("+OK\r\nUSER\r\nstls\r\nSASL PLAIN\r\n.\r\n");
    // The reply to STAT shows that the filter ends with the dot line of the list.
    session.FromClient("STAT\r\n");
    session.FromServer("+OK 1 10\r\n");
    EXPECT_EQ(out.toClient, "+OK ready\r\n+OK\r\nUSER\r\nSASL PLAIN\r\n.\r\n+OK 1 10\r\n");
    EXPECT_EQ(out.toServer, "CAPA\r\nSTAT\r\n");
}

// The server must still receive every credential unchanged. Only the log is held back, and that
// includes the user name.
TEST(Pop3Session, CredentialsNeverReachTheLog) {
    Recorder out;
    Pop3Session session(out.Output());
    session.FromServer("+OK ready\r\n");
    session.FromClient("USER alice\r\nPASS pass-word-1\r\n");
    session.FromServer("+OK\r\n-ERR wrong\r\n");
    session.FromClient("AUTH PLAIN\r\n");
    // The "+" reply asks for more, so the next client line is a SASL response and not a command.
    // Without that state it would be logged as a verb.
    session.FromServer("+ \r\n");
    // The SASL response: one word, which a log of verbs would have shown whole.
    session.FromClient("AGFsaWNlAHNhc2wtc2VjcmV0\r\n");
    session.FromServer("+OK logged in\r\n");
    // This time the response stands on the command line itself, so the log has to stop after the
    // mechanism name.
    session.FromClient("AUTH PLAIN AGFsaWNlAGluaXRpYWwtc2VjcmV0\r\n");
    session.FromServer("-ERR already\r\n");
    EXPECT_EQ(out.toServer, "USER alice\r\nPASS pass-word-1\r\nAUTH PLAIN\r\nAGFsaWNlAHNhc2wtc2VjcmV0\r\n"
                            "AUTH PLAIN AGFsaWNlAGluaXRpYWwtc2VjcmV0\r\n");
    for (const char* secret :
         {"pass-word-1", "AGFsaWNlAHNhc2wtc2VjcmV0", "AGFsaWNlAGluaXRpYWwtc2VjcmV0", "alice"}) {
        EXPECT_TRUE(LogHides(out.log, secret));
    }
    // An empty log would pass the checks above, so these two make sure that the events were logged
    // at all.
    EXPECT_NE(out.log.find("POP3 SASL response"), std::string::npos) << out.log;
    EXPECT_NE(out.log.find("\"AUTH PLAIN\""), std::string::npos) << out.log;
}

TEST(Pop3Session, ARetrievedMessageComesWithItsLongPartsCompressed) {
    Recorder out;
    Pop3Session session(out.Output());
    session.FromServer("+OK ready\r\n");
    // Both commands go out before any reply, so the session has to match replies to commands in
    // order. Only the reply to RETR is a message to compress; the list that follows in the same
    // piece passes unchanged.
    session.FromClient("RETR 1\r\nLIST\r\n");
    const std::string message = Message(TextPart(2000));
    session.FromServer("+OK message\r\n" + message + ".\r\n+OK list\r\n1 10\r\n.\r\n");
    EXPECT_EQ(out.toClient,
              "+OK ready\r\n+OK message\r\n" + CompressedForm(message) + "+OK list\r\n1 10\r\n.\r\n");
    // The expected text above comes from the same compression code, so the size is checked
    // separately: over 100000 bytes must come out as less than a tenth.
    EXPECT_LT(out.toClient.size(), message.size() / 10);
    EXPECT_NE(out.toClient.find("Content-Type: text/plain\r\n\r\nshort\r\n"), std::string::npos)
        << "a short part goes as it is";
}

// The other side has to rebuild the part byte for byte. =41 decodes to "A", and an encoder would
// write a plain "A" back, so the part would return changed.
TEST(Pop3Session, APartThatWouldNotBeEncodedBackTheSameComesAsItIs) {
    Recorder out;
    Pop3Session session(out.Output());
    session.FromServer("+OK ready\r\n");
    session.FromClient("RETR 1\r\n");
    // Quoted-printable that encodes a character it need not: the client's encoder would not.
    const std::string message =
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + TextPart(2000) +
        "=41 needless escape\r\n";
    session.FromServer("+OK message\r\n" + message + ".\r\n");
    // The part holds the same 100000 bytes of repeated text that shrink well in other tests, so
    // its size is not what keeps it from being compressed.
    EXPECT_EQ(out.toClient, "+OK ready\r\n+OK message\r\n" + message + ".\r\n");
}

TEST(SmtpSession, TheMessageReachesTheServerRestored) {
    Recorder out;
    SmtpSession session(out.Output());
    session.FromServer("220 ready\r\n");
    const std::string message = Message(TextPart(2000));
    // The message waits for the answer to DATA.
    session.FromClient("HELO me\r\nMAIL FROM:<a@b>\r\nRCPT TO:<c@d>\r\nDATA\r\n" + CompressedForm(message) +
                       "QUIT\r\n");
    // The commands up to DATA pass at once. The message and the QUIT behind it arrived in the same
    // call and are held, since the server has not yet agreed to take a message.
    EXPECT_EQ(out.toServer, "HELO me\r\nMAIL FROM:<a@b>\r\nRCPT TO:<c@d>\r\nDATA\r\n");
    // The three 250 replies belong to HELO, MAIL and RCPT, and the 354 to DATA. Only that last one
    // releases the message, in its restored form, and after its dot line the QUIT as a command.
    session.FromServer("250 hi\r\n250 ok\r\n250 ok\r\n354 go on\r\n");
    EXPECT_EQ(out.toServer,
              "HELO me\r\nMAIL FROM:<a@b>\r\nRCPT TO:<c@d>\r\nDATA\r\n" + message + ".\r\nQUIT\r\n");
    EXPECT_TRUE(session.InMessage() == false);
    // The count is of the restored bytes, not the compressed ones: the message and the 3 bytes of
    // its dot line, without the QUIT.
    EXPECT_EQ(out.messageBytes, message.size() + 3);
}

// Only a 354 starts a message. After the 554 the session must read RSET as a command; taken as
// message text, it would wait for a dot line that never comes.
TEST(SmtpSession, ARefusedDataLeavesTheClientInCommands) {
    Recorder out;
    SmtpSession session(out.Output());
    session.FromServer("220 ready\r\n");
    session.FromClient("DATA\r\n");
    session.FromServer("554 no recipients\r\n");
    session.FromClient("RSET\r\n");
    EXPECT_EQ(out.toServer, "DATA\r\nRSET\r\n");
    EXPECT_FALSE(session.InMessage());
}

TEST(SmtpSession, APartThatCannotBeRestoredStopsTheMessageBeforeItsEnd) {
    Recorder out;
    SmtpSession session(out.Output());
    session.FromServer("220 ready\r\n");
    session.FromClient("DATA\r\n");
    session.FromServer("354 go on\r\n");
    // A compressed part whose body is no container.
    const std::string broken =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: application/x-torlesk-compressed\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nbm90IGEgY29udGFpbmVy\r\n--b--\r\n.\r\n";
    // The header names a compressed part, but its decoded body cannot be unpacked, so the call
    // throws and does not pass the part on as it is.
    EXPECT_THROW(session.FromClient(broken), MailRefusal);
    // An SMTP server accepts a message only at the line with the single dot. As long as that line
    // is not sent, the broken message is not delivered.
    EXPECT_EQ(out.toServer.find("\r\n.\r\n"), std::string::npos) << "the message ended on the server";
}

// AUTH LOGIN takes two rounds, and each 334 makes the next client line a response. The 235 ends
// that state, which the logged NOOP confirms.
TEST(SmtpSession, SaslResponsesNeverReachTheLog) {
    Recorder out;
    SmtpSession session(out.Output());
    session.FromServer("220 ready\r\n");
    session.FromClient("AUTH LOGIN\r\n");
    session.FromServer("334 VXNlcm5hbWU6\r\n");
    session.FromClient("YWxpY2U=\r\n");
    session.FromServer("334 UGFzc3dvcmQ6\r\n");
    session.FromClient("c210cC1zZWNyZXQ=\r\n");
    session.FromServer("235 ok\r\n");
    session.FromClient("NOOP\r\n");
    EXPECT_EQ(out.toServer, "AUTH LOGIN\r\nYWxpY2U=\r\nc210cC1zZWNyZXQ=\r\nNOOP\r\n");
    EXPECT_TRUE(LogHides(out.log, "YWxpY2U="));
    EXPECT_TRUE(LogHides(out.log, "c210cC1zZWNyZXQ="));
    EXPECT_NE(out.log.find("\"NOOP\""), std::string::npos) << out.log;
}

} // namespace
} // namespace vxaccel::test

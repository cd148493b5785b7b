// The processors as the proxy meets them: registered by vxregsvr, created
// through VPGetClassObject, attached to a channel and a client stream, and fed
// sessions in blocks of random size.
#include "plugins/mail/MailError.h"
#include "plugins/mail/tests/MailTestDoubles.h"
#include "runtime/VPGetClassObject.h"
#include "tests/support/vxtest_modules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vxmail::test {
namespace {

// One side's bytes at one point in the session. Steps fix the order between the two sides, not the
// size of the writes: Feed cuts each one into pieces.
struct Step {
    bool fromClient;
    std::string bytes;
};

// Changes ASCII letters only, whatever the locale. The two UTF-8 bytes of an accented letter stay
// as they are, so "caf=C3=A9" comes back as "CAF=C3=A9".
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Holds one processor and the streams and sinks it is wired to. A test calls Start, feeds bytes
// with Run or Feed, and compares what the two recording streams and the sinks collected. Stop must
// come before a second Start, or the first processor's reference is lost.
class MailSession : public ::testing::Test {
protected:
    // Registration comes first, since the class is then looked up by its id. Both sinks and both
    // streams are in place before any byte is written.
    void Start(REFCLSID clsid) {
        ASSERT_EQ(vxtest::RegisterModule("VxMailProcessor.so"), 0);
        ASSERT_EQ(VPGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IVP_MailStream,
                                   reinterpret_cast<void**>(&m_processor)),
                  S_OK);
        m_mailSink.processor = m_processor;
        ASSERT_EQ(m_processor->SetMailSink(&m_mailSink), S_OK);
        ASSERT_EQ(m_processor->SetMessageSink(&m_messageSink), S_OK);
        ASSERT_EQ(m_processor->AttachCommandStream(&m_channel), S_OK);
        ASSERT_EQ(m_processor->AttachResponseStream(&m_client), S_OK);
    }
    void TearDown() override { Stop(); }
    // Ends the session, so that the test can start another.
    void Stop() {
        // The check lets TearDown run after a test that has already called Stop, or whose Start
        // failed before there was a processor.
        if (m_processor)
            m_processor->Release();
        m_processor = nullptr;
        m_client.Clear();
        m_channel.Clear();
        // The recorded parts go, but the sink's transform and the mail sink's list of commands
        // stay. A test that starts several sessions carries both over from one to the next.
        m_messageSink.parts.clear();
    }
    // Writes the bytes in pieces of 1 to 40, the last one cut to what is left. It stops at the
    // first failed write and returns its code, so tests can also use it to expect an error. The
    // generator belongs to the caller, so successive calls continue one random sequence.
    HRESULT Feed(bool fromClient, const std::string& bytes, std::mt19937& random) {
        std::uniform_int_distribution<size_t> size(1, 40);
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min(bytes.size() - at, size(random));
            ULONG written = 0;
            const HRESULT hr =
                fromClient ? m_processor->WriteCommand(bytes.data() + at, static_cast<ULONG>(n), &written)
                           : m_processor->WriteResponse(bytes.data() + at, static_cast<ULONG>(n), &written);
            if (FAILED(hr))
                return hr;
            // A successful write must take everything it was given. This is an EXPECT because
            // gtest's ASSERT macros need a function that returns void.
            EXPECT_EQ(written, n);
            at += n;
        }
        return S_OK;
    }
    // For sessions in which no write may fail. The seed fixes where the steps are cut, so a
    // failing run can be repeated, and the failing step's bytes are printed.
    void Run(const std::vector<Step>& steps, unsigned seed) {
        std::mt19937 random(seed);
        for (const Step& step : steps)
            ASSERT_EQ(Feed(step.fromClient, step.bytes, random), S_OK) << step.bytes;
    }

    // The fixture's one reference, given up in Stop. TearDown runs before the members below are
    // destroyed, so the processor goes before the streams and sinks it was lent.
    IVP_MailStream* m_processor = nullptr;
    RecordingStream m_channel;
    RecordingStream m_client;
    SystemMailSink m_mailSink;
    TransformingMessageSink m_messageSink;
};

// A message with a text part, a line that needs dot-stuffing, a base64
// attachment and a nested alternative; dot-stuffed as on the wire.
const std::string kMessageHeader = "From: a@example.com\r\n"
                                   "To: b@example.com\r\n"
                                   "Subject: report\r\n"
                                   "MIME-Version: 1.0\r\n"
                                   "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
                                   "\r\n"
                                   "preamble\r\n";
// The message is kept in pieces so that a test can build its expected output by changing one part
// and reusing the rest.
const std::string kTextPart = "--outer\r\n"
                              "Content-Type: text/plain; charset=us-ascii\r\n"
                              "\r\n"
                              "hello there\r\n"
                              "..a line that began with a dot\r\n";
// The two headers disagree about the file name, and the right one stands on a folded line. A
// parser that misses the continuation would report "ignored.bin".
const std::string kAttachmentHeader = "--outer\r\n"
                                      "Content-Type: application/octet-stream; name=\"ignored.bin\"\r\n"
                                      "Content-Disposition: attachment;\r\n"
                                      " filename=\"report.txt\"\r\n"
                                      "Content-Transfer-Encoding: base64\r\n"
                                      "\r\n";
// Has no line break of its own; kMessage adds it.
const std::string kAttachmentBody = "c29tZSByZXBvcnQgdGV4dA=="; // "some report text"
// The outer part is itself a multipart, so its one HTML leaf is what the sink gets to see. The end
// has both closing delimiters, inner first, and then text that belongs to no part.
const std::string kNested = "--outer\r\n"
                            "Content-Type: multipart/alternative; boundary=inner\r\n"
                            "\r\n"
                            "--inner\r\n"
                            "Content-Type: text/html\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n"
                            "\r\n"
                            "<p>caf=C3=A9</p>\r\n"
                            "--inner--\r\n"
                            "--outer--\r\n"
                            "epilogue\r\n";
// Must stay below its pieces: strings in one source file are initialised from top to bottom, and
// this one copies the others.
const std::string kMessage =
    kMessageHeader + kTextPart + kAttachmentHeader + kAttachmentBody + "\r\n" + kNested;

// The message must already be dot-stuffed and end in CRLF, because only the closing "." line is
// added. The greeting is HELO and not EHLO, since the fixture's mail sink answers EHLO itself and
// the session would no longer pass through unchanged. The RCPT reply has two lines, which count as
// one answer.
std::vector<Step> SmtpSession(const std::string& message) {
    return {{true, "HOST: mail.example.com: 25\r\n"},
            {false, "220 mail.example.com ESMTP\r\n"},
            {true, "HELO me\r\n"},
            {false, "250 hello\r\n"},
            {true, "MAIL FROM:<a@example.com>\r\n"},
            {false, "250 ok\r\n"},
            {true, "RCPT TO:<b@example.com>\r\n"},
            {false, "250-ok\r\n250 really\r\n"},
            {true, "DATA\r\n"},
            {false, "354 go ahead\r\n"},
            {true, message + ".\r\n"},
            {false, "250 queued\r\n"},
            {true, "QUIT\r\n"},
            {false, "221 bye\r\n"}};
}

// Everything one side sends, in order: what the other side should receive when nothing is
// rewritten.
std::string Joined(const std::vector<Step>& steps, bool fromClient) {
    std::string out;
    for (const Step& step : steps)
        if (step.fromClient == fromClient)
            out += step.bytes;
    return out;
}

// The parameter is the seed for the cuts, so each test runs once for each seed in the suite below.
class SmtpSessionTest : public MailSession, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SmtpSessionTest, PartsKeptByTheSinkLeaveTheSessionByteForByte) {
    Start(CLSID_SMTPProcessor);
    const auto steps = SmtpSession(kMessage);
    Run(steps, GetParam());
    EXPECT_EQ(m_channel.Data(), Joined(steps, true));
    EXPECT_EQ(m_client.Data(), Joined(steps, false));

    // The sink is offered the three leaf parts, but neither of the multipart containers. Part
    // numbers start at 1, so the third has index 3, and a part without a name is recorded as
    // "(null)".
    ASSERT_EQ(m_messageSink.parts.size(), 3u);
    EXPECT_EQ(m_messageSink.parts[0].mimeType, "text/plain");
    EXPECT_EQ(m_messageSink.parts[0].fileName, "(null)");
    EXPECT_EQ(m_messageSink.parts[1].mimeType, "application/octet-stream");
    EXPECT_EQ(m_messageSink.parts[1].fileName, "report.txt"); // Content-Disposition wins over name
    EXPECT_EQ(m_messageSink.parts[2].mimeType, "text/html");
    EXPECT_EQ(m_messageSink.parts[2].index, 3u);

    // The HOST line is not put to the mail sink, so HELO is the first command and has sequence 1.
    // Nor are the lines of the message, although they come from the client too. The recorded lines
    // have lost their CRLF.
    const std::vector<std::pair<DWORD, std::string>> expected = {
        {VPMAIL_CMD_HELO, "HELO me"},
        {VPMAIL_CMD_MAIL, "MAIL FROM:<a@example.com>"},
        {VPMAIL_CMD_RCPT, "RCPT TO:<b@example.com>"},
        {VPMAIL_CMD_DATA, "DATA"},
        {VPMAIL_CMD_QUIT, "QUIT"}};
    ASSERT_EQ(m_mailSink.commands.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_mailSink.commands[i].code, expected[i].first);
        EXPECT_EQ(m_mailSink.commands[i].line, expected[i].second);
        EXPECT_EQ(m_mailSink.commands[i].protocol, static_cast<DWORD>(VPMAIL_PROTOCOL_SMTP));
        EXPECT_EQ(m_mailSink.commands[i].sequence, i + 1);
    }
}

TEST_P(SmtpSessionTest, PartsTheSinkShrinksGoOutInTheCompressedForm) {
    Start(CLSID_SMTPProcessor);
    const std::string big(3000, 'x');
    // The result tells how many bytes the sink was given, so the expected output also checks the
    // decoding. The big part counts 3000 + 2 + 1 = 3003: the stuffed dot is counted once, and the
    // CRLF before the delimiter is not part of the body.
    m_messageSink.transform = [](const std::string& part) { return "packed " + std::to_string(part.size()); };
    const std::string message = "Subject: big\r\n"
                                "Content-Type: multipart/mixed; boundary=b\r\n"
                                "\r\n"
                                "--b\r\n"
                                "Content-Type: text/plain\r\n"
                                "\r\n"
                                "short\r\n"
                                "--b\r\n"
                                "Content-Type: text/plain; name=big.txt\r\n"
                                "Content-Transfer-Encoding: 7bit\r\n"
                                "X-Kept: yes\r\n"
                                "\r\n" +
                                big +
                                "\r\n"
                                ".\r\n" // a content line "." that must travel stuffed
                                "--b--\r\n";
    // Doubles the dot of the lone "." line: the match starts at the CRLF before it, and the offset
    // of 2 skips that. This is done before the closing "." line is appended, which must stay
    // single.
    std::string stuffed = message;
    stuffed.replace(stuffed.find("\r\n.\r\n") + 2, 1, "..");
    Run({{true, "HOST: h: 25\r\n"},
         {false, "220 hi\r\n"},
         {true, "DATA\r\n"},
         {false, "354 go\r\n"},
         {true, stuffed + ".\r\n"},
         {false, "250 ok\r\n"}},
        GetParam());

    // "short" would grow, so it stays; the big part, 3000 x, CRLF and ".", is replaced.
    const std::string expected = "HOST: h: 25\r\nDATA\r\n"
                                 "Subject: big\r\n"
                                 "Content-Type: multipart/mixed; boundary=b\r\n"
                                 "\r\n"
                                 "--b\r\n"
                                 "Content-Type: text/plain\r\n"
                                 "\r\n"
                                 "short\r\n"
                                 "--b\r\n"
                                 "X-Torlesk-Original-Content-Type: text/plain; name=big.txt\r\n"
                                 "X-Torlesk-Original-Content-Transfer-Encoding: 7bit\r\n"
                                 "X-Kept: yes\r\n"
                                 "Content-Type: application/x-torlesk-compressed\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "\r\n"
                                 "cGFja2VkIDMwMDM=\r\n" // "packed 3003"
                                 "--b--\r\n"
                                 ".\r\n";
    // The original type and encoding travel under X-Torlesk-Original names, so the receiving side
    // can put them back, while X-Kept is left alone. "short" has 5 bytes and would become "packed
    // 5", which has 8.
    EXPECT_EQ(m_channel.Data(), expected);
    EXPECT_EQ(m_client.Data(), "220 hi\r\n354 go\r\n250 ok\r\n");
    // Both parts were offered to the sink, including the one whose result was not used.
    ASSERT_EQ(m_messageSink.parts.size(), 2u);
    EXPECT_EQ(m_messageSink.parts[1].fileName, "big.txt");
}

// Four seeds give four different ways of cutting the same bytes, so line breaks and delimiters get
// split at different places.
INSTANTIATE_TEST_SUITE_P(Seeds, SmtpSessionTest, ::testing::Values(1u, 2u, 3u, 4u));

TEST_F(MailSession, EhloIsAnsweredByTheSinkInItsPlaceInLine) {
    Start(CLSID_SMTPProcessor);
    std::mt19937 random(7);
    // NOOP and EHLO arrive together: the sink's answer to EHLO must wait for the server's reply to NOOP.
    ASSERT_EQ(Feed(true, "HOST: h: 25\r\nNOOP\r\nEHLO me\r\nHELO me\r\n", random), S_OK);
    // EHLO never reaches the server. HELO, which came after it, is forwarded without waiting for
    // any reply.
    EXPECT_EQ(m_channel.Data(), "HOST: h: 25\r\nNOOP\r\nHELO me\r\n");
    // The answer to EHLO exists already, but it is held back because the greeting and the reply to
    // NOOP are due first.
    EXPECT_EQ(m_client.Data(), "");
    ASSERT_EQ(Feed(false, "220 hi\r\n", random), S_OK);
    EXPECT_EQ(m_client.Data(), "220 hi\r\n");
    // Both server replies come in one step, and the sink's answer has to be placed between them:
    // after NOOP's and before HELO's.
    ASSERT_EQ(Feed(false, "250 noop\r\n250 hello\r\n", random), S_OK);
    EXPECT_EQ(m_client.Data(), "220 hi\r\n250 noop\r\n501 EHLO Not Supported\r\n250 hello\r\n");
    // The sink is asked about EHLO as well as the two commands that are forwarded, which puts it
    // at index 1.
    ASSERT_EQ(m_mailSink.commands.size(), 3u);
    EXPECT_EQ(m_mailSink.commands[1].code, static_cast<DWORD>(VPMAIL_CMD_EHLO));
}

TEST_F(MailSession, AnEhloAnsweredWithNothingStillGetsAReply) {
    Start(CLSID_SMTPProcessor);
    m_mailSink.processor = nullptr; // takes EHLO over (below) without writing a reply
    // Says that it answered but writes nothing. A client would then wait for a reply that never
    // comes, so the processor has to supply one.
    struct SilentSink : Borrowed<IMailSink> {
        STDMETHODIMP OnCommand(const char*, ULONG, DWORD, DWORD, DWORD, DWORD,
                               DWORD* pdwDisposition) override {
            *pdwDisposition = VPMAIL_ANSWERED;
            return S_OK;
        }
    } silent;
    // Replaces the sink that Start installed.
    ASSERT_EQ(m_processor->SetMailSink(&silent), S_OK);
    std::mt19937 random(3);
    ASSERT_EQ(Feed(true, "HOST: h: 25\r\n", random), S_OK);
    ASSERT_EQ(Feed(false, "220 hi\r\n", random), S_OK);
    ASSERT_EQ(Feed(true, "EHLO me\r\n", random), S_OK);
    // The command counts as answered, so it is not forwarded, and the 502 in the client stream
    // comes from the processor itself.
    EXPECT_EQ(m_channel.Data(), "HOST: h: 25\r\n");
    EXPECT_EQ(m_client.Data(), "220 hi\r\n502 5.5.1 Command not available\r\n");
}

TEST_F(MailSession, DataRefusedByTheServerLeavesTheClientInCommandMode) {
    Start(CLSID_SMTPProcessor);
    Run({{true, "HOST: h: 25\r\n"},
         {false, "220 hi\r\n"},
         {true, "DATA\r\n"},
         {false, "503 need RCPT\r\n"},
         {true, "RSET\r\n"},
         {false, "250 ok\r\n"}},
        5);
    // After the 503 no message follows, so RSET must be read as a command. Had the processor gone
    // into message mode at DATA, RSET would be taken as message text and the sink would have seen
    // one command, not two.
    EXPECT_EQ(m_channel.Data(), "HOST: h: 25\r\nDATA\r\nRSET\r\n");
    ASSERT_EQ(m_mailSink.commands.size(), 2u);
    EXPECT_EQ(m_mailSink.commands[1].code, static_cast<DWORD>(VPMAIL_CMD_RSET));
}

// As in SmtpSession, the message must be dot-stuffed and end in CRLF. LIST without an argument has
// a multi-line answer, while STAT has a single line. The RETR answer is step 11, which a test
// below replaces by that index, so steps added before it would shift it.
std::vector<Step> Pop3Session(const std::string& message) {
    return {{true, "HOST: pop.example.com: 110; QF = 100\r\n"},
            {false, "+OK POP3 ready\r\n"},
            {true, "USER me\r\n"},
            {false, "+OK\r\n"},
            {true, "PASS secret\r\n"},
            {false, "+OK logged in\r\n"},
            {true, "STAT\r\n"},
            {false, "+OK 1 900\r\n"},
            {true, "LIST\r\n"},
            {false, "+OK 1 message\r\n1 900\r\n.\r\n"},
            {true, "RETR 1\r\n"},
            {false, "+OK 900 octets\r\n" + message + ".\r\n"},
            {true, "QUIT\r\n"},
            {false, "+OK bye\r\n"}};
}

class Pop3SessionTest : public MailSession, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Pop3SessionTest, PartsKeptByTheSinkLeaveTheSessionByteForByte) {
    Start(CLSID_POP3Processor);
    const auto steps = Pop3Session(kMessage);
    Run(steps, GetParam());
    EXPECT_EQ(m_channel.Data(), Joined(steps, true));
    EXPECT_EQ(m_client.Data(), Joined(steps, false));
    // The same three leaves as in the SMTP session, although here the message comes from the
    // server.
    EXPECT_EQ(m_messageSink.parts.size(), 3u);
    // As with SMTP, the HOST line is not among the commands the sink is asked about.
    const std::vector<DWORD> codes = {VPMAIL_CMD_USER, VPMAIL_CMD_PASS, VPMAIL_CMD_STAT,
                                      VPMAIL_CMD_LIST, VPMAIL_CMD_RETR, VPMAIL_CMD_QUIT};
    ASSERT_EQ(m_mailSink.commands.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(m_mailSink.commands[i].code, codes[i]);
        EXPECT_EQ(m_mailSink.commands[i].protocol, static_cast<DWORD>(VPMAIL_PROTOCOL_POP3));
    }
}

TEST_P(Pop3SessionTest, PartsTheSinkTransformsReachTheClientReencoded) {
    Start(CLSID_POP3Processor);
    // Upper keeps the length of each part, so this path takes the result though it is no smaller,
    // unlike the SMTP test above where a part that would grow stays.
    m_messageSink.transform = Upper;
    const auto steps = Pop3Session(kMessage);
    Run(steps, GetParam());
    // Each part comes back in its own transfer encoding with its headers unchanged: plain text is
    // dot-stuffed again, the attachment is base64 and the HTML quoted-printable. Preamble,
    // delimiters and epilogue keep their lower case because they belong to no part. The search for
    // "--inner--" finds the closing delimiter and not the opening one, which lacks the final
    // dashes.
    const std::string message = kMessageHeader + kTextPart.substr(0, kTextPart.find("hello")) +
                                "HELLO THERE\r\n..A LINE THAT BEGAN WITH A DOT\r\n" + kAttachmentHeader +
                                "U09NRSBSRVBPUlQgVEVYVA==\r\n" // "SOME REPORT TEXT"
                                + kNested.substr(0, kNested.find("<p>")) + "<P>CAF=C3=A9</P>\r\n" +
                                kNested.substr(kNested.find("--inner--"));
    auto expected = steps;
    // The octet count in the status line stays at 900: the processor passes that line on as it
    // came.
    expected[11].bytes = "+OK 900 octets\r\n" + message + ".\r\n";
    EXPECT_EQ(m_client.Data(), Joined(expected, false));
    // Only the client's side is rewritten, so the server must see the same commands as before.
    EXPECT_EQ(m_channel.Data(), Joined(steps, true));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Pop3SessionTest, ::testing::Values(1u, 2u, 3u, 4u));

TEST_F(MailSession, Pop3MultiLineAnswersPassThroughAndErrorsAreSingleLines) {
    Start(CLSID_POP3Processor);
    m_messageSink.transform = Upper; // TOP and failed RETR are not messages to rewrite
    const std::vector<Step> steps = {{true, "HOST: h: 110; QF = 100\r\n"},
                                     {false, "+OK\r\n"},
                                     {true, "RETR 9\r\n"},
                                     {false, "-ERR no such message\r\n"},
                                     {true, "TOP 1 0\r\n"},
                                     {false, "+OK\r\nSubject: x\r\n\r\n..body\r\n.\r\n"},
                                     {true, "UIDL 1\r\n"},
                                     {false, "+OK 1 abc\r\n"},
                                     {true, "CAPA\r\n"},
                                     {false, "+OK\r\nUIDL\r\nTOP\r\n.\r\n"}};
    // A refused RETR is followed by no message, and UIDL with an argument has a one-line answer.
    // If the processor waited for a "." line after either, it would take the next replies as
    // content. TOP and CAPA do run on to the "." line.
    Run(steps, 11);
    EXPECT_EQ(m_client.Data(), Joined(steps, false));
    // With Upper in place, any part offered to the sink would be recorded here, so an empty list
    // shows that the TOP answer was not treated as a message.
    EXPECT_TRUE(m_messageSink.parts.empty());
}

TEST_F(MailSession, OverlongLinesEndTheSessionWithAReplyAndAClearError) {
    for (const bool smtp : {true, false}) {
        SCOPED_TRACE(smtp ? "SMTP" : "POP3");
        Start(smtp ? CLSID_SMTPProcessor : CLSID_POP3Processor);
        std::mt19937 random(1);
        ASSERT_EQ(Feed(true, "HOST: h: 1\r\n", random), S_OK);
        // The line has no end, so the processor must give up once it is too long instead of
        // collecting until a line break comes. Feed returns the code of the piece that went over
        // the limit.
        EXPECT_EQ(Feed(true, "NOOP " + std::string(5000, 'a'), random), VXMAIL_E_COMMANDTOOLONG);
        EXPECT_EQ(m_client.Data(), smtp ? "500 5.5.2 Line too long\r\n" : "-ERR Line too long\r\n");
        // Nothing of the long line has reached the server, not even its beginning.
        EXPECT_EQ(m_channel.Data(), "HOST: h: 1\r\n");
        // The failure sticks: a harmless reply from the other side gets the same code as the
        // command that ended the session.
        EXPECT_EQ(Feed(false, "220 late\r\n", random), VXMAIL_E_COMMANDTOOLONG); // the session is over
        Stop();

        // The reply limit needs a fresh session, since the first one refuses all further writes.
        Start(smtp ? CLSID_SMTPProcessor : CLSID_POP3Processor);
        ASSERT_EQ(Feed(true, "HOST: h: 1\r\n", random), S_OK);
        EXPECT_EQ(Feed(false, std::string(5000, '2'), random), VXMAIL_E_REPLYTOOLONG);
        // The client is told of the server's fault in its own protocol, and gets none of the long
        // line.
        EXPECT_EQ(m_client.Data(), smtp ? "421 4.4.0 Mail server reply line too long\r\n"
                                        : "-ERR Mail server reply line too long\r\n");
        Stop();
    }
}

// The same limits hold for a long line that arrives in one block with its
// line break: it is refused, never forwarded.
TEST_F(MailSession, AnOverlongLineArrivingWholeIsRefusedToo) {
    for (const bool smtp : {true, false}) {
        for (const bool fromClient : {true, false}) {
            SCOPED_TRACE(std::string(smtp ? "SMTP" : "POP3") + (fromClient ? " command" : " reply"));
            Start(smtp ? CLSID_SMTPProcessor : CLSID_POP3Processor);
            ULONG written = 0;
            // The processor is called directly here because Feed would cut the line into pieces of
            // at most 40 bytes. The length 12 counts the ten visible characters, spaces included,
            // and the CRLF.
            ASSERT_EQ(m_processor->WriteCommand("HOST: h: 1\r\n", 12, &written), S_OK);
            const std::string line = (fromClient ? "NOOP " : "220 ") + std::string(5000, 'a') + "\r\n";
            const HRESULT hr =
                fromClient
                    ? m_processor->WriteCommand(line.data(), static_cast<ULONG>(line.size()), &written)
                    : m_processor->WriteResponse(line.data(), static_cast<ULONG>(line.size()), &written);
            const char* reply = nullptr;
            if (fromClient)
                reply = smtp ? "500 5.5.2 Line too long\r\n" : "-ERR Line too long\r\n";
            else
                reply = smtp ? "421 4.4.0 Mail server reply line too long\r\n"
                             : "-ERR Mail server reply line too long\r\n";
            EXPECT_EQ(hr, fromClient ? VXMAIL_E_COMMANDTOOLONG : VXMAIL_E_REPLYTOOLONG);
            // A plain comparison with the first 80 bytes as the message keeps a failure from
            // printing thousands of characters.
            EXPECT_TRUE(m_client.Data() == reply) << m_client.Data().substr(0, 80);
            EXPECT_TRUE(m_channel.Data() == "HOST: h: 1\r\n") << m_channel.Data().substr(0, 80);
            Stop();
        }
    }
}

TEST_F(MailSession, CallsBeforeAttachingOrWithoutDataFailCleanly) {
    // Start is not used, because it would attach the streams whose absence is tested here.
    ASSERT_EQ(vxtest::RegisterModule("VxMailProcessor.so"), 0);
    ASSERT_EQ(VPGetClassObject(CLSID_SMTPProcessor, CLSCTX_INPROC_SERVER, nullptr, IID_IVP_MailStream,
                               reinterpret_cast<void**>(&m_processor)),
              S_OK);
    EXPECT_EQ(m_processor->AttachCommandStream(nullptr), E_POINTER);
    ULONG written = 1;
    // A null buffer is an error only when a length comes with it. Both calls are made before any
    // stream is attached, so the arguments are judged first.
    EXPECT_EQ(m_processor->WriteCommand(nullptr, 4, &written), E_POINTER);
    EXPECT_EQ(m_processor->WriteCommand(nullptr, 0, &written), S_OK);
    // Now the data is good and the missing streams are the reason for the failure.
    EXPECT_EQ(m_processor->WriteCommand("HOST: h: 1\r\n", 12, &written), E_UNEXPECTED);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(m_processor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // QueryInterface added a reference of its own, which is given back here. The fixture's
    // reference is released in TearDown.
    unknown->Release();
}

// Malformed messages: each must pass unchanged when the sink keeps parts,
// and must not upset the session when the sink transforms them.
TEST_F(MailSession, MalformedMessagesPassAndTheSessionGoesOn) {
    // Among the cases are a multipart without a closing delimiter, a boundary that never appears,
    // bodies that do not fit their declared encoding, a header line of 70000 bytes, an inner
    // multipart with the outer one's boundary, and a file name whose UTF-8 character is split
    // between two numbered pieces. The non-empty ones end in CRLF, so that the "." line added
    // below stands on its own.
    const std::vector<std::string> messages = {
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nno "
        "close\r\n",
        "Content-Type: multipart/mixed; boundary=never\r\n\r\nbody without any delimiter\r\n",
        "Content-Type: multipart/mixed\r\n\r\n--\r\nno boundary parameter\r\n",
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n!!not base64 at all**\r\n",
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nbad =ZZ escape =\r\n",
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\nbegin 644 x\r\n",
        "no colon header line\r\n" + std::string(70000, 'h') + "\r\n\r\nbody\r\n",
        "Content-Type: multipart/mixed; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: multipart/mixed; "
        "boundary=\"a\"\r\n\r\n--a--\r\n--a--\r\n",
        "Content-Type: text/plain; name*0*=utf-8''%E2%82; name*1*=%AC.txt; name*99=x\r\n\r\n\r\n",
        "\r\n",
        ""};
    // The order matters: Stop does not take the transform away, so the sessions without one must
    // run first.
    for (const bool transform : {false, true}) {
        for (const std::string& message : messages) {
            SCOPED_TRACE(message.substr(0, 60));
            Start(CLSID_POP3Processor);
            if (transform)
                m_messageSink.transform = Upper;
            // The client sends RETR and NOOP together, and the server's greeting, message and NOOP
            // reply form one step. The processor must therefore find the exact end of a broken
            // message, or the NOOP reply would be taken as part of it.
            const std::vector<Step> steps = {{true, "HOST: h: 110; QF = 100\r\nRETR 1\r\nNOOP\r\n"},
                                             {false, "+OK\r\n+OK\r\n" + message + ".\r\n+OK noop\r\n"}};
            Run(steps, 9);
            if (!transform) {
                // The exact bytes are compared only when the sink keeps the parts. With Upper,
                // what becomes of a malformed body is left open.
                EXPECT_EQ(m_client.Data(), Joined(steps, false));
            }
            // In both cases the message must still end with its "." line, followed by the NOOP
            // reply unchanged.
            EXPECT_TRUE(m_client.Data().ends_with("\r\n.\r\n+OK noop\r\n") || message.empty());
            Stop();
        }
    }
}

} // namespace
} // namespace vxmail::test

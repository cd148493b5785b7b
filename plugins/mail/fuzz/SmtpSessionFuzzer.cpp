// The SMTP processor's command parsing, reply handling (multi-line replies,
// DATA accepted or refused) and reply order, on any interleaving of commands,
// message bytes and replies.
#include "plugins/mail/SmtpProcessor.h"
#include "plugins/mail/fuzz/SessionFuzzing.h"

namespace {

// One MIME message offered as a single unit: a dot-stuffed text part and a quoted-printable part
// with a file name. It ends at the closing delimiter without the "." line, which is a unit of its
// own, so an input can end the message, carry on with more lines or break off.
constexpr std::string_view kMessage = "Subject: x\r\n"
                                      "Content-Type: multipart/mixed; boundary=b\r\n"
                                      "\r\n"
                                      "--b\r\n"
                                      "Content-Type: text/plain\r\n"
                                      "\r\n"
                                      "..a line that began with a dot\r\n"
                                      "--b\r\n"
                                      "Content-Type: text/plain; name=big.txt\r\n"
                                      "Content-Transfer-Encoding: quoted-printable\r\n"
                                      "\r\n"
                                      "caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9 caf=C3=A9\r\n"
                                      "--b--\r\n";

// A step picks an entry by its parameter modulo the list size, so the list must not be empty. With
// these 18 entries, the step byte 0x34 (client, kind 1, parameter 20) picks index 2, MAIL FROM.
// Adding or moving entries changes what stored inputs mean.
constexpr std::string_view kCommands[] = {"HELO me\r\n",
                                          "EHLO me\r\n",
                                          "MAIL FROM:<a@example.com>\r\n",
                                          "RCPT TO:<b@example.com>\r\n",
                                          "DATA\r\n",
                                          "RSET\r\n",
                                          "NOOP\r\n",
                                          "QUIT\r\n",
                                          "VRFY b\r\n",
                                          "AUTH LOGIN\r\n",
                                          "STARTTLS\r\n",
                                          "HELP\r\n",
                                          kMessage,
                                          ".\r\n",
                                          "..\r\n",
                                          "data\n",
                                          "XUNKNOWN\r\n",
                                          "\r\n"};

// Besides well-formed replies, the list has "250-first", which leaves a multi-line reply open
// until a later line closes it, a line ended by a bare LF, and lines too short to hold a code and
// text. Step byte 0xAC (server, kind 1, parameter 12) picks index 2, "250-first".
constexpr std::string_view kReplies[] = {"220 mail.example.com ESMTP\r\n",
                                         "250 ok\r\n",
                                         "250-first\r\n",
                                         "354 go ahead\r\n",
                                         "503 need RCPT\r\n",
                                         "221 bye\r\n",
                                         "421 closing\r\n",
                                         "250 ok\n",
                                         "2\r\n",
                                         "250\r\n"};

} // namespace

// libFuzzer calls this once per input. Inputs under two bytes return at once, since the
// configuration and piece size take two.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const vxmail::fuzz::Vocabulary kWords{"HOST: mail.example.com: 25\r\n", kCommands, kReplies};
    // The factory is called once for each of the two runs, so no processor state passes between
    // them. Each run releases the processor it got.
    return vxmail::fuzz::RunSessionTwice([] { return new vxmail::SmtpProcessor; }, kWords, data, size);
}

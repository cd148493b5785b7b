// The POP3 processor's command parsing, status and multi-line response
// handling and reply order, on any interleaving of commands and responses.
#include "plugins/mail/Pop3Processor.h"
#include "plugins/mail/fuzz/SessionFuzzing.h"

namespace {

// A message with two parts: a text part whose line starts with a stuffed dot, and a base64 part
// that decodes to "hello world". The closing "." line is left out; it is a separate entry in
// kReplies, so the end of the response can come anywhere.
constexpr std::string_view kMessage = "Content-Type: multipart/mixed; boundary=b\r\n"
                                      "\r\n"
                                      "--b\r\n"
                                      "Content-Type: text/plain\r\n"
                                      "\r\n"
                                      "..hello\r\n"
                                      "--b\r\n"
                                      "Content-Type: application/octet-stream; name=a.bin\r\n"
                                      "Content-Transfer-Encoding: base64\r\n"
                                      "\r\n"
                                      "aGVsbG8gd29ybGQ=\r\n"
                                      "--b--\r\n";

// LIST, UIDL and AUTH appear with and without an argument to reach both reply kinds. Lower case, a
// bare LF and an empty line try the line parsing.
constexpr std::string_view kCommands[] = {
    "USER me\r\n", "PASS secret\r\n", "STAT\r\n",   "LIST\r\n", "LIST 1\r\n",       "RETR 1\r\n",
    "TOP 1 0\r\n", "UIDL\r\n",        "UIDL 1\r\n", "CAPA\r\n", "AUTH\r\n",         "AUTH PLAIN\r\n",
    "DELE 1\r\n",  "NOOP\r\n",        "RSET\r\n",   "QUIT\r\n", "APOP me 0123\r\n", "STLS\r\n",
    "XTND\r\n",    "retr 2\n",        "\r\n"};

// The last entry carries two replies in one piece, so the second must be matched to the next
// pending command.
constexpr std::string_view kReplies[] = {"+OK\r\n",   "-ERR no\r\n", "+OK 2 320\r\n",
                                         "1 120\r\n", ".\r\n",       "+OK POP3 ready\r\n",
                                         "..dot\r\n", kMessage,      "Subject: x\r\n\r\nbody\r\n",
                                         "+OK\n",     ".\n",         "-ERR\r\n+OK\r\n"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The HOST line fits the processor's rule that the first client line is passed on without
    // being parsed as a command.
    static const vxmail::fuzz::Vocabulary kWords{"HOST: pop.example.com: 110; QF = 100\r\n", kCommands,
                                                 kReplies};
    // Each call of the factory makes a new processor, so m_hostSent and the buffers start fresh.
    return vxmail::fuzz::RunSessionTwice([] { return new vxmail::Pop3Processor; }, kWords, data, size);
}

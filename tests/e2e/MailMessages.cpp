/*
 * Composes a multipart mail message in memory from generated text, generated bytes and a photo
 * read from the source tree. MessageWithAttachments joins the parts with one boundary and passes
 * both binary parts through Base64Lines.
 */
#include "tests/e2e/MailMessages.h"

#include "tests/support/vxtest_bodies.h"

#include <fstream>
#include <iterator>

namespace e2e {

namespace {

std::string Base64Lines(const std::string& data) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (size_t at = 0; at < data.size(); at += 3) {
        // A last group of n bytes gives n + 1 digits and is filled up with '='. The single byte
        // 0x4D becomes 0x4D0000, whose first two six-bit values are 19 and 16: "TQ==".
        const size_t n = std::min<size_t>(3, data.size() - at);
        unsigned value = 0;
        // The cast keeps bytes above 127 from being sign-extended over the bits already collected.
        for (size_t i = 0; i < 3; ++i)
            value = value << 8 | (i < n ? static_cast<unsigned char>(data[at + i]) : 0);
        for (size_t i = 0; i < 4; ++i)
            encoded += i <= n ? kDigits[(value >> (18 - 6 * i)) & 63] : '=';
    }
    std::string lines;
    // The break goes before each line but the first, so the result has no trailing CRLF and the
    // caller adds it. 100 bytes make 136 digits: lines of 76 and 60.
    for (size_t at = 0; at < encoded.size(); at += 76)
        lines += (at ? "\r\n" : "") + encoded.substr(at, 76);
    return lines;
}

std::string Photo() {
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream file(std::string(VX_SOURCE_DIR) + "/tests/e2e/fixtures/photo.jpg", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

std::string MessageWithAttachments(size_t textBytes, size_t randomBytes) {
    std::string text;
    // Stops at the first whole line that reaches textBytes, so the text may run over by less than
    // a line; zero gives none.
    for (unsigned line = 1; text.size() < textBytes; ++line)
        text += "Line " + std::to_string(line) +
                " of the quarterly report: sales rose in the north and fell "
                "in the south.\r\n";
    // The underscores are outside the base64 alphabet and absent from the text lines, so no part
    // can contain the boundary.
    const std::string boundary = "=_vxtest_boundary_42";
    return "From: Sender <sender@example.test>\r\n"
           "To: Alice <alice@example.test>\r\n"
           "Subject: The quarterly report\r\n"
           "Date: Tue, 17 Dec 2024 10:00:00 +0000\r\n"
           "Message-ID: <report-1@example.test>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"" +
           boundary +
           "\"\r\n"
           "\r\n"
           "This is a multi-part message in MIME format.\r\n"
           "--" +
           boundary +
           "\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "Content-Transfer-Encoding: 7bit\r\n"
           "\r\n" +
           text + "\r\n--" + boundary +
           "\r\n"
           "Content-Type: application/octet-stream; name=\"random.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"random.bin\"\r\n"
           "\r\n" +
           Base64Lines(vxtest::AllByteValues(randomBytes)) + "\r\n--" + boundary +
           "\r\n"
           "Content-Type: image/jpeg; name=\"photo.jpg\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"photo.jpg\"\r\n"
           "\r\n" +
           Base64Lines(Photo()) + "\r\n--" + boundary + "--\r\n";
}

} // namespace e2e

/*
 * Checks the error page that a reporter writes into a stream, byte for byte, and how a report ends
 * when the stream fails part way. Tests fill a fresh reporter with caption, message and parameter
 * rows, then run Report on a recording stream. Expected pages are put together from the fragments
 * below, so a change to the reporter's markup must be matched there. The HTTP variant has to give
 * the same page behind a response header.
 */
#include "comm/VPHTMLErrorReporter.h"
#include "comm/VPHTTPErrorReporter.h"
#include "tests/support/vxtest_streams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vxtest::RecordingStream;

const std::string kBody = "<html>\r\n<body>\r\n";
const std::string kEnd = "</body>\r\n</html>\r\n";
// The space after the last tag is part of the expected bytes and counts in the 164 asserted below.
// No line break follows it because each row begins with its own.
const std::string kTableHead = "\r\n<table border=\"1\" width=\"500\">\r\n<tr>\r\n"
                               "<td width=\"200\" height=\"25\"><strong>Parameter</strong></td>\r\n"
                               "<td width=\"300\" height=\"25\"><strong>Value</strong></td>\r\n</tr> ";

// Puts both texts in as given, so a case with special characters must pass them already escaped.
std::string Row(const std::string& param, const std::string& value) {
    return "\r\n<tr>\r\n<td width=\"200\" height=\"25\">" + param +
           "</td>\r\n<td width=\"300\" height=\"25\">" + value + "</td>\r\n</tr>";
}

std::string Report(VPErrorReporter& reporter, HRESULT expected = S_OK) {
    RecordingStream stream;
    EXPECT_EQ(reporter.Report(&stream), expected);
    return stream.Data();
}

} // namespace

// A null or empty caption and a null message leave their block out, and without rows there is no
// parameter table. Escaping covers angle brackets and ampersands but leaves quotes alone. A line
// break that ends the message is kept, in front of the one the page adds.
TEST(HTMLErrorReporter, WritesThePageByteForByte) {
    ASSERT_EQ(kTableHead.size(), 164u);
    struct Case {
        const char* what;
        const char* caption;
        const char* message;
        std::vector<std::pair<const char*, const char*>> rows;
        std::string expected;
    } cases[] = {
        {"caption and message, no rows",
         "Accelerator Client Error",
         "Can't connect.\r\n",
         {},
         kBody + "<h1><font color=\"#FF0000\">\r\nAccelerator Client Error</font></h1>\r\n" +
             "\r\n<table width=\"500\">Can't connect.\r\n\r\n</table>" + kEnd},
        {"empty page", "", nullptr, {}, kBody + kEnd},
        {"rows in the order added",
         nullptr,
         nullptr,
         {{"Server name/IP address", "10.0.0.1"}, {"Server port", "8080"}},
         kBody + kTableHead + Row("Server name/IP address", "10.0.0.1") + Row("Server port", "8080") +
             "\r\n</table>" + kEnd},
        {"texts are escaped",
         "<b>&</b>",
         "Check the \"Authentication\" tab <script>",
         {{"User Name", "<img src=x onerror='x'>"}},
         kBody + "<h1><font color=\"#FF0000\">\r\n&lt;b&gt;&amp;&lt;/b&gt;</font></h1>\r\n" +
             "\r\n<table width=\"500\">Check the \"Authentication\" tab &lt;script&gt;\r\n</table>" +
             kTableHead + Row("User Name", "&lt;img src=x onerror='x'&gt;") + "\r\n</table>" + kEnd},
        {"a row text with a format sign stays as it is",
         nullptr,
         nullptr,
         {{"%s%n", "100%"}},
         kBody + kTableHead + Row("%s%n", "100%") + "\r\n</table>" + kEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VPHTMLErrorReporter reporter;
        EXPECT_EQ(reporter.SetCaption(c.caption), 0);
        EXPECT_EQ(reporter.SetError(c.message), 0);
        for (const auto& [param, value] : c.rows)
            EXPECT_EQ(reporter.AddExtraInfo(param, value), 0);
        EXPECT_EQ(Report(reporter), c.expected);
    }
}

TEST(HTTPErrorReporter, PutsTheResponseHeaderBeforeThePage) {
    VPHTTPErrorReporter reporter;
    reporter.SetCaption("Accelerator Client Error");
    reporter.AddExtraInfo("Server port", "80");
    EXPECT_EQ(Report(reporter),
              "HTTP/1.0 404 OK\r\nPragma: no-cache\r\nContent-type: text/html\r\n"
              "Connection: close\r\n\r\n" +
                  kBody + "<h1><font color=\"#FF0000\">\r\nAccelerator Client Error</font></h1>\r\n" +
                  kTableHead + Row("Server port", "80") + "\r\n</table>" + kEnd);
}

TEST(ErrorReporter, TheFirstFailingWriteEndsTheReport) {
    // Each cut is the number of writes that succeed before the stream fails.
    for (int cut : {0, 1, 2, 4, 6, 7}) {
        SCOPED_TRACE(cut);
        VPHTTPErrorReporter reporter;
        reporter.SetCaption("c");
        reporter.SetError("m");
        reporter.AddExtraInfo("p", "v");
        RecordingStream stream;
        stream.FailFrom(cut + 1, VX_HR(0x83E82746));
        EXPECT_EQ(reporter.Report(&stream), VX_HR(0x83E82746));
        // The count includes the failed write. With cut 2, writes 1 and 2 succeed and write 3
        // fails, so a total of 3 shows that nothing was tried afterwards, not even the closing
        // tags.
        EXPECT_EQ(stream.Writes(), cut + 1);
    }
}

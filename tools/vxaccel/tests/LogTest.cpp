// Diagnostic lines carry text from clients (user names, mode lines, script texts): whatever those
// hold, each event stays one line of printable text and its quoted parts cannot be faked.
#include "tools/vxaccel/tests/TestServer.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vxaccel::test {
namespace {

struct HostileText {
    std::string name;
    Bytes packets;
    std::string logged; // part of the line that reports it, as the log must write it
};

void PrintTo(const HostileText& c, std::ostream* out) {
    *out << c.name;
}

bool IsPrintableLine(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

class HostileLogText : public testing::TestWithParam<HostileText> {};

TEST_P(HostileLogText, IsEscapedOnItsOwnLine) {
    TestServer server("authenticate = no\n");
    WireClient client(server.Port());
    client.Send(GetParam().packets);
    EXPECT_TRUE(server.WaitForLog(GetParam().logged));
    for (const auto& line : server.LogLines()) {
        EXPECT_TRUE(IsPrintableLine(line)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileLogText,
    testing::Values(
        // A line end in a user name, followed by what looks like another event.
        HostileText{"UserNameWithALineEnd", LoginPacket("mallory\nlink 1 login \"alice\": status 1", ""),
                    R"(login "mallory\nlink 1 login \x22alice\x22: status 1": status 1)"},
        HostileText{"UserNameWithTerminalControls", LoginPacket("\x1b[2J\x7fr\\oot\xff", ""),
                    R"(login "\x1b[2J\x7fr\\oot\xff": status 1)"},
        HostileText{"ScriptNameWithTerminalControls", Packet(1, kOpen, "SCRIPT a\x1b]0;b\x07\r\n"),
                    R"(refused: no script "a\x1b]0;b\x07")"},
        HostileText{"BadNumberInAModeLine", Packet(1, kOpen, "ECHO 1\t2\n"), R"(refused: bad number "1\t2")"},
        // The script's own escape makes a line end in the message text.
        HostileText{"ServerMessageText", Packet(1, kOpen, "DO message 5 first\\nsecond\n"),
                    R"(server message 5 "first\nsecond")"},
        HostileText{"CarriageReturnInsideAModeLine", Packet(1, kOpen, "DO send a\rb\n"),
                    R"(open: DO send a\x0db)"}),
    [](const testing::TestParamInfo<HostileText>& info) { return info.param.name; });

} // namespace
} // namespace vxaccel::test

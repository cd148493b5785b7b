#include "tools/vxaccel/ModeSelector.h"

#include <gtest/gtest.h>

namespace vxaccel {
namespace {

struct Selection {
    std::vector<std::string> pieces; // fed one after the other
    std::size_t decidedAfter;        // the piece that decides (pieces.size(): only at the close)
    std::string mode;
    std::string rest;
};

void PrintTo(const Selection& c, std::ostream* out) {
    *out << c.mode << " after piece " << c.decidedAfter;
}

class ModeSelectorTest : public testing::TestWithParam<Selection> {};

TEST_P(ModeSelectorTest, DecidesAsSoonAsTheBytesAllow) {
    const auto& c = GetParam();
    ModeSelector selector({"ECHO", "SCRIPT", "DO"}, "DEFAULT");
    std::optional<ModeSelector::Choice> choice;
    std::size_t piece = 0;
    for (; piece < c.pieces.size() && !choice; ++piece) {
        const std::string& bytes = c.pieces[piece];
        choice = selector.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    if (!choice) {
        choice = selector.Finish();
        piece = c.pieces.size() + 1;
    }
    EXPECT_EQ(piece - 1, c.decidedAfter);
    EXPECT_EQ(choice->mode, c.mode);
    EXPECT_EQ(std::string(choice->rest.begin(), choice->rest.end()), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModeSelectorTest,
    testing::Values(
        Selection{{"ECHO\n"}, 0, "ECHO", ""}, Selection{{"ECHO 12\r\nabc"}, 0, "ECHO 12", "abc"},
        Selection{{"EC", "HO\r", "\ndata"}, 2, "ECHO", "data"},
        Selection{{"SCRIPT greet\nx"}, 0, "SCRIPT greet", "x"},
        Selection{{"DO send a; close\n"}, 0, "DO send a; close", ""},
        // Not a mode line: the default gets every byte, decided at the first byte that rules one out.
        Selection{{"GET / HTTP/1.0\r\n"}, 0, "DEFAULT", "GET / HTTP/1.0\r\n"},
        Selection{{"hello"}, 0, "DEFAULT", "hello"}, Selection{{"E", "CHOES"}, 1, "DEFAULT", "ECHOES"},
        Selection{{"ECHOES\n"}, 0, "DEFAULT", "ECHOES\n"}, Selection{{"echo\n"}, 0, "DEFAULT", "echo\n"},
        // An empty first packet, or the start of a keyword, waits for more.
        Selection{{"", "D", "O close\n"}, 2, "DO close", ""},
        // Closed before the line ended.
        Selection{{"ECHO"}, 1, "DEFAULT", "ECHO"}, Selection{{}, 0, "DEFAULT", ""},
        // A line that never ends is not waited for beyond the bound.
        Selection{{"DO " + std::string(ModeSelector::kMaxModeLine, 'x')},
                  0,
                  "DEFAULT",
                  "DO " + std::string(ModeSelector::kMaxModeLine, 'x')}));

} // namespace
} // namespace vxaccel

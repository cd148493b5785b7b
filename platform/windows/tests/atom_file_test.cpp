// The registered-name table file as processes of the user leave it: whole
// lines decode, damaged ones are refused with a reason and skipped, and a
// number seen on any line is never handed out again.

#include "windows/atom_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::DecodeAtomLine;
using platform::DecodeAtomTable;

TEST(AtomFile, DecodesWholeLinesAndRefusesDamagedOnes) {
    const std::string longest(platform::kMaxAtomName, 'n');
    const struct {
        std::string line;
        ATOM atom; // 0: refused
        std::string name;
    } cases[] = {
        {"c000 First", 0xC000, "First"},
        {"FFFF Last Of All", 0xFFFF, "Last Of All"},
        {"c001 " + longest, 0xC001, longest},
        {"bfff Below", 0, ""},
        {"c00 Short", 0, ""},
        {"+c00 Signed", 0, ""},
        {"0xc0 Prefixed", 0, ""},
        {"c0000 Five digits", 0, ""},
        {"c000", 0, ""},
        {"c000 ", 0, ""},
        {"c000\tTab", 0, ""},
        {"c000 " + longest + "n", 0, ""},
        {"c000 Control\x01", 0, ""},
        {"c000 Delete\x7f", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto decoded = DecodeAtomLine(c.line);
        ASSERT_EQ(static_cast<bool>(decoded), c.atom != 0) << (decoded ? "" : decoded.Reason());
        if (decoded) {
            EXPECT_EQ(decoded->atom, c.atom);
            EXPECT_EQ(decoded->name, c.name);
            const std::string written = platform::EncodeAtomLine(c.atom, c.name);
            ASSERT_EQ(written.back(), '\n');
            EXPECT_EQ(DecodeAtomLine(std::string_view(written).substr(0, written.size() - 1))->name, c.name);
        } else {
            EXPECT_NE(decoded.Reason(), nullptr);
        }
    }
}

TEST(AtomFile, ATableKeepsTheFirstClaimOfEachNameAndNumber) {
    const auto entries = DecodeAtomTable("c000 Alpha\n"
                                         "c001 ALPHA\n" // the name again, in other letters
                                         "c000 Beta\n"  // the number again
                                         "c005\n"       // damaged, but its number is used up
                                         "zzzz Gamma\n"
                                         "c002 Torn line"); // a writer died here
    EXPECT_EQ(entries.byName.size(), 2u);
    EXPECT_EQ(entries.byName.at("alpha"), 0xC000);
    EXPECT_EQ(entries.byAtom.at(0xC000), "Alpha");
    EXPECT_EQ(entries.byAtom.at(0xC002), "Torn line");
    EXPECT_EQ(entries.highest, 0xC005);
    EXPECT_TRUE(entries.torn);

    const auto empty = DecodeAtomTable("");
    EXPECT_EQ(empty.highest, 0);
    EXPECT_FALSE(empty.torn);
    EXPECT_FALSE(DecodeAtomTable("c000 Whole\n").torn);
}

} // namespace

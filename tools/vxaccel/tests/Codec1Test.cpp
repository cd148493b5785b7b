// The server's codec 1 against the tests' own reading of the format with zlib: what it writes decodes
// exactly, and what it reads is refused unless it is a whole, consistent container.
#include "tools/vxaccel/Codec1.h"
#include "tools/vxaccel/Script.h"
#include "tools/vxaccel/tests/Codec1TestSupport.h"

#include <gtest/gtest.h>

namespace vxaccel {
namespace {

using test::MakeContainer;
using test::ReadContainer;

// Each line holds the length so far modulo 977, so lines differ while the text still compresses
// well: the first says Item 0, the next Item 39, since the first line is 39 bytes long. The last
// line is cut to give exactly the size asked for, and size 0 gives an empty string.
std::string Text(std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += "<p class=\"item\">Item " + std::to_string(text.size() % 977) + " of the page</p>\n";
    }
    return text.substr(0, size);
}

TEST(Codec1, WhatItWritesDecodesExactly) {
    for (const std::string& plain : {std::string(), std::string("a"), Text(100000), FillPattern(70000)}) {
        const std::string container = codec1::Encode(plain);
        EXPECT_EQ(ReadContainer(container), plain) << plain.size() << " bytes";
        EXPECT_TRUE(codec1::IsContainer(container));
        // The limit passed is the plain size itself, so a text exactly at the limit must be
        // accepted, down to a limit of 0 for the empty text.
        EXPECT_EQ(codec1::Decode(container, plain.size()), plain);
    }
}

TEST(Codec1, ReadsContainersMadeElsewhereWithBytesInFront) {
    const std::string plain = Text(5000);
    // MakeContainer also stores the level in the header, so none of these values may make the
    // decoder refuse.
    for (int level : {1, 6, 9}) {
        EXPECT_EQ(codec1::Decode(MakeContainer(plain, level), plain.size()), plain);
    }
    // A reader skips up to 19 bytes in front of the magic.
    const std::string shifted = std::string(19, 'x') + MakeContainer(plain);
    EXPECT_TRUE(codec1::IsContainer(shifted));
    EXPECT_EQ(codec1::Decode(shifted, plain.size()), plain);
    EXPECT_FALSE(codec1::IsContainer(std::string(20, 'x') + MakeContainer(plain)));
}

struct Damage {
    std::string name;
    std::size_t offset; // into a container of a 5000-byte text
    // It replaces as many bytes as it holds, so the container keeps its length.
    std::string bytes;  // written there
    std::string message;
};

void PrintTo(const Damage& c, std::ostream* out) {
    *out << c.name;
}

class Codec1Damage : public testing::TestWithParam<Damage> {};

TEST_P(Codec1Damage, IsRefusedWithTheReason) {
    std::string container = MakeContainer(Text(5000));
    container.replace(GetParam().offset, GetParam().bytes.size(), GetParam().bytes);
    try {
        // The limit of 1048576 is far above the 5000 bytes of the text, so only a damaged size
        // field can exceed it.
        codec1::Decode(container, 1 << 20);
        FAIL() << "decoded";
    } catch (const codec1::CodecError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// Values are little-endian, and the explicit lengths keep the NUL bytes in the strings. At offset
// 12, 10 00 makes the decoded size 16 instead of 5000, and 00 00 20 makes it 2097152, twice the
// limit. At offset 4, ff ff 00 claims 65535 bytes, more than there are, while 21 00 00 00 claims
// 33, the header and one payload byte.
INSTANTIATE_TEST_SUITE_P(
    Table, Codec1Damage,
    testing::Values(Damage{"Version", 8, std::string("\x02\x00", 2), "version 1"},
                    Damage{"HeaderSize", 10, std::string("\x30\x00", 2), "version 1"},
                    Damage{"Codec", 28, std::string("\x02", 1), "codec 1"},
                    Damage{"DecodedSizeTooSmall", 12, std::string("\x10\x00", 2), "decode"},
                    Damage{"DecodedSizeAboveTheLimit", 12, std::string("\x00\x00\x20", 3), "above the limit"},
                    Damage{"PayloadBytes", 40, "garbage", "does not decode"},
                    Damage{"BodySizeLonger", 4, std::string("\xff\xff\x00", 3), "ends after"},
                    Damage{"BodySizeShorter", 4, std::string("\x21\x00\x00\x00", 4), "longer than"}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST(Codec1, ACutContainerIsRefused) {
    const std::string container = MakeContainer(Text(5000));
    // The cuts leave nothing, part of the header, one byte less than the header, and all but the
    // last byte of the zlib stream. The last one has an intact header, so IsContainer must compare
    // the sizes too.
    for (std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{31}, container.size() - 1}) {
        EXPECT_FALSE(codec1::IsContainer(container.substr(0, size)));
        EXPECT_THROW(codec1::Decode(container.substr(0, size), 1 << 20), codec1::CodecError) << size;
    }
}

TEST(Codec1, FindsTheMagicWhereTheClientsReaderLooks) {
    // The four magic bytes are enough here, whereas IsContainer wants a whole container.
    EXPECT_EQ(codec1::FindMagic("VLX2"), 0u);
    EXPECT_EQ(codec1::FindMagic(std::string(19, ' ') + "VLX2 and more"), 19u);
    EXPECT_FALSE(codec1::FindMagic(std::string(20, ' ') + "VLX2"));
    EXPECT_FALSE(codec1::FindMagic("VLX"));
}

} // namespace
} // namespace vxaccel

#include "moniker/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Decoded(const char* text, size_t cbBuffer = 64) {
    CBase64 codec;
    std::vector<BYTE> buffer(cbBuffer, 0xAA);
    const size_t cb = codec.Decode(text, buffer.data(), buffer.size());
    for (size_t i = cb; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0) << "byte " << i << " after the decoded ones is not zeroed";
    return std::string(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(cb));
}

} // namespace

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"alice:s3cr\xff", "YWxpY2U6czNjcv8="},
    };
    CBase64 codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const std::string plain = c.plain;
        EXPECT_STREQ(codec.Encode(reinterpret_cast<const BYTE*>(plain.data()), plain.size()), c.encoded);
        EXPECT_EQ(Decoded(c.encoded), plain);
    }
}

TEST(Base64, RefusesAnythingButAWellFormedEncoding) {
    const char* refused[] = {
        "Zm9v\r\nYg==", // a line break
        "Zm=9v",        // "=" inside
        "Z=m9",         // "=" inside a group
        "Zm9vY",        // not a multiple of 4
        "Zg===",        // three "="
        "Zm9v!g==",     // outside the alphabet
        "Zh==",         // padding bits that are not zero
        "Zm9\xe2",      // high byte, whose low 7 bits would be a letter
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Decoded(text), "");
    }
}

TEST(Base64, NeverWritesBeyondTheBuffer) {
    // "foob" needs 4 bytes: a 3-byte buffer is refused and left zeroed.
    EXPECT_EQ(Decoded("Zm9vYg==", 3), "");
    EXPECT_EQ(Decoded("Zm9vYg==", 4), "foob");
    CBase64 codec;
    BYTE b = 0;
    EXPECT_EQ(codec.Decode(nullptr, &b, 1), 0u);
    EXPECT_EQ(codec.Decode("Zg==", nullptr, 0), 0u);
}

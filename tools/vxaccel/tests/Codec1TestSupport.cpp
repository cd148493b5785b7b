/*
 * Builds and takes apart containers of a 32-byte header and one zlib stream. MakeContainer
 * compresses first, because the header states the total size, while ReadContainer checks the
 * header before it inflates the rest. Both report problems as test failures, so they are meant to
 * be called from a running test.
 */
#include "tools/vxaccel/tests/Codec1TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

namespace vxaccel::test {

namespace {

// Writes the lowest byte first over bytes that must already exist: 5000 in two bytes becomes 88
// 13.
void Put(std::string& out, std::size_t offset, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[offset + i] = static_cast<char>(value >> (8 * i));
    }
}

std::uint32_t Get(std::string_view in, std::size_t offset, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Going through unsigned char keeps a byte such as 0x88 from counting as negative.
        value |= std::uint32_t{static_cast<unsigned char>(in[offset + i])} << (8 * i);
    }
    return value;
}

} // namespace

std::string MakeContainer(std::string_view plain, int level) {
    // The worst-case size, so the output fits; compress2 then replaces it with the real length.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string payload(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(payload.data()), &size,
                        reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()),
                        level),
              Z_OK);
    payload.resize(size);
    // The zero fill also supplies the width and height, which are not written below.
    std::string out(32, '\0');
    out.replace(0, 4, "VLX2");
    Put(out, 4, static_cast<std::uint32_t>(32 + payload.size()), 4);
    Put(out, 8, 1, 2);
    Put(out, 10, 32, 2);
    Put(out, 12, static_cast<std::uint32_t>(plain.size()), 4);
    Put(out, 24, static_cast<std::uint32_t>(level), 4);
    Put(out, 28, 1, 4);
    return out + payload;
}

std::string ReadContainer(std::string_view container) {
    if (container.size() < 32 || container.substr(0, 4) != "VLX2") {
        ADD_FAILURE() << "no container header";
        return {};
    }
    EXPECT_EQ(Get(container, 4, 4), container.size()) << "body size";
    EXPECT_EQ(Get(container, 8, 2), 1u) << "version";
    EXPECT_EQ(Get(container, 10, 2), 32u) << "header size";
    EXPECT_EQ(Get(container, 16, 4), 0u) << "width";
    EXPECT_EQ(Get(container, 20, 4), 0u) << "height";
    EXPECT_EQ(Get(container, 28, 4), 1u) << "codec";
    const std::uint32_t decodedSize = Get(container, 12, 4);
    std::string plain(decodedSize, '\0');
    uLongf size = decodedSize;
    uLong consumed = static_cast<uLong>(container.size() - 32);
    // Unlike uncompress, uncompress2 reports how much input it used, which shows up bytes left
    // over behind the stream.
    EXPECT_EQ(uncompress2(reinterpret_cast<Bytef*>(plain.data()), &size,
                          reinterpret_cast<const Bytef*>(container.data() + 32), &consumed),
              Z_OK);
    EXPECT_EQ(size, decodedSize);
    EXPECT_EQ(consumed, container.size() - 32) << "bytes after the payload";
    plain.resize(size);
    return plain;
}

} // namespace vxaccel::test

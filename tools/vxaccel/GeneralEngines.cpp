/*
 * Compresses a whole body in memory with the chosen engine and returns it as a container. Deflate
 * is handed to codec1, which makes its own container; the other engines give a bare payload that
 * Encode wraps. Engine failures leave as codec1::CodecError, so callers catch one type.
 */
#include "tools/vxaccel/GeneralEngines.h"

#include "tools/vxaccel/Codec1.h"
#include "tools/vxaccel/Container.h"

#include <brotli/encode.h>
#include <zstd.h>

#include <limits>
#include <memory>

namespace vxaccel::general {

namespace {

std::string Brotli(std::string_view plain, int quality) {
    // The bound is 0 when it would overflow. Afterwards size goes in as the buffer's capacity and
    // comes back as the length written, hence the resize.
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    std::string payload(size, '\0');
    if (size == 0 || !BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
                                            reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                            reinterpret_cast<std::uint8_t*>(payload.data()))) {
        throw codec1::CodecError("brotli failed on " + std::to_string(plain.size()) + " bytes");
    }
    payload.resize(size);
    return payload;
}

std::string Zstd(std::string_view plain, int level) {
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    std::string payload(ZSTD_compressBound(plain.size()), '\0');
    // The checksum lets the client tell a damaged body from a whole one.
    if (!context || ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1))) {
        throw codec1::CodecError("zstd cannot be set up");
    }
    const std::size_t size =
        ZSTD_compress2(context.get(), payload.data(), payload.size(), plain.data(), plain.size());
    // zstd reports errors inside the returned size, so it must be tested before it is used as a
    // length.
    if (ZSTD_isError(size)) {
        throw codec1::CodecError(std::string("zstd failed: ") + ZSTD_getErrorName(size));
    }
    payload.resize(size);
    return payload;
}

} // namespace

std::string Encode(std::string_view plain, EngineChoice engine) {
    if (engine.codec == kDeflate) {
        return codec1::Encode(plain, engine.level);
    }
    // Half the 32-bit range keeps the decoded size in its field and leaves room for the header and
    // for input that grows under compression.
    if (plain.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        throw codec1::CodecError("a body of " + std::to_string(plain.size()) +
                                 " bytes is too large for a container");
    }
    // Any codec number other than deflate and brotli is encoded with zstd, yet stored in the
    // header as given; width and height stay 0 for text.
    const std::string payload =
        engine.codec == kBrotli ? Brotli(plain, engine.level) : Zstd(plain, engine.level);
    return PackContainer({static_cast<std::uint32_t>(plain.size()), 0, 0,
                          static_cast<std::uint32_t>(engine.level), engine.codec},
                         payload);
}

} // namespace vxaccel::general

/*
 * Decides how a body is compressed for a client. FromField turns the request's codec list into a
 * bit mask, ChooseTextEngine picks engine and level from that mask and the link speed, and
 * LooksIncompressible tries a sample to spot bodies not worth the effort.
 */
#include "tools/vxaccel/BodyEncoding.h"

#include "tools/vxaccel/ConfigText.h"

#include <zstd.h>

#include <charconv>

namespace vxaccel {

namespace {

constexpr std::size_t kSample = 64 << 10;

} // namespace

ClientCodecs ClientCodecs::FromField(const std::string* value) {
    ClientCodecs codecs;
    if (!value) {
        codecs.m_codecs = 1u << general::kDeflate | 1u << 2;
        return codecs;
    }
    std::string_view rest = *value;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = text::Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        std::uint32_t codec = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), codec);
        // The number must fill the whole item: "3x" or an empty item is skipped and the rest of
        // the list still counts. The bound of 32 is checked before the shift, which would be
        // undefined beyond the mask's width.
        if (ec == std::errc() && end == item.data() + item.size() && codec < 32) {
            codecs.m_codecs |= 1u << codec;
        }
    }
    return codecs;
}

std::optional<general::EngineChoice> ChooseTextEngine(const ClientCodecs& codecs, std::uint32_t linkKbps) {
    if (linkKbps >= kPlainLinkKbps) {
        return std::nullopt;
    }
    if (linkKbps >= kFasterLinkKbps) {
        for (const std::uint32_t codec : {general::kZstd, general::kBrotli}) {
            if (codecs.Has(codec)) {
                return general::EngineChoice{codec, 1};
            }
        }
        // Deflate is the fallback without asking Has, even when the field did not list it.
        return general::EngineChoice{general::kDeflate, 1};
    }
    const bool fast = linkKbps >= kFastLinkKbps;
    if (codecs.Has(general::kBrotli)) {
        return general::EngineChoice{general::kBrotli, fast ? 5 : 11};
    }
    if (codecs.Has(general::kZstd)) {
        return general::EngineChoice{general::kZstd, fast ? 3 : 19};
    }
    return general::EngineChoice{general::kDeflate, fast ? 6 : 9};
}

bool LooksIncompressible(std::string_view body) {
    const std::string_view sample = body.substr(0, kSample);
    if (sample.size() < 512) {
        return false; // too little to judge; the real engine decides by the result
    }
    std::string out(ZSTD_compressBound(sample.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), sample.data(), sample.size(), 1);
    // Nine tenths in whole numbers: a full sample of 65536 bytes counts as incompressible from
    // 58983 on. A compression error answers false, as a small sample does.
    return !ZSTD_isError(size) && size * 10 > sample.size() * 9;
}

} // namespace vxaccel

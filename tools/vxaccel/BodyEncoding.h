#pragma once

#include "tools/vxaccel/GeneralEngines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxaccel {

// The engines of the client's codec table, as the client's HTTP processor names them in each
// request ("X-Vx-Codecs: 1, 2, 3, 4"). A request without the field comes from a client that does not
// say (an older processor, the browser-side components): it has the engines every installation
// registers, deflate (1) and the picture engine (2). Numbers beyond 31 are ignored.
class ClientCodecs {
public:
    static ClientCodecs FromField(const std::string* value);
    bool Has(std::uint32_t codec) const { return codec < 32 && (m_codecs >> codec & 1) != 0; }

private:
    std::uint32_t m_codecs = 0;
};

// Tiers of the clients' link speed (kilobits per second, the configuration's link_kbps): the
// slower the link, the more of the engines' effort a byte saved is worth.
// From here the engines' fast levels: the link carries a body sooner than the highest compress it.
inline constexpr std::uint32_t kFastLinkKbps = 10'000;
// From here their fastest levels (Zstandard's level 1 first: on this server's text it compresses at
// about 200 MB/s, where a gigabit link carries 125).
inline constexpr std::uint32_t kFasterLinkKbps = 1'000'000;
// From here text goes plain: the link carries it sooner than any level compresses it.
inline constexpr std::uint32_t kPlainLinkKbps = 10'000'000;

// The engine for a text body, none when it goes plain: brotli when the client has it (the smallest
// on text: its built-in dictionary knows the words of web pages), else Zstandard, else deflate; at
// their highest levels for a slow link, at fast levels for a fast one; for a faster one Zstandard
// first, at the fastest levels.
std::optional<general::EngineChoice> ChooseTextEngine(const ClientCodecs& codecs, std::uint32_t linkKbps);

// A cheap look before the real work: a sample of the body compressed at zstd's fastest level. A
// sample that does not shrink below 0.9 of its size (media already compressed, random bytes) says
// the body would not either, and it goes plain without the slow engines' effort.
bool LooksIncompressible(std::string_view body);

} // namespace vxaccel

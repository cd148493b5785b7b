// A channel's first bytes on any input, in pieces of sizes taken from the input: the selector
// decides within its bound, loses and adds no byte, and the mode line it picks is read by the
// handler factory (echo limits, script names, inline scripts) with at most a configuration error.
#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/HandlerFactory.h"
#include "tools/vxaccel/ModeSelector.h"

#include <cstdlib>
#include <string>

using namespace vxaccel;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const Config& TestConfig() {
    static const Config config = [] {
        Config c;
        c.scripts["greet"] = ParseInlineScript("send Hello; close");
        return c;
    }();
    return config;
}

// The bytes a choice stands for: the mode line with its line end and the rest, or all of them.
void CheckChoice(const ModeSelector::Choice& choice, std::string_view fed) {
    const std::string rest(choice.rest.begin(), choice.rest.end());
    if (choice.mode == "DEFAULT" && rest == fed) {
        return;
    }
    Require(choice.mode.size() <= ModeSelector::kMaxModeLine);
    Require(fed == choice.mode + "\n" + rest || fed == choice.mode + "\r\n" + rest);
    try {
        HandlerFactory(TestConfig()).Check(choice.mode);
    } catch (const ConfigError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t step = 1 + data[0] % 97;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    ModeSelector selector(HandlerFactory(TestConfig()).Keywords(), "DEFAULT");
    for (std::size_t at = 0; at < input.size(); at += step) {
        const std::string_view piece = input.substr(at, step);
        if (const auto choice =
                selector.Feed({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()})) {
            CheckChoice(*choice, input.substr(0, at + piece.size()));
            return 0;
        }
        Require(at + piece.size() <= ModeSelector::kMaxModeLine);
    }
    CheckChoice(selector.Finish(), input);
    return 0;
}

// Script steps, login rules and whole configuration texts on any input: each is read or refused
// with a configuration error, never more. Texts with escapes read back through Quote.
#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/LoginRule.h"
#include "tools/vxaccel/Script.h"

#include <cstdlib>
#include <string>

using namespace vxaccel;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <typename Read> void ReadOrRefuse(Read read) {
    try {
        read();
    } catch (const ConfigError&) {
    }
}

// A quoted text, without its quotes, is the escaped form of what it quotes.
void RequireQuoteReadsBack(const std::string& text) {
    const std::string quoted = text::Quote(text);
    Require(text::Unescape(std::string_view(quoted).substr(1, quoted.size() - 2)) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ReadOrRefuse([&] {
        for (const ScriptStep& step : ParseInlineScript(input)) {
            RequireQuoteReadsBack(step.text);
            Require(step.op != ScriptStep::Op::Fill || step.number <= (64u << 20));
        }
    });
    ReadOrRefuse([&] {
        for (const LoginRule& rule : ParseLoginRules(input)) {
            RequireQuoteReadsBack(rule.text);
        }
    });
    ReadOrRefuse([&] { RequireQuoteReadsBack(text::Unescape(input)); });
    ReadOrRefuse([&] { ParseConfig(input); });
    return 0;
}

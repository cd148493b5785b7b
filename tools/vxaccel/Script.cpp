/*
 * Turns script text into ScriptStep values. A step's first word is looked up in kSteps, whose
 * argument kind and maximum say how the rest of the line is read, so a new step with a known kind
 * of argument needs only a row there and its execution. Inline scripts are split at semicolons and
 * go through the same step parser.
 */
#include "tools/vxaccel/Script.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/Wire.h"

namespace vxaccel {

namespace {

// How the text after a step's name is read. The optional kinds accept nothing there and then give
// an empty text or zero.
enum class Argument { None, Text, OptionalText, Number, OptionalNumber, CodeAndText };

struct StepSyntax {
    std::string_view name;
    ScriptStep::Op op;
    Argument argument;
    std::uint64_t max = 0; // for numbers
};

constexpr std::uint64_t kMaxFill = 64u << 20;
constexpr std::uint64_t kMaxSleepMs = 600000;
constexpr std::uint64_t kMaxTrickleMs = 10000;

// The limit of "drop" is one below a full body, so the packet it begins always stays incomplete.
// The limit of "malformed" lets ScriptHandler narrow the number to 32 bits without loss.
constexpr StepSyntax kSteps[] = {
    {"send", ScriptStep::Op::Send, Argument::Text},
    {"fill", ScriptStep::Op::Fill, Argument::Number, kMaxFill},
    {"expect", ScriptStep::Op::Expect, Argument::Number, UINT32_MAX},
    {"wait_close", ScriptStep::Op::WaitClose, Argument::None},
    {"sleep", ScriptStep::Op::Sleep, Argument::Number, kMaxSleepMs},
    {"close", ScriptStep::Op::Close, Argument::OptionalText},
    {"late", ScriptStep::Op::Late, Argument::Text},
    {"message", ScriptStep::Op::Message, Argument::CodeAndText},
    {"drop", ScriptStep::Op::Drop, Argument::Number, wire::kMaxBody - 1},
    {"stop_reading", ScriptStep::Op::StopReading, Argument::None},
    {"trickle", ScriptStep::Op::Trickle, Argument::OptionalNumber, kMaxTrickleMs},
    {"malformed", ScriptStep::Op::Malformed, Argument::Number, UINT32_MAX},
};

} // namespace

ScriptStep ParseScriptStep(std::string_view line) {
    const auto [name, rest] = text::SplitWord(line);
    const StepSyntax* syntax = nullptr;
    for (const auto& candidate : kSteps) {
        if (candidate.name == name) {
            syntax = &candidate;
        }
    }
    if (!syntax) {
        throw ConfigError("unknown script step " + text::Quote(name));
    }
    ScriptStep step;
    step.op = syntax->op;
    // Puts the step's name before the message, as in "fill needs a number".
    const auto needs = [name = syntax->name](bool ok, const char* what) {
        if (!ok) {
            throw ConfigError(std::string(name) + " " + what);
        }
    };
    switch (syntax->argument) {
    case Argument::None:
        needs(rest.empty(), "takes no argument");
        break;
    case Argument::Text:
        needs(!rest.empty(), "needs a text");
        step.text = text::Unescape(rest);
        break;
    case Argument::OptionalText:
        step.text = text::Unescape(rest);
        break;
    case Argument::Number:
        needs(!rest.empty(), "needs a number");
        step.number = text::ParseUnsigned(rest, syntax->max);
        break;
    case Argument::OptionalNumber:
        step.number = rest.empty() ? 0 : text::ParseUnsigned(rest, syntax->max);
        break;
    // The first word must be there and is the code; what follows is the text, which may be empty.
    case Argument::CodeAndText: {
        const auto [code, message] = text::SplitWord(rest);
        needs(!code.empty(), "needs a code");
        step.code = text::ParseCode(code);
        step.text = text::Unescape(message);
        break;
    }
    }
    return step;
}

Script ParseInlineScript(std::string_view steps) {
    Script script;
    while (!steps.empty()) {
        // The split is made on the raw text, before ParseScriptStep unescapes it, so an escaped
        // semicolon cannot end a step.
        const std::size_t end = steps.find(';');
        const std::string_view step = text::Trim(steps.substr(0, end));
        // Blank pieces are skipped, so a trailing semicolon is allowed: "wait_close; ;close;"
        // gives two steps.
        if (!step.empty()) {
            script.push_back(ParseScriptStep(step));
        }
        steps = end == std::string_view::npos ? std::string_view() : steps.substr(end + 1);
    }
    return script;
}

// The offset lets a long fill be made in pieces that join without a seam: three bytes from 250 on
// are 250, 0 and 1. The whole result is held in memory, so the caller chooses the size of a piece.
std::string FillPattern(std::uint64_t count, std::uint64_t from) {
    std::string bytes(count, '\0');
    for (std::uint64_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((from + i) % 251);
    }
    return bytes;
}

} // namespace vxaccel

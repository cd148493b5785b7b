/*
 * Turns a configured text into a list of login rules: ParseLoginRules cuts it at each semicolon
 * and ParseLoginRule reads one piece by its first word. A piece that fits no form throws, so no
 * partial list is returned.
 */
#include "tools/vxaccel/LoginRule.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"

namespace vxaccel {

namespace {

LoginRule ParseLoginRule(std::string_view value) {
    const auto [word, rest] = text::SplitWord(value);
    LoginRule rule;
    if (word == "check" && rest.empty()) {
        rule.kind = LoginRule::Kind::Check;
    } else if (word == "silent" && rest.empty()) {
        rule.kind = LoginRule::Kind::Silent;
    } else if (word == "close" && rest.empty()) {
        rule.kind = LoginRule::Kind::Close;
    } else if (word == "message") {
        // The remainder is split once more, so the message keeps its inner spaces. Since pieces
        // are cut before unescaping, a literal semicolon would end the message.
        const auto [code, message] = text::SplitWord(rest);
        rule.kind = LoginRule::Kind::Message;
        rule.code = text::ParseCode(code);
        rule.text = text::Unescape(message);
    } else if (!word.empty() && rest.empty() &&
               word.find_first_not_of("0123456789") == std::string_view::npos) {
        rule.kind = LoginRule::Kind::Status;
        rule.status = static_cast<std::uint32_t>(text::ParseUnsigned(word, UINT32_MAX));
    } else {
        throw ConfigError("login must be check, silent, close, a status number or message CODE TEXT, not " +
                          text::Quote(text::Trim(value)));
    }
    return rule;
}

} // namespace

LoginRules ParseLoginRules(std::string_view value) {
    LoginRules rules;
    for (;;) {
        const std::size_t end = value.find(';');
        // Without a semicolon, end is npos and substr takes all that is left, so even an empty
        // value is parsed as one piece.
        rules.push_back(ParseLoginRule(value.substr(0, end)));
        if (end == std::string_view::npos) {
            return rules;
        }
        value.remove_prefix(end + 1);
    }
}

} // namespace vxaccel

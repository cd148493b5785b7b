/*
 * Reads the settings text into a Config, line by line. A section header sets the current section
 * and name, and the lines after it go to that section's parser until the next header. Global keys
 * must come before the first header, because no header leads back to them. Errors start without a
 * position: Parse adds the line number and LoadConfig the path. One check, that each account has a
 * password, has to wait until all lines are read.
 */
#include "tools/vxaccel/Config.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"

#include <fstream>
#include <set>
#include <sstream>

namespace vxaccel {

namespace {

// Each name takes at most about a kilobyte.
constexpr std::size_t kMaxLoginNames = 1'000'000;
// Caps both send_queue_limit and channel_queue_limit.
constexpr std::size_t kMaxSendQueueLimit = 1u << 30;
// Bodies are held in memory and sizes travel as 32-bit numbers in the compressed container.
constexpr std::size_t kMaxBodyLimit = 1u << 30;
constexpr std::size_t kMaxThreads = 64;

std::size_t ParseThreads(std::string_view key, std::string_view value) {
    const std::size_t threads = text::ParseUnsigned(value, kMaxThreads);
    // ParseUnsigned is given only an upper limit, so zero has to be refused separately.
    if (threads == 0) {
        throw ConfigError(std::string(key) + " must be at least 1");
    }
    return threads;
}

// Reads the file line by line; `section` and `name` say where the current line belongs.
class ConfigParser {
public:
    // Good for one call per parser: the finished settings are moved out, and the section state is
    // not reset.
    Config Parse(std::string_view text) {
        std::size_t number = 0;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text::Trim(text.substr(0, end));
            // The last line may lack a newline. Without this case `end + 1` would wrap to 0 and
            // the loop would read the same text forever.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            // Blank lines and comments count too, so the number matches what an editor shows.
            ++number;
            try {
                ParseLine(line);
            } catch (const ConfigError& e) {
                throw ConfigError("line " + std::to_string(number) + ": " + e.what());
            }
        }
        for (const auto& [user, account] : m_config.accounts) {
            // Asks whether the key was given, not whether the password is empty, so "password ="
            // with nothing after it is accepted. The error names the account instead of a line.
            if (!m_withPassword.contains(user)) {
                throw ConfigError("account " + text::Quote(user) + " has no password");
            }
        }
        return std::move(m_config);
    }

private:
    enum class Section { Global, Account, Script, Fault };

    void ParseLine(std::string_view line) {
        // Comments and headers are recognized before the section is considered, so a script step
        // or fault line cannot begin with # or [.
        if (line.empty() || line.starts_with('#')) {
            return;
        }
        if (line.starts_with('[')) {
            ParseSectionHeader(line);
        } else if (m_section == Section::Script) {
            // The header already created the entry, so a script without steps still exists, as an
            // empty one.
            m_config.scripts[m_name].push_back(ParseScriptStep(line));
        } else if (m_section == Section::Fault) {
            // The last fault is the one whose header was read most recently, so its lines add to
            // it.
            ParseHttpFaultLine(line, m_config.faults.back());
        } else {
            // Only the first = separates, so "password = a=b" gives the value "a=b".
            const std::size_t equals = line.find('=');
            if (equals == std::string_view::npos) {
                throw ConfigError("expected key = value");
            }
            const std::string_view key = text::Trim(line.substr(0, equals));
            const std::string_view value = text::Trim(line.substr(equals + 1));
            if (m_section == Section::Account) {
                ParseAccountKey(key, value);
            } else {
                ParseGlobalKey(key, value);
            }
        }
    }

    void ParseSectionHeader(std::string_view line) {
        if (!line.ends_with(']')) {
            throw ConfigError("section header without ]");
        }
        // Cuts off both brackets. A lone "[" failed the test above, so the line has at least two
        // characters and the length cannot wrap.
        const auto [kind, name] = text::SplitWord(line.substr(1, line.size() - 2));
        if (name.empty() || (kind != "account" && kind != "script" && kind != "fault")) {
            throw ConfigError("expected [account NAME], [script NAME] or [fault PATH]");
        }
        m_name = name;
        if (kind == "fault") {
            if (!name.starts_with('/')) {
                throw ConfigError("a fault's path must start with /");
            }
            m_section = Section::Fault;
            // Unlike accounts and scripts, the same path may appear more than once. Each header
            // adds its own entry, and the file's order is kept because it decides which fault
            // applies.
            m_config.faults.push_back(HttpFault{m_name, {}, {}, {}});
        } else if (kind == "account") {
            m_section = Section::Account;
            // emplace leaves an existing entry alone and reports false, which is how a repeated
            // name is noticed.
            if (!m_config.accounts.emplace(m_name, Account{}).second) {
                throw ConfigError("account " + text::Quote(m_name) + " given twice");
            }
        } else {
            m_section = Section::Script;
            if (!m_config.scripts.emplace(m_name, Script{}).second) {
                throw ConfigError("script " + text::Quote(m_name) + " given twice");
            }
        }
    }

    // A key repeated within the section overwrites the earlier value; only repeated section names
    // are errors.
    void ParseAccountKey(std::string_view key, std::string_view value) {
        Account& account = m_config.accounts[m_name];
        if (key == "password") {
            account.password = value;
            m_withPassword.insert(m_name);
        } else if (key == "login") {
            account.login = ParseLoginRules(value);
        } else {
            throw ConfigError("unknown account key " + text::Quote(key));
        }
    }

    // Each number is parsed with the largest value its setting may take. The narrowing casts
    // depend on that limit fitting the field's type, so change the two together.
    void ParseGlobalKey(std::string_view key, std::string_view value) {
        if (key == "listen") {
            m_config.listen = value;
        } else if (key == "port") {
            m_config.port = static_cast<std::uint16_t>(text::ParseUnsigned(value, UINT16_MAX));
        } else if (key == "pop3_port") {
            m_config.pop3Port = static_cast<std::uint16_t>(text::ParseUnsigned(value, UINT16_MAX));
        } else if (key == "smtp_port") {
            m_config.smtpPort = static_cast<std::uint16_t>(text::ParseUnsigned(value, UINT16_MAX));
        } else if (key == "authenticate") {
            m_config.authenticate = text::ParseBool(value);
        } else if (key == "scramble_key") {
            // The value arrives trimmed, so a key cannot begin or end with blanks; those would be
            // missing from the count.
            if (value.size() != kScrambleKeyLength) {
                throw ConfigError("scramble_key must have " + std::to_string(kScrambleKeyLength) +
                                  " characters");
            }
            m_config.scrambleKey = value;
        } else if (key == "login") {
            m_config.login = ParseLoginRules(value);
        } else if (key == "default_mode") {
            m_config.defaultMode = value;
        } else if (key == "pop3_default_mode") {
            m_config.pop3DefaultMode = value;
        } else if (key == "smtp_default_mode") {
            m_config.smtpDefaultMode = value;
        } else if (key == "allow_origins") {
            m_config.allowOrigins = ParseAllowList(key, value);
        } else if (key == "allow_mail_hosts") {
            m_config.allowMailHosts = ParseAllowList(key, value);
        } else if (key == "mail_drop_after") {
            m_config.mailDropAfter = text::ParseUnsigned(value, UINT64_MAX);
        } else if (key == "origin_connect_timeout_ms") {
            m_config.originConnectTimeoutMs =
                static_cast<std::uint32_t>(text::ParseUnsigned(value, UINT32_MAX));
        } else if (key == "max_request_body") {
            m_config.maxRequestBody = text::ParseUnsigned(value, kMaxBodyLimit);
        } else if (key == "compress_limit") {
            m_config.compressLimit = text::ParseUnsigned(value, kMaxBodyLimit);
        } else if (key == "link_kbps") {
            m_config.linkKbps = static_cast<std::uint32_t>(text::ParseUnsigned(value, UINT32_MAX));
        } else if (key == "channel_queue_limit") {
            m_config.channelQueueLimit = text::ParseUnsigned(value, kMaxSendQueueLimit);
        } else if (key == "workers") {
            m_config.workers = ParseThreads(key, value);
        } else if (key == "handler_threads") {
            m_config.handlerThreads = ParseThreads(key, value);
        } else if (key == "trickle") {
            ParseTrickle(value);
        } else if (key == "login_timeout_ms") {
            m_config.loginTimeoutMs = static_cast<std::uint32_t>(text::ParseUnsigned(value, UINT32_MAX));
        } else if (key == "idle_timeout_ms") {
            m_config.idleTimeoutMs = static_cast<std::uint32_t>(text::ParseUnsigned(value, UINT32_MAX));
        } else if (key == "send_queue_limit") {
            m_config.sendQueueLimit = text::ParseUnsigned(value, kMaxSendQueueLimit);
        } else if (key == "max_channels") {
            m_config.maxChannels = text::ParseUnsigned(value, UINT32_MAX);
        } else if (key == "max_login_names") {
            m_config.maxLoginNames = text::ParseUnsigned(value, kMaxLoginNames);
        } else if (key == "log") {
            m_config.log = text::ParseBool(value);
        } else {
            throw ConfigError("unknown key " + text::Quote(key));
        }
    }

    static OriginAllowList ParseAllowList(std::string_view key, std::string_view value) {
        try {
            return OriginAllowList::Parse(value);
        } catch (const ConfigError& e) {
            throw ConfigError(std::string(key) + ": " + e.what());
        }
    }

    void ParseTrickle(std::string_view value) {
        // Digits are tested before booleans, so "0" and "1" are numbers here. "trickle = 0"
        // therefore turns trickling on with the value 0, the same as a true value; only a false
        // one turns it off. An empty value goes to ParseBool.
        if (value.find_first_not_of("0123456789") == std::string_view::npos && !value.empty()) {
            m_config.trickleMs = static_cast<std::uint32_t>(text::ParseUnsigned(value, 10000));
        } else if (text::ParseBool(value)) {
            m_config.trickleMs = 0;
        } else {
            m_config.trickleMs.reset();
        }
    }

    Config m_config;
    // Starts as Global, and no header sets it back.
    Section m_section = Section::Global;
    // The name from the latest header, used to find the account or script that a line belongs to;
    // empty before the first header.
    std::string m_name;
    std::set<std::string> m_withPassword;
};

} // namespace

std::uint16_t Config::Port(Protocol protocol) const {
    switch (protocol) {
    case Protocol::Pop3:
        return pop3Port;
    case Protocol::Smtp:
        return smtpPort;
    case Protocol::Http:
        // Leaves the switch for the return below, which also gives every path through the function
        // a value.
        break;
    }
    return port;
}

// The reference points into this Config and is valid only as long as it lives and the setting is
// not reassigned.
const std::string& Config::DefaultMode(Protocol protocol) const {
    switch (protocol) {
    case Protocol::Pop3:
        return pop3DefaultMode;
    case Protocol::Smtp:
        return smtpDefaultMode;
    case Protocol::Http:
        break;
    }
    return defaultMode;
}

Config ParseConfig(std::string_view text) {
    return ConfigParser().Parse(text);
}

Config LoadConfig(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ConfigError("cannot read " + path);
    }
    std::ostringstream text;
    // An empty file puts the string stream in a failed state, but its text is still empty, so the
    // result is a Config with the defaults.
    text << file.rdbuf();
    try {
        return ParseConfig(text.str());
    } catch (const ConfigError& e) {
        throw ConfigError(path + ": " + e.what());
    }
}

} // namespace vxaccel

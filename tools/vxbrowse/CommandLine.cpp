/*
 * Turns the argument vector into the options that bindings start from, and splits the lines of the
 * command mode into words. Options come first; the first argument without two leading dashes
 * starts the command, which takes all that follows. A failed parse returns nothing and leaves one
 * line in *problem, which main prints before the usage.
 */
#include "tools/vxbrowse/CommandLine.h"

#include <platform/code_pages.h>

#include <charconv>
#include <sstream>

namespace vxbrowse {

const char* const kUsage =
    "usage: vxbrowse [options] get URL\n"
    "       vxbrowse [options] post URL DATA\n"
    "       vxbrowse [options] commands     (then \"get URL [FILE]\", \"post URL DATA [FILE]\", \"quit\" on "
    "stdin)\n"
    "options: --log FILE  --out FILE  --user-agent TEXT  --post-type TYPE  --header 'NAME: VALUE'\n"
    "         --flags HEX  --quality N  --protocol-class {CLSID}  --read-size N  --cancel-after BYTES\n"
    "         --no-bind-context  --patience MS\n";

namespace {

// Succeeds only when the whole text is a number that fits T. from_chars stops at the first
// character it cannot use, so 12x fails the end check; empty text, a leading blank or plus sign
// and an overflow fail through error.
template <class T> bool Number(const std::string& text, T* value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<Options> ParseCommandLine(int argc, char** argv, std::string* problem) {
    Options options;
    BindRequest& request = options.request;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.starts_with("--")) {
            // Nothing after the command is read as an option: get URL --log x gives four words and
            // fails the word count below.
            options.command.assign(argv + i, argv + argc);
            break;
        }
        if (arg == "--no-bind-context") {
            request.bindContext = false;
            continue;
        }
        // Every option from here on takes a value, so even an unknown one in last place is
        // reported as needing one.
        if (i + 1 >= argc) {
            *problem = arg + " needs a value";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        bool good = true;
        if (arg == "--log") {
            options.logFile = value;
        } else if (arg == "--out") {
            options.bodyFile = value;
        } else if (arg == "--user-agent") {
            options.userAgent = value;
        } else if (arg == "--post-type") {
            request.bodyType = value;
        } else if (arg == "--header") {
            request.extraHeaders.push_back(value);
        } else if (arg == "--flags") {
            // from_chars knows no 0x prefix, so it is cut off: 0x10 and 10 both give 16.
            good = Number(value.starts_with("0x") ? value.substr(2) : value, &request.bindFlags, 16);
        } else if (arg == "--quality") {
            // Parsed only as a check; the request keeps the text as typed, so 030 stays 030.
            unsigned quality = 0;
            good = Number(value, &quality);
            request.qualityFactor = value;
        } else if (arg == "--protocol-class") {
            CLSID clsid;
            const std::u16string wide = platform::WideText(value);
            good = SUCCEEDED(CLSIDFromString(wide.c_str(), &clsid));
            request.protocolClass = clsid;
        } else if (arg == "--read-size") {
            good = Number(value, &request.readSize) && request.readSize >= 48;
        } else if (arg == "--cancel-after") {
            unsigned long long bytes = 0;
            good = Number(value, &bytes);
            request.cancelAfter = bytes;
        } else if (arg == "--patience") {
            long long ms = 0;
            good = Number(value, &ms) && ms > 0;
            options.patience = std::chrono::milliseconds(ms);
        } else {
            *problem = "unknown option " + arg;
            return std::nullopt;
        }
        if (!good) {
            *problem = "bad value for " + arg + ": " + value;
            return std::nullopt;
        }
    }
    const auto& words = options.command;
    // The FILE word of the command mode is refused here, since a single get or post writes its
    // body to the --out file.
    const bool valid = (words.size() == 2 && words[0] == "get") ||
                       (words.size() == 3 && words[0] == "post") ||
                       (words.size() == 1 && words[0] == "commands");
    if (!valid) {
        *problem = "expected get URL, post URL DATA or commands";
        return std::nullopt;
    }
    return options;
}

// Any run of whitespace separates words; a blank line gives an empty vector, which the command
// loop skips.
std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

} // namespace vxbrowse

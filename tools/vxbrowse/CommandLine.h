#pragma once

// vxbrowse's options and commands.

#include "tools/vxbrowse/BindRequest.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vxbrowse {

struct Options {
    BindRequest request;  // the options every binding shares
    std::string logFile;  // JSON lines; empty: none
    std::string bodyFile; // the body of a single get or post
    std::optional<std::string> userAgent;
    std::chrono::milliseconds patience{60000};
    std::vector<std::string> command; // "get URL", "post URL DATA" or "commands"
};

// The options, or nothing with the problem in *problem.
std::optional<Options> ParseCommandLine(int argc, char** argv, std::string* problem);

// One command line of the command mode ("get URL [FILE]", "post URL DATA
// [FILE]", "quit") split at blanks; the data of a post may not hold any.
std::vector<std::string> SplitWords(const std::string& line);

extern const char* const kUsage;

} // namespace vxbrowse

// vxbrowse: the browser host stand-in. It binds URLs as the browser does,
// through the process's internet session (namespace handlers registered in
// it, else the system HTTP and FTP protocols) or through a named protocol
// class, drives each binding from its own binding thread, and writes what
// tests and people need: the body, a JSON-lines log of every protocol call
// (--log) and one line of outcome per binding on standard output:
//   result 0x00000000 error 0 status 200 bytes 1234 type text/html protocol {...}
// Exit status: 0 every binding succeeded; 1 one failed; 2 bad usage.

#include "tools/vxbrowse/Binding.h"
#include "tools/vxbrowse/CommandLine.h"

#include <platform/urlmon.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

using vxbrowse::BindRequest;
using vxbrowse::Options;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Runs one get or post (words as the command gives them); whether it succeeded.
bool RunOne(const Options& options, vxbrowse::CallLog& log, const std::vector<std::string>& words,
            const std::string& bodyFile) {
    BindRequest request = options.request;
    request.url = words[1];
    if (words[0] == "post") {
        request.verb = BINDVERB_POST;
        request.body = words[2];
    }
    File body;
    if (!bodyFile.empty() && !(body = File(std::fopen(bodyFile.c_str(), "wb")))) {
        std::cerr << "vxbrowse: cannot write " << bodyFile << "\n";
        return false;
    }
    const vxbrowse::BindingOutcome outcome = vxbrowse::Bind(request, log, body.get(), options.patience);
    char result[16];
    std::snprintf(result, sizeof result, "0x%08X", static_cast<unsigned>(outcome.result));
    std::cout << "result " << result << " error " << outcome.error << " status " << outcome.status
              << " bytes " << outcome.bytes << " type " << (outcome.type.empty() ? "-" : outcome.type)
              << " protocol " << (outcome.protocol.empty() ? "-" : outcome.protocol) << std::endl;
    return SUCCEEDED(outcome.result);
}

bool RunCommands(const Options& options, vxbrowse::CallLog& log) {
    bool all = true;
    for (std::string line; std::getline(std::cin, line);) {
        const std::vector<std::string> words = vxbrowse::SplitWords(line);
        if (words.empty())
            continue;
        if (words[0] == "quit")
            break;
        const bool get = words[0] == "get" && (words.size() == 2 || words.size() == 3);
        const bool post = words[0] == "post" && (words.size() == 3 || words.size() == 4);
        if (!get && !post) {
            std::cout << "error expected get URL [FILE], post URL DATA [FILE] or quit" << std::endl;
            all = false;
            continue;
        }
        const size_t fileAt = get ? 2 : 3;
        all &= RunOne(options, log, words, words.size() > fileAt ? words[fileAt] : std::string());
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    std::string problem;
    const std::optional<Options> options = vxbrowse::ParseCommandLine(argc, argv, &problem);
    if (!options) {
        std::cerr << "vxbrowse: " << problem << "\n" << vxbrowse::kUsage;
        return 2;
    }
    if (options->userAgent)
        UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, const_cast<char*>(options->userAgent->c_str()),
                              static_cast<DWORD>(options->userAgent->size()), 0);
    File logFile;
    if (!options->logFile.empty() && !(logFile = File(std::fopen(options->logFile.c_str(), "w")))) {
        std::cerr << "vxbrowse: cannot write " << options->logFile << "\n";
        return 2;
    }
    vxbrowse::CallLog log(logFile.get());
    CoInitialize(nullptr);
    const bool succeeded = options->command[0] == "commands"
                               ? RunCommands(*options, log)
                               : RunOne(*options, log, options->command, options->bodyFile);
    CoUninitialize();
    return succeeded ? 0 : 1;
}

/*
 * Turns a text file into answers to credential prompts. ScriptedPrompt has TakeScriptLine cut the
 * next answer line from the file under a lock, then ParseScriptAnswer reads it, and its kind
 * decides the result. The line leaves the file before it is parsed, so a malformed one is used up
 * as well. Read and write errors travel as thrown errno values, which TakeScriptLine catches and
 * turns into the last error.
 */
#include "ui/prompt_script.h"

#include "core/private_files.h"
#include "files/file_path.h"
#include "ui/prompt_text.h"
#include "windows/unique_fd.h"

#include <platform/kernel.h>
#include <platform/trace.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr char kSource[] = "prompt script";

// The tokens are views into line, so the text behind line must outlive them. Runs of blanks and
// tabs count as one separator and yield no empty tokens.
std::vector<std::string_view> SplitTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// A line of blanks has no tokens, and a '#' starts a comment even when it is indented.
bool IsAnswerLine(std::string_view line) {
    const std::vector<std::string_view> tokens = SplitTokens(line);
    return !tokens.empty() && tokens[0][0] != '#';
}

// The options and values after "ok": save, nosave, domain=<text>, then at
// most the user and the password in that order.
bool ParseOkTokens(const std::vector<std::string_view>& tokens, ScriptAnswer& answer, std::string& reason) {
    int position = 0;
    // Starts at 1 because token 0 is the verb.
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (token == "save" || token == "nosave") {
            answer.save = token == "save";
            continue;
        }
        // Tested on the raw token, before unescaping, so a user called "domain=x" can still be
        // written as "domain%3Dx".
        const bool domain = token.substr(0, 7) == "domain=";
        std::optional<std::string> value = UnescapeToken(domain ? token.substr(7) : token);
        if (!value) {
            reason = "a value holds a '%' without two hex digits";
            return false;
        }
        if (domain) {
            answer.domain = std::move(value);
            continue;
        }
        // Only plain values advance position: in "ok bob domain=d pw x", bob is 0, pw is 1, and x
        // arrives at 2 and is refused.
        if (position == 2) {
            reason = "more than a user and a password";
            return false;
        }
        (position++ == 0 ? answer.user : answer.password) = std::move(value);
    }
    return true;
}

// Overwrites the file from offset 0 and then cuts off what remains of the longer old text. Short
// writes continue at done; errors are thrown as errno.
void WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw errno;
        done += static_cast<size_t>(n);
    }
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0)
        throw errno;
}

// Reads at the offset text.size(), so the descriptor's own position plays no part and a short read
// simply continues.
std::string ReadWhole(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw errno;
        if (n == 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Waits until the thread's prompt is cancelled: its cancel event signalled,
// or the thread terminated.
void WaitForCancel(HANDLE hCancel) {
    if (hCancel) {
        WaitForSingleObject(hCancel, INFINITE);
        return;
    }
    // Without a cancel event, the thread waits on an event that nobody signals, which leaves its
    // termination to end the wait.
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!never)
        return;
    WaitForSingleObject(never, INFINITE);
    CloseHandle(never);
}

} // namespace

std::optional<ScriptAnswer> ParseScriptAnswer(std::string_view line, std::string& reason) {
    const std::vector<std::string_view> tokens = SplitTokens(line);
    if (tokens.empty()) {
        reason = "an empty line";
        return std::nullopt;
    }
    ScriptAnswer answer;
    const std::string_view verb = tokens[0];
    if (verb == "ok") {
        answer.kind = ScriptAnswer::Kind::Ok;
        if (!ParseOkTokens(tokens, answer, reason))
            return std::nullopt;
        return answer;
    }
    if (verb == "cancel" || verb == "hang") {
        answer.kind = verb == "cancel" ? ScriptAnswer::Kind::Cancel : ScriptAnswer::Kind::Hang;
        if (tokens.size() > 1) {
            reason = "\"" + std::string(verb) + "\" takes nothing more";
            return std::nullopt;
        }
        return answer;
    }
    if (verb == "fail") {
        answer.kind = ScriptAnswer::Kind::Fail;
        // The error of a bare "fail"; a number after it replaces this one.
        answer.error = ERROR_INVALID_FUNCTION;
        if (tokens.size() > 2) {
            reason = "\"fail\" takes one error number";
            return std::nullopt;
        }
        if (tokens.size() == 2) {
            const std::string_view number = tokens[1];
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), answer.error);
            // Checking end refuses trailing characters such as "5x", and error catches numbers too
            // large for the type. Zero is refused because a failure must carry an error.
            if (error != std::errc() || end != number.data() + number.size() || answer.error == 0) {
                reason = "\"fail\" takes an error number above 0";
                return std::nullopt;
            }
        }
        return answer;
    }
    reason = "no answer begins with \"" + std::string(verb.substr(0, 20)) + "\"";
    return std::nullopt;
}

bool TakeScriptLine(const std::string& path, std::optional<std::string>& line) {
    line.reset();
    // Closing the descriptor also ends the lock.
    const UniqueFd fd(OpenPrivateFile(path, O_RDWR));
    if (!fd.Valid())
        return FailWithErrno(path);
    try {
        // A signal can interrupt the wait for the lock, so EINTR tries again.
        while (::flock(fd.Get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                throw errno;
        }
        // Read only once the lock is held; otherwise two prompts could take the same line.
        const std::string text = ReadWhole(fd.Get());
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            std::string_view candidate(text.data() + start, end - start);
            // Steps past the newline, but not past the text. For "cancel" without a line end, end
            // is 6 and end + 1 is 7, so start stays 6 and the substr below remains in range.
            start = std::min(end + 1, text.size());
            // Lines that end in CR LF lose their CR here, which would otherwise stick to the last
            // token.
            if (!candidate.empty() && candidate.back() == '\r')
                candidate.remove_suffix(1);
            if (IsAnswerLine(candidate)) {
                line = std::string(candidate);
                break;
            }
        }
        // With start above 0 and no line, only blank and comment lines were passed, and they are
        // removed too. An empty file is not written.
        if (line || start > 0)
            WriteWhole(fd.Get(), text.substr(start));
    } catch (int error) {
        // An answer that could not be removed from the file is not handed out either.
        line.reset();
        SetLastError(FileError(error, path));
        return false;
    }
    return true;
}

INT_PTR ScriptedPrompt(const std::string& path, VXPROMPT& prompt, HANDLE hCancel) {
    std::optional<std::string> line;
    if (!TakeScriptLine(path, line)) {
        // Kept across the trace call, which may change the last error.
        const DWORD error = GetLastError();
        VxTraceError(kSource, "%s: cannot take an answer (error %u)", path.c_str(), error);
        SetLastError(error);
        return -1;
    }
    if (!line) {
        VxTraceError(kSource, "%s: no answer left; the prompt is cancelled", path.c_str());
        return IDCANCEL;
    }
    std::string reason;
    const std::optional<ScriptAnswer> answer = ParseScriptAnswer(*line, reason);
    if (!answer) {
        VxTraceError(kSource, "%s: a line that is no answer: %s", path.c_str(), reason.c_str());
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    switch (answer->kind) {
    case ScriptAnswer::Kind::Ok:
        // A value not given leaves the prompt's text alone, while "-" arrives here as an empty
        // string and clears it.
        if (answer->user)
            prompt.sUser = *answer->user;
        if (answer->password)
            prompt.sPassword = *answer->password;
        if (answer->domain)
            prompt.sDomain = *answer->domain;
        if (answer->save)
            prompt.bSave = *answer->save ? TRUE : FALSE;
        return IDOK;
    case ScriptAnswer::Kind::Cancel:
        return IDCANCEL;
    case ScriptAnswer::Kind::Hang:
        WaitForCancel(hCancel);
        return IDCANCEL;
    case ScriptAnswer::Kind::Fail:
        SetLastError(answer->error);
        return -1;
    }
    return IDCANCEL;
}

} // namespace platform

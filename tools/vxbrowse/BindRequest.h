#pragma once

// What one binding asks for, as a browser would: the URL, the verb and a
// POST's body and type, the bind flags, the bind strings the protocols ask
// for, and how the host reads.

#include <platform/urlmon.h>

#include <optional>
#include <string>
#include <vector>

namespace vxbrowse {

// The private bind string through which the accelerated protocols ask for
// the browser process's quality factor.
inline constexpr ULONG kBindStringQualityFactor = 1000;

struct BindRequest {
    std::string url;
    DWORD verb = BINDVERB_GET;
    std::string body;
    std::string bodyType = "application/x-www-form-urlencoded";
    DWORD bindFlags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_FROMURLMON;
    std::vector<std::string> acceptTypes = {"image/gif", "image/jpeg", "image/pjpeg", "*/*"};
    std::vector<std::string> extraHeaders; // "Name: value" lines
    // The quality factor answered for kBindStringQualityFactor; nothing: the
    // bind string is not answered.
    std::optional<std::string> qualityFactor;
    // Whether a bind context exists (BINDSTRING_PTR_BIND_CONTEXT answers).
    bool bindContext = true;
    // Bind through this class instead of the session's table.
    std::optional<CLSID> protocolClass;
    // Bytes per Read (at least 48, as the browser reads).
    ULONG readSize = 4096;
    // Abort once this many bytes were read.
    std::optional<unsigned long long> cancelAfter;
};

} // namespace vxbrowse

#pragma once

#include "tools/vxaccel/HeaderFields.h"
#include "tools/vxaccel/OriginUrl.h"

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxaccel {

class OriginAllowList;
class OriginFetcher;

// What goes to the origin: the request as the client sent it, its hop-by-hop and private fields
// already taken off, and its plain body.
struct OriginRequest {
    std::string method;
    OriginUrl url;
    HeaderFields fields;
    std::optional<std::string> body;
};

// The origin's response as a transfer reports it.
struct OriginResponse {
    int status = 0;
    std::string reason;
    HeaderFields fields;
};

// One request to an origin on the fetcher. Redirects are not followed (the client's browser sees
// them), bodies are not decoded (a compressed body passes as it is), no proxy of the environment is
// used, and a connection is opened only to an address the allow-list admits for the URL.
class OriginTransfer {
public:
    // Called from inside the fetcher's calls into libcurl: a receiver records what it is given and
    // defers the rest of its work (and never ends the transfer there); only Finished may end it.
    class Receiver {
    public:
        virtual void OnResponseHead(OriginResponse response) = 0;
        // Whether the bytes were taken; when not, the transfer pauses until Resume and then offers
        // the same bytes again.
        virtual bool OnResponseBody(std::string_view bytes) = 0;
        // The transfer's end: nothing when the response came whole, else why it did not. Called
        // outside libcurl; the receiver may end the transfer here.
        virtual void OnFinished(const std::optional<std::string>& failure, bool timedOut) = 0;

    protected:
        ~Receiver() = default;
    };

    OriginTransfer(OriginFetcher& fetcher, OriginRequest request, const OriginAllowList& allowList,
                   std::uint32_t connectTimeoutMs, Receiver& receiver);
    ~OriginTransfer();
    OriginTransfer(const OriginTransfer&) = delete;
    OriginTransfer& operator=(const OriginTransfer&) = delete;

    void Start();
    // After OnResponseBody refused bytes.
    void Resume();

    // Bytes of heads and bodies, as far as the transfer went.
    std::uint64_t BytesFromOrigin() const { return m_bytesIn; }
    std::uint64_t BytesToOrigin() const;

    // For the fetcher.
    CURL* Handle() const { return m_easy; }
    void Finish(CURLcode result);
    // The fetcher is going away before this transfer.
    void Orphan() { m_fetcher = nullptr; }

private:
    static std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* transfer);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* transfer);
    static curl_socket_t OnOpenSocket(void* transfer, curlsocktype purpose, curl_sockaddr* address);

    void Configure(std::uint32_t connectTimeoutMs);
    void HeaderLine(std::string_view line);

    OriginFetcher* m_fetcher;
    const OriginRequest m_request;
    const OriginAllowList& m_allowList;
    Receiver& m_receiver;
    CURL* m_easy;
    curl_slist* m_fields = nullptr;
    std::array<char, CURL_ERROR_SIZE> m_error{};
    std::optional<std::string> m_refusedConnection;
    OriginResponse m_response;
    bool m_headDone = false;
    bool m_started = false;
    std::uint64_t m_bytesIn = 0;
};

} // namespace vxaccel

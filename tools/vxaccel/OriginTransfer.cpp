/*
 * Sends one HTTP request through a libcurl handle and passes the answer to a receiver piece by
 * piece. The constructor takes a handle from the fetcher, registers the transfer and sets the
 * options; Start then hands it to the fetcher. From there libcurl calls back: for a socket, for
 * head lines, which are gathered into one response, and for body bytes, which the receiver may
 * refuse until Resume. The handle holds plain pointers into this object, so it must be given back
 * or freed before the object's members go.
 */
#include "tools/vxaccel/OriginTransfer.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/OriginAllowList.h"
#include "tools/vxaccel/OriginFetcher.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace vxaccel {

namespace {

// Fields that libcurl would add of its own accord when the client sent none: taken off, so the origin
// sees the client's request.
constexpr std::string_view kUnlessSent[] = {"Accept", "Content-Type"};

// libcurl's receive buffer per transfer (its default is 16 KiB).
constexpr long kReceiveBufferSize = 128 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Address bytes are copied as they lie, since sockaddr and asio both keep them in network order;
// only the port is converted. Any other family gives nothing, which OnOpenSocket refuses.
std::optional<std::pair<asio::ip::address, std::uint16_t>> Endpoint(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        asio::ip::address_v4::bytes_type bytes;
        std::copy_n(reinterpret_cast<const unsigned char*>(&v4->sin_addr), bytes.size(), bytes.begin());
        return std::pair{asio::ip::address(asio::ip::address_v4(bytes)), ntohs(v4->sin_port)};
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        asio::ip::address_v6::bytes_type bytes;
        std::copy_n(reinterpret_cast<const unsigned char*>(&v6->sin6_addr), bytes.size(), bytes.begin());
        return std::pair{asio::ip::address(asio::ip::address_v6(bytes, v6->sin6_scope_id)),
                         ntohs(v6->sin6_port)};
    }
    return std::nullopt;
}

} // namespace

OriginTransfer::OriginTransfer(OriginFetcher& fetcher, OriginRequest request,
                               const OriginAllowList& allowList, std::uint32_t connectTimeoutMs,
                               Receiver& receiver)
    : m_fetcher(&fetcher), m_request(std::move(request)), m_allowList(allowList), m_receiver(receiver),
      m_easy(fetcher.TakeHandle()) {
    // Checked before Attach: a constructor that throws gets no destructor call, so a transfer
    // attached earlier would stay in the fetcher as a dangling pointer.
    if (!m_easy) {
        throw std::runtime_error("libcurl cannot make a transfer");
    }
    m_fetcher->Attach(*this);
    Configure(connectTimeoutMs);
}

OriginTransfer::~OriginTransfer() {
    // An orphaned transfer has no fetcher to give its handle to and frees it itself. Either way
    // the handle goes before the field list, which libcurl reads in place.
    if (m_fetcher) {
        m_fetcher->Detach(*this); // the fetcher keeps the handle for the next transfer
    } else {
        curl_easy_cleanup(m_easy);
    }
    curl_slist_free_all(m_fields);
}

// Sets one of the method options and does not clear the others, so it relies on a handle that
// carries nothing over from an earlier transfer.
void OriginTransfer::Configure(std::uint32_t connectTimeoutMs) {
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(m_easy, CURLOPT_URL, m_request.url.Text().c_str());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error.data());
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &OriginTransfer::OnHeaderLine);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    // A 100 KB body in one or two receives and call-backs, not seven.
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &OriginTransfer::OnBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_OPENSOCKETFUNCTION, &OriginTransfer::OnOpenSocket);
    curl_easy_setopt(m_easy, CURLOPT_OPENSOCKETDATA, this);

    const std::string& method = m_request.method;
    if (method == "HEAD") {
        curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !m_request.body) {
        curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    } else {
        // This also covers a GET with a body: setting a body makes libcurl send a POST unless the
        // method name is overridden.
        curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (m_request.body && method != "HEAD") {
        // The explicit size keeps a body with zero bytes in it from ending at the first one.
        // libcurl does not copy the body but reads it from m_request, which stays unchanged for
        // the transfer's life.
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(m_request.body->size()));
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_request.body->data());
    }

    // The client's fields, and libcurl's own additions taken off: the body is at hand, so there is
    // nothing to wait for with 100-continue.
    const auto add = [this](const std::string& line) {
        m_fields = curl_slist_append(m_fields, line.c_str());
    };
    for (const auto& field : m_request.fields) {
        // "Name;" is how libcurl sends a field with an empty value ("Name:" would take it off).
        add(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    add("Expect:");
    for (const std::string_view name : kUnlessSent) {
        if (!m_request.fields.Find(name)) {
            add(std::string(name) + ":");
        }
    }
    // libcurl does not copy the list, so it is freed only in the destructor.
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_fields);
}

void OriginTransfer::Start() {
    if (m_fetcher && !m_started) {
        m_started = true;
        m_fetcher->Add(*this);
    }
}

void OriginTransfer::Resume() {
    // libcurl may hand over the held bytes from inside the pause call, so OnResponseBody can run
    // before Resume returns. After Finish a late Resume does nothing.
    if (m_started) {
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
}

std::uint64_t OriginTransfer::BytesToOrigin() const {
    long head = 0;
    curl_off_t body = 0;
    curl_easy_getinfo(m_easy, CURLINFO_REQUEST_SIZE, &head);
    curl_easy_getinfo(m_easy, CURLINFO_SIZE_UPLOAD_T, &body);
    return static_cast<std::uint64_t>(std::max(head, 0L)) +
           static_cast<std::uint64_t>(std::max<curl_off_t>(body, 0));
}

// The receiver may destroy this object inside OnFinished, so m_started is cleared first, the
// failure text is a local copy and no member is touched afterwards. The text names the refused
// address if there is one, then falls back to libcurl's message, then to the general text for the
// code.
void OriginTransfer::Finish(CURLcode result) {
    m_started = false;
    if (result == CURLE_OK) {
        m_receiver.OnFinished(std::nullopt, false);
        return;
    }
    std::string failure = m_refusedConnection  ? *m_refusedConnection
                          : m_error[0] != '\0' ? std::string(m_error.data())
                                               : std::string(curl_easy_strerror(result));
    m_receiver.OnFinished(failure, result == CURLE_OPERATION_TIMEDOUT);
}

std::size_t OriginTransfer::OnHeaderLine(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto* self = static_cast<OriginTransfer*>(transfer);
    self->m_bytesIn += size * count;
    self->HeaderLine(std::string_view(data, size * count));
    return size * count;
}

void OriginTransfer::HeaderLine(std::string_view line) {
    if (m_headDone) {
        return; // trailers
    }
    if (line.starts_with("HTTP/")) {
        // A new response begins: an interim one (100 Continue) is forgotten.
        m_response = OriginResponse{};
        // "HTTP/1.1 404 Not Found" leaves "404 Not Found", which splits into status 404 and reason
        // "Not Found". Without a blank the status is 0, and no head is reported for it.
        const std::string_view status = text::Trim(line.substr(std::min(line.find(' '), line.size())));
        const std::size_t blank = status.find(' ');
        m_response.status = std::atoi(std::string(status.substr(0, blank)).c_str());
        m_response.reason = blank == std::string_view::npos ? "" : text::Trim(status.substr(blank));
        return;
    }
    const std::string_view content = text::Trim(line);
    if (content.empty()) {
        // The empty line ends a head, but a status below 200 is interim, so the real response is
        // still awaited.
        if (m_response.status >= 200) {
            m_headDone = true;
            m_receiver.OnResponseHead(std::move(m_response));
        }
        return;
    }
    // A folded line continues the field before it: "a" followed by " b" becomes "a b".
    if (IsBlank(line.front()) && !m_response.fields.empty()) {
        std::string& value = m_response.fields.back().value;
        value += value.empty() ? "" : " ";
        value += content;
        return;
    }
    const std::size_t colon = content.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        m_response.fields.Add(std::string(text::Trim(content.substr(0, colon))),
                              std::string(text::Trim(content.substr(colon + 1))));
    }
}

std::size_t OriginTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto* self = static_cast<OriginTransfer*>(transfer);
    const std::size_t bytes = size * count;
    // Refused bytes are not counted, since libcurl offers them again and they would count twice.
    if (!self->m_receiver.OnResponseBody(std::string_view(data, bytes))) {
        return CURL_WRITEFUNC_PAUSE;
    }
    self->m_bytesIn += bytes;
    return bytes;
}

curl_socket_t OriginTransfer::OnOpenSocket(void* transfer, curlsocktype purpose, curl_sockaddr* address) {
    auto* self = static_cast<OriginTransfer*>(transfer);
    const auto endpoint = Endpoint(&address->addr);
    // The check is made on the address about to be connected to, after the name lookup, so a name
    // is judged by where it leads. The reason is kept here for Finish, as libcurl learns only that
    // it got no socket.
    if (purpose != CURLSOCKTYPE_IPCXN || !endpoint ||
        !self->m_allowList.AllowsConnection(self->m_request.url, endpoint->first, endpoint->second)) {
        self->m_refusedConnection = "a connection to " + (endpoint ? endpoint->first.to_string() : "?") +
                                    " port " + std::to_string(endpoint ? endpoint->second : 0) +
                                    " is not allowed";
        return CURL_SOCKET_BAD;
    }
    // Close-on-exec keeps the socket out of programs started from this process.
    const curl_socket_t opened = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (opened != CURL_SOCKET_BAD && self->m_fetcher) {
        self->m_fetcher->Opened(opened);
    }
    return opened;
}

} // namespace vxaccel

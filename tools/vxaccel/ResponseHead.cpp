/*
 * Writes the heads of responses to the client, and whole plain-text answers for errors.
 * ResponseHead copies an origin's fields but lets the chosen BodyFraming decide how the body's
 * size is announced, while ErrorResponse builds its own body and counts it. Both take a missing
 * reason from ReasonPhrase.
 */
#include "tools/vxaccel/ResponseHead.h"

#include "tools/vxaccel/OriginTransfer.h"

namespace vxaccel {

std::string_view ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    // A status without a case above still gets a valid status line, with this word as its reason.
    default:
        return "Error";
    }
}

std::string ResponseHead(const OriginResponse& response, BodyFraming framing) {
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " +
        (response.reason.empty() ? std::string(ReasonPhrase(response.status)) : response.reason) + "\r\n";
    for (const auto& field : response.fields) {
        // The origin's length is dropped unless the framing keeps it, as the body sent may differ
        // in size; otherwise the head could carry two lengths, or a length beside chunked.
        const bool length = EqualsIgnoringCase(field.name, "Content-Length");
        if (IsHopByHop(response.fields, field.name) ||
            (length && framing.kind != BodyFraming::Kind::OriginLength)) {
            continue;
        }
        head += field.name + ": " + field.value + "\r\n";
    }
    switch (framing.kind) {
    case BodyFraming::Kind::Length:
        head += "Content-Length: " + std::to_string(framing.length) + "\r\n";
        break;
    case BodyFraming::Kind::Chunked:
        head += "Transfer-Encoding: chunked\r\n";
        break;
    case BodyFraming::Kind::None:
    case BodyFraming::Kind::OriginLength:
        break;
    }
    return head + "\r\n";
}

std::string ErrorResponse(int status, std::string_view why, std::string_view extraFields) {
    // Built before the head because Content-Length needs its size: "no request line" gives a body
    // of 25 bytes, prefix and line end included.
    const std::string body = "vxaccel: " + std::string(why) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(ReasonPhrase(status)) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\n" + std::string(extraFields) +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace vxaccel

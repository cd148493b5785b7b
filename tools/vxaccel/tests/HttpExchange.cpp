/*
 * Sends an HTTP request over one channel of a link and turns what comes back into an HttpReply.
 * Exchange ties the steps together on channel 1: SendRequest splits the request into packets,
 * ReadToClose joins the bodies of the answering packets until the channel closes, and ParseReply
 * separates status, fields and body. Broken replies and packets are recorded as test failures and
 * what was read so far is returned, so a caller still has something to compare.
 */
#include "tools/vxaccel/tests/HttpExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace vxaccel::test {

namespace {

// The chunks of a chunked body joined; `whole` tells whether the last chunk came.
std::string Unchunk(std::string_view bytes, bool& whole) {
    std::string body;
    whole = false;
    while (true) {
        const std::size_t lineEnd = bytes.find("\r\n");
        if (lineEnd == std::string_view::npos) {
            return body;
        }
        // The size is hexadecimal, so 1a means 26 bytes. Parsing stops at the first other
        // character, which skips a chunk extension.
        const std::size_t size = std::stoul(std::string(bytes.substr(0, lineEnd)), nullptr, 16);
        bytes.remove_prefix(lineEnd + 2);
        if (size == 0) {
            // Only the closing empty line may follow the last chunk; anything else leaves the body
            // marked as not whole.
            whole = bytes == "\r\n";
            return body;
        }
        if (bytes.size() < size + 2) {
            // The chunk was cut short. With size 5 and "hello\r" left, the minimum keeps the stray
            // line end out of the body.
            body.append(bytes.substr(0, std::min(size, bytes.size())));
            return body;
        }
        body.append(bytes.substr(0, size));
        bytes.remove_prefix(size + 2);
    }
}

} // namespace

HttpReply ParseReply(const std::string& bytes) {
    HttpReply reply;
    // Stored before any check, so the raw bytes are there even when parsing fails.
    reply.channel = bytes;
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.1 ") || headEnd == std::string::npos) {
        ADD_FAILURE() << "not a response: " << bytes.substr(0, 200);
        return reply;
    }
    reply.status = std::stoi(bytes.substr(9, 3));
    // The extra 2 keeps the line end of the last field, so the loop finds one for each line and
    // finishes on an empty view.
    std::string_view head = std::string_view(bytes).substr(0, headEnd + 2);
    head.remove_prefix(head.find("\r\n") + 2);
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        const std::size_t colon = line.find(": ");
        reply.fields.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        head.remove_prefix(end + 2);
    }
    const std::string_view rest = std::string_view(bytes).substr(headEnd + 4);
    // Chunked framing takes precedence over a length, as HTTP requires.
    if (reply.Field("Transfer-Encoding") == "chunked") {
        reply.body = Unchunk(rest, reply.whole);
    } else if (const auto length = reply.Field("Content-Length")) {
        const std::size_t size = std::stoul(*length);
        reply.body = rest.substr(0, size);
        // Surplus bytes make the reply not whole, just as missing ones do.
        reply.whole = rest.size() == size;
    } else {
        reply.body = rest;
        // With neither field the body runs to the close of the channel, so there is no length to
        // miss.
        reply.whole = true;
    }
    return reply;
}

void SendRequest(WireClient& client, std::uint32_t channel, std::string_view request) {
    constexpr std::size_t kMaxBody = 65480;
    // The opening packet carries the first part and is sent even for an empty request. A request
    // of 131000 bytes becomes packets of 65480, 65480 and 40.
    Bytes packets = Packet(channel, kOpen, request.substr(0, kMaxBody));
    for (std::size_t at = kMaxBody; at < request.size(); at += kMaxBody) {
        const Bytes packet = Packet(channel, kData, request.substr(at, kMaxBody));
        packets.insert(packets.end(), packet.begin(), packet.end());
    }
    client.Send(packets);
}

std::string ReadToClose(WireClient& client, std::uint32_t channel) {
    std::string data;
    for (;;) {
        const auto packet = client.ReadPacket();
        if (!packet) {
            ADD_FAILURE() << "the link ended before channel " << channel << " closed, after " << data.size()
                          << " bytes";
            return data;
        }
        // The packet's own type is passed as the expected one, so this leaves the type to be
        // judged below.
        if (!IsServerPacket(*packet, channel, Word(*packet, 20)) || Word(*packet, 0) != channel) {
            ADD_FAILURE() << "a packet for channel " << Word(*packet, 0);
            return data;
        }
        // Added before the type is looked at, so bytes in the closing packet count too.
        data += Body(*packet);
        if (Word(*packet, 20) == kClose) {
            return data;
        }
        EXPECT_EQ(Word(*packet, 20), kData);
    }
}

HttpReply Exchange(WireClient& client, std::string_view request) {
    SendRequest(client, 1, request);
    return ParseReply(ReadToClose(client, 1));
}

// Extra fields must each bring their own line end, because the empty line that ends the head
// follows them directly.
std::string Get(const std::string& url, std::string_view extraFields) {
    return "GET " + url + " HTTP/1.1\r\nAccept: */*\r\nTQ: 40\r\n" + std::string(extraFields) + "\r\n";
}

} // namespace vxaccel::test

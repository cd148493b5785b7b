#pragma once

#include "tools/vxaccel/BodyEncoding.h"
#include "tools/vxaccel/ChannelHandler.h"
#include "tools/vxaccel/OriginTransfer.h"
#include "tools/vxaccel/RequestBody.h"
#include "tools/vxaccel/ResponseSender.h"

#include <memory>
#include <optional>
#include <string>

namespace vxaccel {

class Channel;
struct HttpFault;
struct HttpServices;
struct RequestHead;

// A channel that carries one HTTP request as the client's processor writes it, and its response. The
// request is checked (bounded head, allowed origin, http only) and refused with an error response
// when it cannot be served; otherwise its body is taken whole (decoded when it came compressed),
// fetched from the origin, and the response relayed: text bodies compressed with the best general
// engine the client has and pictures recompressed into codec 2 at the request's quality when that
// makes them smaller, other
// and larger bodies streamed as they come, with the origin paused while the
// channel's queue is full. The channel closes after the response.
class HttpHandler final : public ChannelHandler, private OriginTransfer::Receiver {
public:
    HttpHandler(Channel& channel, const HttpServices& services);
    ~HttpHandler() override;

    void OnData(std::span<const std::uint8_t> bytes) override;
    void OnClientClose() override;
    void OnRoom() override;
    void OnAbandon() override;

private:
    enum class Stage { Head, Body, Preparing, Fetching, Responding, Done };
    // How the response's body is handled.
    enum class Relay {
        Buffer, // held whole, then compressed when it shrinks
        Stream, // sent as it comes
    };

    void ReadHead();
    void Admit(const RequestHead& head);
    void ReadBody();
    void Prepare(std::optional<std::string> body);
    void Fetch(std::optional<std::string> body);
    // The server's own answer; the request is not fetched (again).
    void Refuse(int status, const std::string& why, const std::string& extraFields = {});

    void OnResponseHead(OriginResponse response) override;
    bool OnResponseBody(std::string_view bytes) override;
    void OnFinished(const std::optional<std::string>& failure, bool timedOut) override;
    void StartStreaming();
    void SendBuffered();

    void SchedulePump();
    void Pump();
    void StopTransfer();
    void Stop();
    // The request's log and statistics lines, once.
    void Report(std::string_view outcome);

    Channel& m_channel;
    const HttpServices& m_services;
    Stage m_stage = Stage::Head;
    std::string m_input;
    std::size_t m_searched = 0; // bytes of m_input searched for the head's end
    std::optional<RequestBody> m_body;
    OriginRequest m_request;
    std::string m_qualityFactor;
    ClientCodecs m_clientCodecs = ClientCodecs::FromField(nullptr);
    const HttpFault* m_fault = nullptr;

    std::unique_ptr<OriginTransfer> m_transfer;
    std::uint64_t m_bytesFromOrigin = 0;
    std::uint64_t m_bytesToOrigin = 0;
    OriginResponse m_response;
    Relay m_relay = Relay::Buffer;
    std::optional<std::uint64_t> m_originLength;
    // What the held body may become.
    enum class Coding { None, Text, Picture };
    Coding m_coding = Coding::None;
    bool m_headOnly = false;
    std::string m_buffered;
    std::string m_encoding = "none";        // how the body went: plain, codec1 to codec4, streamed
    std::uint64_t m_bytesFromClient = 0;    // the request as the client's processor sent it
    std::uint64_t m_bodyOut = 0;            // the response body as it went on the channel
    std::string m_requestEncoding = "none"; // how its body came: plain, codec1
    bool m_paused = false;

    ResponseSender m_sender;
    bool m_pumpScheduled = false;
    bool m_stopped = false;
    bool m_reported = false;
    int m_status = 0;
};

} // namespace vxaccel

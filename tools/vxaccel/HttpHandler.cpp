/*
 * Serves one HTTP request per channel: reads it, checks it against the allow-list, fetches it from
 * the origin and sends the answer back, compressed where that pays. OnData drives ReadHead, Admit,
 * ReadBody, Prepare and Fetch in that order, with m_stage telling which part is due. The
 * transfer's callbacks then either stream the body or buffer it whole for EncodeBody on a worker.
 * Output goes into m_sender, and Pump moves it on and restarts a paused transfer. Once m_stopped
 * is set, late worker results and posted pumps do nothing.
 */
#include "tools/vxaccel/HttpHandler.h"

#include "tools/vxaccel/BodyEncoding.h"
#include "tools/vxaccel/Channel.h"
#include "tools/vxaccel/Codec1.h"
#include "tools/vxaccel/Codec2.h"
#include "tools/vxaccel/CompressibleType.h"
#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/GeneralEngines.h"
#include "tools/vxaccel/HandlerLoops.h"
#include "tools/vxaccel/HttpError.h"
#include "tools/vxaccel/HttpServices.h"
#include "tools/vxaccel/Log.h"
#include "tools/vxaccel/PictureFile.h"
#include "tools/vxaccel/RequestHead.h"
#include "tools/vxaccel/ResponseHead.h"
#include "tools/vxaccel/WorkerPool.h"

#include <asio/post.hpp>

#include <algorithm>
#include <charconv>

namespace vxaccel {

namespace {

// Fields of the request that do not go to the origin as they came: the processor's own lines (the
// quality factor, a user name that the link's login decides, never a header, and the client's
// engines), and what the
// fetch sets itself from the URL and the body (Host, the length, and Expect: the body is at hand).
constexpr std::string_view kNotForwarded[] = {"TQ",   "X-Vx-User",      "X-Vx-Codecs",
                                              "Host", "Content-Length", "Expect"};

// Methods whose request carries a body: one the client sent without framing is empty.
constexpr std::string_view kBodyMethods[] = {"POST", "PUT", "PATCH"};

// Takes all the fields, not just the name, because the request's own Connection lines can add
// names that must stay behind.
bool IsForwarded(const HeaderFields& fields, std::string_view name) {
    return !IsHopByHop(fields, name) &&
           std::none_of(std::begin(kNotForwarded), std::end(kNotForwarded),
                        [&](std::string_view own) { return EqualsIgnoringCase(own, name); });
}

// The value must be digits to its end: "12, 12" or a number past 64 bits counts as no length, and
// such a response is later sent chunked if it is streamed.
std::optional<std::uint64_t> ContentLength(const HeaderFields& fields) {
    const std::string* value = fields.Find("Content-Length");
    if (!value) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (ec != std::errc() || end != value->data() + value->size()) {
        return std::nullopt;
    }
    return length;
}

// Carries a decoding failure back from the worker as a value, so that the completion can answer it
// with a 400.
struct Decoded {
    std::string body;
    std::optional<std::string> failure;
};

// How a held body is to be encoded: decided on the I/O thread, carried out on a worker.
struct BodyPlan {
    bool picture = false; // recompressed into codec 2; else a text body for a general engine
    codec2::Fidelity fidelity;
    general::EngineChoice text;
    bool mustWrap = false; // the plain body would look like a container to the client
};

// Keeps the plain body beside the container, so that the sender can compare their sizes and fall
// back; codec has a meaning only when the container is not empty.
struct Compressed {
    std::string plain;
    std::string container; // empty when the body goes plain
    std::uint32_t codec = 0;
    std::string why; // why a body that was to be compressed goes plain
};

Compressed EncodeBody(std::string plain, const BodyPlan& plan) {
    // The body moves into the result before any engine runs, so an exception still leaves it there
    // to be sent.
    Compressed result{std::move(plain), {}, 0, {}};
    try {
        if (plan.picture) {
            const PictureRead read = ReadPicture(result.plain);
            if (read.keep.empty()) {
                result.container = codec2::Encode(read.picture, plan.fidelity).container;
                result.codec = codec2::kCodecNumber;
            } else {
                result.why = "the picture goes as it came: " + read.keep;
            }
        } else if (!plan.mustWrap && LooksIncompressible(result.plain)) {
            result.why = "the body does not compress";
        } else {
            result.container = general::Encode(result.plain, plan.text);
            result.codec = plan.text.codec;
        }
        // Reached with no container when a picture is kept as it came: wrapping it unchanged in
        // codec 1 keeps the client from taking its bytes for a container.
        if (result.container.empty() && plan.mustWrap) {
            result.container = codec1::Encode(result.plain);
            result.codec = codec1::kCodecNumber;
        }
    } catch (const std::exception& error) {
        result.why = error.what();
    }
    return result;
}

} // namespace

HttpHandler::HttpHandler(Channel& channel, const HttpServices& services)
    : m_channel(channel), m_services(services), m_sender(channel, services.config.channelQueueLimit) {}

HttpHandler::~HttpHandler() = default;

void HttpHandler::OnData(std::span<const std::uint8_t> bytes) {
    // Counted before the stage test, so bytes that are then ignored still show in the report.
    m_bytesFromClient += bytes.size();
    if (m_stage != Stage::Head && m_stage != Stage::Body) {
        return; // bytes after the request: one request per channel
    }
    m_input.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // An HttpError from parsing, admission or the body reader ends here as an error answer; other
    // exceptions pass through.
    try {
        if (m_stage == Stage::Head) {
            ReadHead();
        } else {
            ReadBody();
        }
    } catch (const HttpError& error) {
        Refuse(error.status, error.what());
    }
}

void HttpHandler::ReadHead() {
    // Line ends are stripped only before the first search, since a later erase would shift the
    // text under m_searched. If nothing but line ends came, m_searched stays 0 and the next piece
    // is stripped as well.
    if (m_searched == 0) {
        m_input.erase(0, LeadingLineEnds(m_input));
    }
    const std::size_t size = HeadSize(m_input, m_searched);
    // The next call passes this on so that HeadSize need not search the old bytes from the start.
    m_searched = m_input.size();
    // Two cases: a complete head that is too long, and an unfinished one that has already outgrown
    // the limit and would otherwise be buffered further.
    if (size > kMaxRequestHead || (size == 0 && m_input.size() > kMaxRequestHead)) {
        throw HttpError(431, "a request head of more than " + std::to_string(kMaxRequestHead) + " bytes");
    }
    if (size == 0) {
        return;
    }
    const RequestHead head = ParseRequestHead(std::string_view(m_input).substr(0, size));
    // Erased before Admit runs, so the parsed head must not refer to m_input; what remains is the
    // start of the body.
    m_input.erase(0, size);
    Admit(head);
}

// Decides whether the request may go out and collects what the fetch needs. The origin is resolved
// and checked before the body reader exists, so a refused request has no body gathered. The method
// is stored first, which lets the log name it even for a refusal.
void HttpHandler::Admit(const RequestHead& head) {
    const Config& config = m_services.config;
    m_request.method = head.method;
    if (head.method == "CONNECT") {
        // Tunnels (https) would carry bytes the server cannot check against the allow-list.
        Refuse(405, "CONNECT is not served: only http requests are fetched",
               "Allow: GET, HEAD, POST, PUT, DELETE, "
               "OPTIONS, PATCH\r\n");
        return;
    }
    m_request.url = ResolveOrigin(head);
    if (!config.allowOrigins.Allows(m_request.url)) {
        throw HttpError(403, "the origin " + m_request.url.Authority() + " is not in the allow-list");
    }
    m_body.emplace(head.fields, config.maxRequestBody);
    if (const std::string* quality = head.fields.Find("TQ")) {
        m_qualityFactor = *quality;
    }
    m_clientCodecs = ClientCodecs::FromField(head.fields.Find("X-Vx-Codecs"));
    for (const auto& field : head.fields) {
        if (IsForwarded(head.fields, field.name)) {
            m_request.fields.Add(field.name, field.value);
        }
    }
    const std::string_view path = m_request.url.Path();
    // The first fault that matches wins, so the order in the configuration matters. m_fault points
    // into the configuration, which must outlive this handler.
    const auto fault = std::find_if(config.faults.begin(), config.faults.end(),
                                    [&](const HttpFault& candidate) { return candidate.Matches(path); });
    if (fault != config.faults.end()) {
        m_fault = &*fault;
        m_sender.SetFault(m_fault);
    }
    m_stage = Stage::Body;
    // Called at once because body bytes may have arrived with the head, and a request without a
    // body may bring no further data to trigger it.
    ReadBody();
}

void HttpHandler::ReadBody() {
    // Feed returns how many bytes it used; the rest stays in m_input for the next call.
    m_input.erase(0, m_body->Feed(m_input));
    if (!m_body->Complete()) {
        return;
    }
    if (!m_input.empty()) {
        m_channel.GetLog().Write(m_channel.Name(), " ignores ", m_input.size(), " bytes after the request");
        m_input.clear();
    }
    const bool needsBody = std::any_of(std::begin(kBodyMethods), std::end(kBodyMethods),
                                       [&](std::string_view method) { return method == m_request.method; });
    // An empty body and no body are different to the fetch: an unframed POST passes "", an
    // unframed GET passes nullopt.
    if (m_body->Announced()) {
        Prepare(m_body->Take());
    } else {
        Prepare(needsBody ? std::optional<std::string>("") : std::nullopt);
    }
}

void HttpHandler::Prepare(std::optional<std::string> body) {
    m_stage = Stage::Preparing;
    if (body && !body->empty()) {
        m_requestEncoding = codec1::IsContainer(*body) ? "codec1" : "plain";
    }
    if (!body || !codec1::IsContainer(*body)) {
        Fetch(std::move(body));
        return;
    }
    // A compressed body (the client's engines write codec 1 containers) is decoded off the I/O thread.
    m_services.workers.Run(
        m_channel.weak_from_this(), m_channel.Executor(),
        [compressed = std::move(*body), limit = m_services.config.maxRequestBody] {
            Decoded decoded;
            try {
                // The limit is given again because a container within the received size can decode
                // to far more.
                decoded.body = codec1::Decode(compressed, limit);
            } catch (const codec1::CodecError& error) {
                decoded.failure = error.what();
            }
            return decoded;
        },
        [this](Decoded decoded) {
            // The channel may have ended while the worker ran; fetching now would start a transfer
            // nobody waits for.
            if (m_stopped) {
                return;
            }
            if (decoded.failure) {
                Refuse(400, "the compressed request body cannot be decoded: " + *decoded.failure);
            } else {
                Fetch(std::move(decoded.body));
            }
        });
}

void HttpHandler::Fetch(std::optional<std::string> body) {
    m_stage = Stage::Fetching;
    m_channel.GetLog().Write(m_channel.Name(), " ", m_request.method, " ", text::Quote(m_request.url.Text()),
                             " for ", text::Quote(m_channel.User()),
                             m_qualityFactor.empty() ? "" : ", quality " + text::Quote(m_qualityFactor),
                             body ? ", body of " + std::to_string(body->size()) + " bytes" : "");
    // The URL and fields are copied, not moved, because later messages and the report still read
    // m_request.
    OriginRequest request{m_request.method, m_request.url, m_request.fields, std::move(body)};
    const Config& config = m_services.config;
    m_transfer = std::make_unique<OriginTransfer>(m_channel.Loop().Fetcher(), std::move(request),
                                                  config.allowOrigins, config.originConnectTimeoutMs,
                                                  static_cast<OriginTransfer::Receiver&>(*this));
    // Started only after m_transfer holds the object, because OnFinished reads the byte counts
    // through that pointer.
    m_transfer->Start();
}

// Answers with an error page of the server's own. It may be used only while no response head has
// gone out; OnFinished therefore aborts instead once the body is streaming. Moving the stage to
// Responding makes OnData ignore whatever the client still sends.
void HttpHandler::Refuse(int status, const std::string& why, const std::string& extraFields) {
    m_channel.GetLog().Write(m_channel.Name(), " refused: ", status, " ", why);
    m_stage = Stage::Responding;
    m_status = status;
    m_encoding = "refused";
    m_sender.Head(ErrorResponse(status, why, extraFields), false);
    m_sender.End();
    SchedulePump();
}

void HttpHandler::OnResponseHead(OriginResponse response) {
    m_stage = Stage::Responding;
    m_status = response.status;
    m_response = std::move(response);
    const HeaderFields& fields = m_response.fields;
    // These responses have no body whatever their fields say, so they skip both engines and
    // streaming and wait for OnFinished.
    m_headOnly = m_request.method == "HEAD" || m_status == 204 || m_status == 304 || m_status < 200;
    const std::string* type = fields.Find("Content-Type");
    const std::string* coding = fields.Find("Content-Encoding");
    // A body the origin encoded already (gzip) would not shrink again.
    const bool unencoded = !coding || EqualsIgnoringCase(text::Trim(*coding), "identity");
    if (!m_headOnly && type && unencoded) {
        // Pictures only for a client whose table has the picture engine.
        const bool picture = IsPictureType(*type) && m_clientCodecs.Has(codec2::kCodecNumber);
        // On a link faster than any engine text goes plain, streamed like any other body.
        const bool text =
            IsCompressibleType(*type) && ChooseTextEngine(m_clientCodecs, m_services.config.linkKbps);
        m_coding = text ? Coding::Text : picture ? Coding::Picture : Coding::None;
    }
    m_originLength = ContentLength(fields);
    const std::size_t limit = m_services.config.compressLimit;
    // Buffers only a body chosen for coding whose length is unknown or within the limit. With a
    // limit of 1000, text of 800 bytes or of unknown length is held, while text of 5000 bytes is
    // streamed plain at once.
    if (!m_headOnly && !(m_coding != Coding::None && (!m_originLength || *m_originLength <= limit))) {
        StartStreaming();
    }
}

// Returning false pauses the transfer without taking the bytes: they are neither counted nor sent
// here, so the same bytes must be offered again after Resume.
bool HttpHandler::OnResponseBody(std::string_view bytes) {
    if (m_sender.Finished()) {
        return true; // a stalled response wants nothing more
    }
    if (m_relay == Relay::Buffer) {
        m_buffered.append(bytes);
        // A length unknown at the head can still prove too large; streaming then starts with
        // everything held so far, and the body stays plain.
        if (m_buffered.size() > m_services.config.compressLimit) {
            StartStreaming();
        }
        return true;
    }
    if (m_sender.Full()) {
        m_paused = true;
        return false;
    }
    m_bodyOut += bytes.size();
    m_sender.Body(bytes);
    SchedulePump();
    return true;
}

void HttpHandler::OnFinished(const std::optional<std::string>& failure, bool timedOut) {
    m_bytesFromOrigin = m_transfer->BytesFromOrigin();
    m_bytesToOrigin = m_transfer->BytesToOrigin();
    // With the head already sent the status cannot change, so the failure can only cut the
    // response short; before that point it becomes a 502, or a 504 after a timeout.
    if (failure && m_relay == Relay::Stream) {
        m_channel.GetLog().Write(m_channel.Name(), " origin failed inside the body: ", *failure);
        m_sender.Abort();
        SchedulePump();
    } else if (failure) {
        Refuse(timedOut ? 504 : 502, "the origin " + m_request.url.Authority() + " failed: " + *failure);
    } else if (m_relay == Relay::Stream) {
        m_sender.End();
        SchedulePump();
    } else {
        SendBuffered();
    }
}

void HttpHandler::StartStreaming() {
    m_relay = Relay::Stream;
    m_encoding = "streamed";
    // Without a length from the origin, chunks are what marks the end of the body.
    const bool chunked = !m_originLength;
    m_sender.Head(ResponseHead(m_response, chunked ? BodyFraming{BodyFraming::Kind::Chunked}
                                                   : BodyFraming{BodyFraming::Kind::Length, *m_originLength}),
                  chunked);
    m_bodyOut += m_buffered.size();
    m_sender.Body(m_buffered);
    // Swapping with an empty string releases the memory, which clear() would keep for the rest of
    // the stream.
    std::string().swap(m_buffered);
    SchedulePump();
}

void HttpHandler::SendBuffered() {
    // Writes a complete answer whose length is that of the bytes really sent, so a container of
    // 300 bytes made from 1000 announces 300.
    const auto sendWhole = [this](std::string_view body, const char* encoding) {
        m_encoding = encoding;
        m_sender.Head(ResponseHead(m_response, {BodyFraming::Kind::Length, body.size()}), false);
        m_bodyOut += body.size();
        m_sender.Body(body);
        m_sender.End();
        SchedulePump();
    };
    if (m_headOnly) {
        m_encoding = "none";
        // A 304 gets a framing kind of its own, OriginLength, while the other responses without a
        // body use None.
        const auto kind = m_status == 304 ? BodyFraming::Kind::OriginLength : BodyFraming::Kind::None;
        m_sender.Head(ResponseHead(m_response, {kind, 0}), false);
        m_sender.End();
        SchedulePump();
        return;
    }
    BodyPlan plan;
    plan.mustWrap = codec1::FindMagic(m_buffered).has_value();
    if (m_coding == Coding::None && !plan.mustWrap) {
        sendWhole(m_buffered, "plain");
        return;
    }
    plan.picture = m_coding == Coding::Picture;
    plan.fidelity = codec2::FidelityFor(
        m_qualityFactor.empty() ? std::nullopt : std::optional<std::string_view>(m_qualityFactor));
    // A body that must be wrapped is compressed even where text goes plain, with the engine
    // every client has.
    plan.text = ChooseTextEngine(m_clientCodecs, m_services.config.linkKbps)
                    .value_or(general::EngineChoice{general::kDeflate, 1});
    // The body is moved and the plan copied into the job, so the worker touches no member of the
    // handler while the channel goes on running.
    m_services.workers.Run(
        m_channel.weak_from_this(), m_channel.Executor(),
        [plain = std::move(m_buffered), plan] { return EncodeBody(std::move(plain), plan); },
        [this, sendWhole, mustWrap = plan.mustWrap](Compressed result) {
            if (m_stopped) {
                return;
            }
            if (!result.why.empty()) {
                m_channel.GetLog().Write(m_channel.Name(), " sends the body plain: ", result.why);
            }
            // A picture that did not shrink goes as it came, unless it must not pass for a container.
            if (!result.container.empty() && (mustWrap || result.container.size() < result.plain.size())) {
                // Sizes are compared with the container header included, and a tie goes plain:
                // 1000 plain bytes against a container of 1000 are sent as they came.
                sendWhole(result.container, ("codec" + std::to_string(result.codec)).c_str());
            } else {
                sendWhole(result.plain, "plain");
            }
        });
}

void HttpHandler::OnClientClose() {
    // Stopping first ends the transfer and disables pumping, so that no response bytes follow or
    // mix with the late text.
    Stop();
    if (m_fault && m_fault->late) {
        m_channel.SendLate(wire::AsBytes(*m_fault->late));
    }
    Report("closed by the client");
}

void HttpHandler::OnRoom() {
    if (!m_stopped) {
        Pump();
    }
}

void HttpHandler::OnAbandon() {
    Stop();
    Report("the link ended");
}

// Puts off pumping to a fresh turn of the executor. Several calls before that turn share one post
// through m_pumpScheduled, and the captured pointer keeps the channel alive until it runs.
void HttpHandler::SchedulePump() {
    if (m_pumpScheduled || m_stopped) {
        return;
    }
    m_pumpScheduled = true;
    // Never from inside libcurl's calls: pumping may end the transfer, or the link.
    asio::post(m_channel.Executor(), [this, channel = m_channel.shared_from_this()] {
        // Cleared before pumping, so that a request made during Pump posts again and is not lost.
        m_pumpScheduled = false;
        if (!m_stopped) {
            Pump();
        }
    });
}

void HttpHandler::Pump() {
    m_sender.Pump();
    if (m_stopped) {
        return; // a fault dropped the link
    }
    // Finished covers a stalled response as well as a closed one. Only the closed one is reported
    // here; a stalled channel stays open and is reported when the client closes or the link ends.
    if (m_sender.Finished()) {
        StopTransfer(); // a stalled response wants nothing more; a closed one has had everything
        if (m_sender.Closed()) {
            m_stage = Stage::Done;
            Report("closed by the server");
        }
        return;
    }
    if (m_paused && !m_sender.Full() && m_transfer) {
        // Cleared before Resume, which may deliver bytes at once and pause again; clearing it
        // afterwards would wipe out that new pause and leave the transfer stuck.
        m_paused = false;
        m_transfer->Resume();
    }
}

void HttpHandler::StopTransfer() {
    if (m_transfer) {
        // The counts live in the transfer, so they are saved before it is destroyed; a second call
        // finds no transfer and keeps them.
        m_bytesFromOrigin = m_transfer->BytesFromOrigin();
        m_bytesToOrigin = m_transfer->BytesToOrigin();
        m_transfer.reset();
    }
}

void HttpHandler::Stop() {
    m_stopped = true;
    StopTransfer();
}

void HttpHandler::Report(std::string_view outcome) {
    // The first outcome wins: a close by the client after "closed by the server" adds no second
    // line and does not count the origin bytes twice.
    if (std::exchange(m_reported, true)) {
        return;
    }
    // The host is still empty when the request was refused before its origin was resolved, and the
    // report then shows an empty URL.
    const std::string url = m_request.url.host.empty() ? "" : m_request.url.Text();
    m_channel.CountOriginBytes(m_bytesFromOrigin, m_bytesToOrigin);
    m_channel.GetLog().Write(m_channel.Name(), " ", m_request.method.empty() ? "-" : m_request.method, " ",
                             text::Quote(url), ": ", m_status, ", ", m_bytesFromOrigin,
                             " bytes from the origin, ", m_channel.BytesSent(), " on the link, body ",
                             m_encoding, ", ", outcome);
    m_services.stats.Write("request link=", m_channel.LinkId(), " channel=", m_channel.Index(),
                           " user=", text::Quote(m_channel.User()), " method=", text::Quote(m_request.method),
                           " url=", text::Quote(url), " status=", m_status, " body=", m_encoding,
                           " request_in=", m_bytesFromClient, " request_body=", m_requestEncoding,
                           " origin_in=", m_bytesFromOrigin, " origin_out=", m_bytesToOrigin,
                           " link_out=", m_channel.BytesSent(), " body_out=", m_bodyOut,
                           " end=", text::Quote(outcome));
}

} // namespace vxaccel

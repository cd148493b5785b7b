#include "plugins/mail/fuzz/SessionFuzzing.h"

#include "plugins/mail/tests/MailTestDoubles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vxmail::fuzz {

namespace {

using test::Borrowed;
using test::CommandRecord;
using test::PartRecord;
using test::RecordingStream;
using test::TransformingMessageSink;

struct Step {
    bool fromClient;
    std::string bytes;
};

// The input: a configuration byte, a piece size, then steps. A step's first
// byte holds its direction (bit 7), its kind (bits 5-6) and a parameter
// (bits 0-4): kind 0 raw bytes (a length byte, then the bytes), kinds 1 and 2
// a vocabulary unit by index, kind 3 a repetition (to reach the line and
// buffer limits) of raw bytes (parameter bit 4 clear) or of the unit named by
// the next byte, 16 times the parameter's low 4 bits plus one.
// A session stops at 128 KiB, past every limit of the processors, so that a
// run written a byte at a time stays quick.
std::vector<Step> ParseSteps(const Vocabulary& words, const uint8_t* data, size_t size) {
    constexpr size_t kMaxSession = 128 * 1024;
    std::vector<Step> steps{{true, std::string(words.hostLine)}};
    size_t total = 0;
    for (size_t at = 0; at < size && total < kMaxSession;) {
        const uint8_t head = data[at++];
        const bool fromClient = !(head & 0x80);
        const unsigned kind = (head >> 5) & 3;
        const unsigned parameter = head & 0x1F;
        const auto& units = fromClient ? words.commands : words.replies;
        const bool repeated = kind == 3;
        std::string unit;
        if (kind == 1 || kind == 2) {
            unit = units[parameter % units.size()];
        } else if (repeated && (parameter & 0x10)) {
            unit = at < size ? units[data[at++] % units.size()] : units[0];
        } else {
            size_t length = 0;
            if (at < size) {
                length = data[at++];
                length = std::min(length, size - at);
            }
            unit.assign(reinterpret_cast<const char*>(data + at), length);
            at += length;
        }
        const size_t repeat = repeated ? 16 * ((parameter & 0xF) + 1) : 1;
        std::string bytes;
        for (size_t i = 0; i < repeat && total + bytes.size() < kMaxSession; ++i)
            bytes += unit;
        total += bytes.size();
        steps.push_back({fromClient, std::move(bytes)});
    }
    return steps;
}

// The mail sink's behaviours: forward everything, answer EHLO as the proxy
// does, answer some commands with a reply in two writes and others with
// nothing, or refuse one kind of command.
enum class MailSinkMode { Forward, AnswerEhlo, AnswerSome, Refuse };

struct FuzzMailSink : Borrowed<IMailSink> {
    STDMETHODIMP OnCommand(const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol,
                           DWORD dwSequence, DWORD, DWORD* pdwDisposition) override {
        commands.push_back({std::string(pszLine, cbLine), dwCode, dwProtocol, dwSequence});
        *pdwDisposition = VPMAIL_FORWARD;
        switch (mode) {
        case MailSinkMode::Forward:
            break;
        case MailSinkMode::AnswerEhlo:
            if (dwCode == VPMAIL_CMD_EHLO) {
                Answer("501 EHLO Not Supported\r\n");
                *pdwDisposition = VPMAIL_ANSWERED;
            }
            break;
        case MailSinkMode::AnswerSome:
            if (dwCode % 3 == 1) {
                Answer("250-answered\r\n");
                Answer("250 here\r\n");
            }
            if (dwCode % 3 != 0)
                *pdwDisposition = VPMAIL_ANSWERED;
            break;
        case MailSinkMode::Refuse:
            if (dwCode == VPMAIL_CMD_UNKNOWN)
                return E_ACCESSDENIED;
            break;
        }
        return S_OK;
    }
    void Answer(std::string_view reply) {
        ULONG written = 0;
        processor->WriteResponse(reply.data(), static_cast<ULONG>(reply.size()), &written);
    }

    MailSinkMode mode = MailSinkMode::Forward;
    IVP_MailStream* processor = nullptr;
    std::vector<CommandRecord> commands;
};

std::function<std::string(const std::string&)> Transform(unsigned mode) {
    switch (mode) {
    case 1:
        return [](const std::string& part) { return part; };
    case 2:
        return [](const std::string& part) { return "packed " + std::to_string(part.size()); };
    case 3:
        return [](const std::string& part) { return part + part; };
    default:
        return nullptr; // the sink keeps every part
    }
}

struct Outcome {
    std::string channel;
    std::string client;
    int channelEnds = 0;
    int clientEnds = 0;
    std::vector<CommandRecord> commands;
    std::vector<PartRecord> parts;
    HRESULT failure = S_OK; // the first
};

// Adjacent steps in one direction as one block, as a peer's bytes may arrive.
std::vector<Step> Coalesced(const std::vector<Step>& steps) {
    std::vector<Step> blocks;
    for (const Step& step : steps)
        if (!blocks.empty() && blocks.back().fromClient == step.fromClient)
            blocks.back().bytes += step.bytes;
        else
            blocks.push_back(step);
    return blocks;
}

[[noreturn]] void Broken(const char* rule) {
    std::fprintf(stderr, "mail session broke a rule: %s\n", rule);
    std::abort();
}

// Runs the steps, each written in pieces of at most piece bytes.
Outcome Run(const std::function<IVP_MailStream*()>& makeProcessor, const std::vector<Step>& steps,
            uint8_t config, size_t piece) {
    RecordingStream channel;
    RecordingStream client;
    FuzzMailSink mailSink;
    TransformingMessageSink messageSink;
    mailSink.mode = static_cast<MailSinkMode>(config & 3);
    messageSink.transform = Transform((config >> 2) & 3);
    IVP_MailStream* processor = makeProcessor();
    mailSink.processor = processor;
    processor->SetMailSink(&mailSink);
    processor->SetMessageSink(&messageSink);
    processor->AttachCommandStream(&channel);
    processor->AttachResponseStream(&client);

    Outcome outcome;
    HRESULT& failure = outcome.failure;
    for (const Step& step : steps) {
        for (size_t at = 0; at < step.bytes.size(); at += piece) {
            const ULONG n = static_cast<ULONG>(std::min(piece, step.bytes.size() - at));
            const size_t channelBefore = channel.Data().size(), clientBefore = client.Data().size();
            ULONG written = 0;
            const HRESULT hr = step.fromClient
                                   ? processor->WriteCommand(step.bytes.data() + at, n, &written)
                                   : processor->WriteResponse(step.bytes.data() + at, n, &written);
            if (SUCCEEDED(hr) && written != n)
                Broken("a successful write took less than it was given");
            if (FAILED(failure) && (hr != failure || channel.Data().size() != channelBefore ||
                                    client.Data().size() != clientBefore))
                Broken("a processor went on after a failure");
            if (FAILED(hr))
                failure = hr;
        }
    }
    processor->Release();

    for (size_t i = 0; i < mailSink.commands.size(); ++i)
        if (mailSink.commands[i].sequence != i + 1)
            Broken("commands are not numbered in order from 1");
    outcome.channel = channel.Data();
    outcome.client = client.Data();
    outcome.channelEnds = channel.Ends();
    outcome.clientEnds = client.Ends();
    outcome.commands = std::move(mailSink.commands);
    outcome.parts = std::move(messageSink.parts);
    return outcome;
}

} // namespace

int RunSessionTwice(const std::function<IVP_MailStream*()>& makeProcessor, const Vocabulary& words,
                    const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t config = data[0];
    const size_t piece = 1 + data[1] % 97;
    const std::vector<Step> steps = ParseSteps(words, data + 2, size - 2);

    const Outcome inPieces = Run(makeProcessor, steps, config, piece);
    const Outcome whole = Run(makeProcessor, Coalesced(steps), config, SIZE_MAX);
    if (inPieces.channel != whole.channel)
        Broken("the channel got other bytes when the steps came in pieces");
    if (inPieces.client != whole.client)
        Broken("the client got other bytes when the steps came in pieces");
    if (inPieces.channelEnds != whole.channelEnds || inPieces.clientEnds != whole.clientEnds)
        Broken("the streams were ended differently");
    if (inPieces.commands != whole.commands)
        Broken("the mail sink was asked about other commands");
    if (inPieces.parts != whole.parts)
        Broken("the message sink was asked about other parts");
    if (inPieces.failure != whole.failure)
        Broken("the session ended otherwise");
    return 0;
}

} // namespace vxmail::fuzz

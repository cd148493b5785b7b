#pragma once

// The owner's side of a processor, as the proxy connections play it: the
// channel and client streams, a mail sink that answers EHLO as the SMTP
// connection does, and message sinks that keep or transform parts.

#include "interfaces/IVPMailStream.h"
#include "tests/support/vxtest_borrowed.h"
#include "tests/support/vxtest_streams.h"

#include <functional>
#include <string>
#include <vector>

namespace vxmail::test {

// The channel and client streams keep what the processor writes to them.
using vxtest::RecordingStream;

// The doubles live on the test's stack, longer than the processor.
using vxtest::Borrowed;

struct CommandRecord {
    std::string line;
    DWORD code;
    DWORD protocol;
    DWORD sequence;
    bool operator==(const CommandRecord&) const = default;
};

struct SystemMailSink : Borrowed<IMailSink> {
    STDMETHODIMP OnCommand(const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol,
                           DWORD dwSequence, DWORD dwReserved, DWORD* pdwDisposition) override;

    IVP_MailStream* processor = nullptr; // answers EHLO through it when set
    std::vector<CommandRecord> commands;
};

struct PartRecord {
    std::string mimeType; // "(null)" for NULL
    std::string fileName;
    DWORD index;
    bool operator==(const PartRecord&) const = default;
};

// Answers every part with a stream that applies transform to the whole part
// and writes the result to the provider's stream; without a transform, NULL.
struct TransformingMessageSink : Borrowed<IMessageSink> {
    STDMETHODIMP GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                               ISequentialStream** ppOut) override;

    std::function<std::string(const std::string&)> transform;
    std::vector<PartRecord> parts;

private:
    struct PartStream : Borrowed<ISequentialStream> {
        STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
        STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
        TransformingMessageSink* owner = nullptr;
        IVP_StreamProvider* provider = nullptr;
        std::string data;
    };
    PartStream m_stream;
};

} // namespace vxmail::test

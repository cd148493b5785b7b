#pragma once

// Hands one decoded message part to the owner's IMessageSink and collects
// what comes back through the provider's stream. The provider and its stream
// are parts of the processor object: they count references on it.

#include "interfaces/IVPMailStream.h"
#include "plugins/mail/MimeRewriter.h"

#include <optional>
#include <string>

namespace vxmail {

class PartExchange {
public:
    explicit PartExchange(IUnknown& owner);
    PartExchange(const PartExchange&) = delete;
    PartExchange& operator=(const PartExchange&) = delete;

    // The provider's output for the decoded part, or nullopt when the sink
    // wants the part unchanged, fails, or nothing came back.
    std::optional<std::string> Transform(IMessageSink* sink, const MimePart& part,
                                         const std::string& decoded);

private:
    struct Stream : ISequentialStream {
        explicit Stream(IUnknown& owner) : m_owner(owner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override { return m_owner.AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_owner.Release(); }
        STDMETHODIMP Read(void*, ULONG, ULONG* pcbRead) override;
        STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

        IUnknown& m_owner;
        std::string m_data;
    };
    struct Provider : IVP_StreamProvider {
        Provider(IUnknown& owner, Stream& stream) : m_owner(owner), m_stream(stream) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override { return m_owner.AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_owner.Release(); }
        STDMETHODIMP GetStream(ISequentialStream** ppStream) override;

        IUnknown& m_owner;
        Stream& m_stream;
    };

    Stream m_stream;
    Provider m_provider;
};

} // namespace vxmail

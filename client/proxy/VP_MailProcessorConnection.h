#pragma once

// What the SMTP and POP3 connections share: once the worker has logged in
// and opened the channel, a mail processor plug-in (IVP_MailStream) speaks
// the mail protocol between the client and the channel. The connection
// attaches the channel and the client socket to it, sends the first command
// that names the real mail server, hands it the client's and the channel's
// blocks, and answers its sinks (VP_MailSinks): the client's commands, the
// message parts, and the output streams that the engines and the codec
// adapter ask for, which are the processor's stream provider's.
//
// Every call runs on the worker thread. The processor holds references on
// the channel, the client socket and the sinks until it is released, which
// the clean-up does before the socket is ended and the channel released.

#include "client/proxy/VP_MailConnection.h"
#include "client/proxy/VP_MailSinks.h"
#include "runtime/CodecAdapter.h"

class VP_MailProcessorConnection : public VP_MailConnection, private IMailSinkOwner {
public:
    VP_MailProcessorConnection(VP_ConnectionManager* pMgr, int iServerIndex, REFCLSID clsidProcessor);
    // Releases the processor when the clean-up has not.
    ~VP_MailProcessorConnection() override;

    // WriteCommand, then the channel's pending data goes out.
    HRESULT ProcessClientDataBlock(const BYTE* pData, DWORD cbData) override;
    // WriteResponse, then the client socket's coalesced bytes go out.
    HRESULT ProcessServerDataBlock(const BYTE* pData, DWORD cbData) override;
    // The processor through VPGetClassObject, with the sinks set.
    HRESULT CreateObjects() override;
    // The mail quality factor, the processor, the streams attached, the first
    // command written. A host that cannot be named is answered to the client.
    HRESULT Prepare() override;
    HRESULT ReleaseObjects() override;

    // The references the processor and the engines hold on the sinks.
    ULONG SinkReferences() const { return m_Sinks.References(); }

protected:
    // A reply of the connection's own in place of the command's forwarding:
    // written through the processor, so it keeps its place among the replies.
    HRESULT AnswerLocally(const char* pszReply, DWORD* pdwDisposition);
    // The stream that receives an engine's or the adapter's output.
    HRESULT ProviderStream(ISequentialStream** ppStream);

    // Extra work of Prepare before the streams are attached.
    virtual void OnPrepare() {}
    // The output mode chosen for the modes offered (VPSTREAM_MODE_*).
    virtual DWORD ChooseStreamMode(DWORD dwOffered) const = 0;

    VP_MailSinks m_Sinks{*this};
    CCodecAdapter m_CodecAdapter;
    IVP_MailStream* m_pProcessor = nullptr;
    // Given with the part in hand; it belongs to the processor.
    IVP_StreamProvider* m_pStreamProvider = nullptr;

private:
    HRESULT CreateStream(const VPCREATESTREAM_PARAMS& params) final;
    HRESULT WriteReady(const VPWRITEREADY_PARAMS& params) final;

    const CLSID m_clsidProcessor;
};

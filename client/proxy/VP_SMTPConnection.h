#pragma once

// One mail client's SMTP connection through the accelerator server, on the
// process-wide SMTP link (protocol index 2). The SMTP processor plug-in
// relays the session; the connection answers EHLO itself ("501 EHLO Not
// Supported", so the client falls back to HELO) and refuses STARTTLS, which
// a relay that passes the session line by line cannot carry. Each part of a
// message sent goes through a compressor chosen for it among the lossless
// engines of the codec table (by file name, else MIME type, else the
// universal engine); a part without one goes as it is.

#include "client/proxy/VP_MailProcessorConnection.h"

class VP_SMTPConnection : public VP_MailProcessorConnection {
public:
    static constexpr char kEHLOReply[] = "501 EHLO Not Supported\r\n";
    static constexpr char kSTARTTLSReply[] = "454 4.7.0 TLS not available through the accelerator\r\n";

    explicit VP_SMTPConnection(VP_ConnectionManager* pMgr);
    ~VP_SMTPConnection() override;

    HRESULT ReleaseObjects() override;

private:
    void OnPrepare() override;
    DWORD ChooseStreamMode(DWORD dwOffered) const override;
    HRESULT OnCommand(const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol, DWORD dwSequence,
                      DWORD* pdwDisposition) override;
    HRESULT GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                          ISequentialStream** ppOut) override;

    // The engine that the part in hand is selected, loaded and initialised
    // with; null when none is.
    IVPEngine* SelectCompressor(const VP_MAILPART& part);
    void ReleaseEngine();

    IVPEngine* m_pEngine = nullptr;
    CLSID m_clsidEngine = GUID_NULL;
    VPENGINE_INITDATA m_InitData{};
};

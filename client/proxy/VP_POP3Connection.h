#pragma once

// One mail client's POP3 connection through the accelerator server, on the
// process-wide POP3 link (protocol index 1). The POP3 processor plug-in
// relays the session; each part of a message fetched goes through the codec
// adapter, which decodes a part the server compressed and passes any other
// unchanged. STLS is refused here: a relay that passes the session line by
// line cannot carry TLS.

#include "client/proxy/VP_MailProcessorConnection.h"

class VP_POP3Connection : public VP_MailProcessorConnection {
public:
    static constexpr char kSTLSReply[] = "-ERR TLS not available through the accelerator\r\n";

    explicit VP_POP3Connection(VP_ConnectionManager* pMgr);

private:
    DWORD ChooseStreamMode(DWORD dwOffered) const override;
    HRESULT OnCommand(const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol, DWORD dwSequence,
                      DWORD* pdwDisposition) override;
    HRESULT GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                          ISequentialStream** ppOut) override;
};

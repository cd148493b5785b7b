#pragma once

// IVP_MailStream: the SMTP and POP3 processor plug-ins that speak the mail
// protocol between a mail client and a channel to the accelerator server, and
// the sinks through which they consult their owner: one call per client
// command (IMailSink) and one per message part (IMessageSink).

#include <platform/com.h>

struct IMailSink;
struct IMessageSink;

// {7273E112-F857-11D4-BF18-00B0D04B6525}
inline constexpr CLSID CLSID_SMTPProcessor = {
    0x7273E112, 0xF857, 0x11D4, {0xBF, 0x18, 0x00, 0xB0, 0xD0, 0x4B, 0x65, 0x25}};
// {7273E111-F857-11D4-BF18-00B0D04B6525}
inline constexpr CLSID CLSID_POP3Processor = {
    0x7273E111, 0xF857, 0x11D4, {0xBF, 0x18, 0x00, 0xB0, 0xD0, 0x4B, 0x65, 0x25}};
// {7273E110-F857-11D4-BF18-00B0D04B6525}
inline constexpr IID IID_IVP_MailStream = {
    0x7273E110, 0xF857, 0x11D4, {0xBF, 0x18, 0x00, 0xB0, 0xD0, 0x4B, 0x65, 0x25}};
// {7273E113-F857-11D4-BF18-00B0D04B6525}
inline constexpr IID IID_IMailSink = {
    0x7273E113, 0xF857, 0x11D4, {0xBF, 0x18, 0x00, 0xB0, 0xD0, 0x4B, 0x65, 0x25}};
// {7273E114-F857-11D4-BF18-00B0D04B6525}
inline constexpr IID IID_IMessageSink = {
    0x7273E114, 0xF857, 0x11D4, {0xBF, 0x18, 0x00, 0xB0, 0xD0, 0x4B, 0x65, 0x25}};
// {7273E115-F857-11D4-BF18-00B0D04B6525}
inline constexpr IID IID_IVP_StreamProvider = {
    0x7273E115, 0xF857, 0x11D4, {0xBF, 0x18, 0x00, 0xB0, 0xD0, 0x4B, 0x65, 0x25}};

// IMailSink::OnCommand dispositions.
#define VPMAIL_FORWARD 0  // the command goes to the server
#define VPMAIL_ANSWERED 2 // the sink answered through WriteResponse; the command is not forwarded

// IMailSink::OnCommand protocols (the proxy's protocol indexes).
#define VPMAIL_PROTOCOL_POP3 1
#define VPMAIL_PROTOCOL_SMTP 2

// Command codes. Unknown verbs are 0.
#define VPMAIL_CMD_UNKNOWN 0
#define VPMAIL_CMD_HELO 1
#define VPMAIL_CMD_MAIL 2
#define VPMAIL_CMD_RCPT 3
#define VPMAIL_CMD_DATA 4
#define VPMAIL_CMD_RSET 5
#define VPMAIL_CMD_NOOP 6
#define VPMAIL_CMD_QUIT 7
#define VPMAIL_CMD_VRFY 8
#define VPMAIL_CMD_EXPN 9
#define VPMAIL_CMD_HELP 10
#define VPMAIL_CMD_AUTH 11
#define VPMAIL_CMD_STARTTLS 12
#define VPMAIL_CMD_EHLO 23
#define VPMAIL_CMD_USER 30
#define VPMAIL_CMD_PASS 31
#define VPMAIL_CMD_STAT 32
#define VPMAIL_CMD_LIST 33
#define VPMAIL_CMD_RETR 34
#define VPMAIL_CMD_DELE 35
#define VPMAIL_CMD_TOP 36
#define VPMAIL_CMD_UIDL 37
#define VPMAIL_CMD_APOP 38
#define VPMAIL_CMD_CAPA 39
#define VPMAIL_CMD_STLS 40

// One message part, as GetPartStream describes it. The texts are borrowed for
// the call; a part without a Content-Type or a file name has NULL there.
struct VP_MAILPART {
    const char* pszMimeType; // lower case "type/subtype"
    const char* pszFileName; // from Content-Disposition filename or Content-Type name
    DWORD dwIndex;           // 1 for the first part of the message
};

// Given with each part: the stream into which the part's transformed bytes
// (an engine's or a decoder's output) go. The stream is borrowed and lives as
// long as the processor.
struct IVP_StreamProvider : IUnknown {
    STDMETHOD(GetStream)(ISequentialStream** ppStream) PURE;
};

struct IMailSink : IUnknown {
    // pszLine: the command line without its line break. *pdwDisposition:
    // VPMAIL_FORWARD or VPMAIL_ANSWERED.
    STDMETHOD(OnCommand)
    (const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol, DWORD dwSequence, DWORD dwReserved,
     DWORD* pdwDisposition) PURE;
};

struct IMessageSink : IUnknown {
    // *ppOut: NULL to keep the part as it is, or a borrowed stream that takes
    // the part's decoded bytes and then Write(NULL, 0); its output reaches the
    // provider's stream.
    STDMETHOD(GetPartStream)
    (IVP_StreamProvider* pProvider, VP_MAILPART* pPart, ISequentialStream** ppOut) PURE;
};

struct IVP_MailStream : IUnknown {
    // Bytes from the mail client (the first call carries the "HOST:" command).
    STDMETHOD(WriteCommand)(const char* pData, ULONG cbData, ULONG* pcbWritten) PURE;
    // Bytes from the channel; what the client is to see goes to the response stream.
    STDMETHOD(WriteResponse)(const char* pData, ULONG cbData, ULONG* pcbWritten) PURE;
    STDMETHOD(AttachCommandStream)(ISequentialStream* pStream) PURE;
    STDMETHOD(AttachResponseStream)(ISequentialStream* pStream) PURE;
    STDMETHOD(Unused1)() PURE;
    STDMETHOD(SetMailSink)(IMailSink* pSink) PURE;
    STDMETHOD(SetMessageSink)(IMessageSink* pSink) PURE;
};

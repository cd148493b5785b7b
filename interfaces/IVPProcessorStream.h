#pragma once

// IVP_ProcessorStream: the shape of the HTTP message processor plug-ins and of
// the codec adapter. Read and Write sit in the slots of ISequentialStream, so
// a processor can be handed out wherever a sequential stream is wanted.

#include <platform/com.h>

struct IVP_FieldBase;
struct IProcessorSink;

// The HTTP message processor VP_HTTP_ClientTunnel: one object per message.
// {FC5CF622-F336-11D2-8C47-004005410ED2}
inline constexpr CLSID CLSID_VP_HTTP_ClientTunnel = {
    0xFC5CF622, 0xF336, 0x11D2, {0x8C, 0x47, 0x00, 0x40, 0x05, 0x41, 0x0E, 0xD2}};

// {64DCBAA1-F292-11D2-8C47-004005410ED2}
inline constexpr IID IID_IVP_ProcessorStream = {
    0x64DCBAA1, 0xF292, 0x11D2, {0x8C, 0x47, 0x00, 0x40, 0x05, 0x41, 0x0E, 0xD2}};

struct IVP_ProcessorStream : ISequentialStream {
    // Drains what the object holds into the target.
    STDMETHOD(CopyTo)(ISequentialStream* pTarget) PURE;
    STDMETHOD(SetOutStream)(ISequentialStream* pStream) PURE;
    // 2 header complete, 3 header and message complete, 4 message complete.
    STDMETHOD(GetAction)(int* pAction) PURE;
    STDMETHOD(GetField)(IVP_FieldBase** ppField) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Unused1)() PURE;
    STDMETHOD(Advice)(IProcessorSink* pSink, DWORD dwCookie) PURE;
    STDMETHOD(FlushHeader)(ISequentialStream* pStream) PURE;
    STDMETHOD(FlushRemainder)(ISequentialStream* pStream) PURE;
    STDMETHOD(Unused2)() PURE;
    STDMETHOD(Unused3)() PURE;
};

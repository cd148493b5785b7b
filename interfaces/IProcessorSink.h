#pragma once

// IProcessorSink: implemented by the user of an HTTP message processor and
// registered with IVP_ProcessorStream::Advice. The processor calls OnField for
// each numbered field of a header it parses, before the header is complete;
// pField is the header's field object. A replacement text given back through
// ppszText (pcbText bytes, or up to its NUL when pcbText is 0) takes the place
// of that field's line; the processor adds the line end. The result is 0.

#include <platform/com.h>

struct IVP_FieldBase;

struct IProcessorSink : IUnknown {
    STDMETHOD(OnField)
    (int nField, IVP_FieldBase* pField, DWORD dwCookie, DWORD dwReserved, LPCSTR* ppszText,
     DWORD* pcbText) PURE;
};

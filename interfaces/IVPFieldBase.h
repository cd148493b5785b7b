#pragma once

// IVP_FieldBase: the header field object of an HTTP message processor
// (IVP_ProcessorStream::GetField). It has no interface identifier and no
// reference count: the processor owns it, and it lives as long as the
// processor. The same shape serves the whole header and each of its fields
// (a sub-field from GetFieldByNumber or GetField); a method that means nothing
// for the object at hand answers E_NOTIMPL.
//
// Lookups answer S_OK with the field when it is there, and S_FALSE with NULL
// when it is not.

#include <platform/com.h>

struct IVP_FieldBase {
    // The Content-Type value (borrowed text): S_OK, or S_FALSE with NULL.
    STDMETHOD(GetContentType)(LPCSTR* ppszType) PURE;
    // Sent with a request header by FlushHeader.
    STDMETHOD(SetQualityFactor)(double dQualityFactor) PURE;
    // The Content-Length of the header; 0 (S_FALSE) when unknown.
    STDMETHOD(GetContentLength)(int* pnLength) PURE;
    // The status code of a response; 0 (S_FALSE) for a request or before the status line.
    STDMETHOD(GetStatusCode)(int* pnStatus) PURE;
    // Sent with a request header by FlushHeader.
    STDMETHOD(SetUserID)(LPCSTR pszUserID) PURE;
    // A field by its number (3 Content-Length, 4 Content-Type, 7 Expires,
    // 8 Last-Modified, 16 Location, 45 WWW-Authenticate, 46 Content-Disposition,
    // 53 Accept-Ranges).
    STDMETHOD(GetFieldByNumber)(int nField, IVP_FieldBase** ppField) PURE;
    // A field by name: "RequestLine:", "URI", a header name, or a header name
    // followed by n for its (n+1)th occurrence ("Set-Cookie", "Set-Cookie1", ...).
    STDMETHOD(GetField)(LPCSTR pszName, IVP_FieldBase** ppField) PURE;
    // The field's value text (borrowed, never NULL).
    STDMETHOD_(LPCSTR, GetValue)() PURE;
    // The field's value as an HTTP date in seconds since 1970; -1 (S_FALSE) when it is none.
    STDMETHOD(GetTime)(int* pnTime) PURE;
    // The Content-Length that FlushHeader writes in place of the received one.
    STDMETHOD(SetContentLength)(int nLength) PURE;
};

#pragma once

// Automation: BSTR texts, VARIANT values, IDispatch with DISPPARAMS and
// connection points, as far as the browser's objects and their events use
// them. See platform/com/README.md for what is emulated.

#include <platform/com.h>

// --- BSTR ------------------------------------------------------------------------------
// A counted UTF-16 text: the byte length sits in the 4 bytes before the
// first character and a NUL follows the last, so a BSTR is also a C text
// (unless it holds NULs). NULL is the empty text everywhere a BSTR is read.
using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

// A copy of the NUL-terminated text psz (NULL gives NULL).
VXAPI BSTR SysAllocString(const OLECHAR* psz);
// ui characters copied from strIn (or left zero when strIn is NULL).
VXAPI BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// len bytes copied from psz (or left zero when psz is NULL): a BSTR that
// carries bytes, whose character length is len / 2.
VXAPI BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replaces *pbstr by a copy of psz, freeing the old text; FALSE when memory
// runs out (the old text is then kept).
VXAPI INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
VXAPI INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
VXAPI void SysFreeString(BSTR bstrString);
// Length in characters and in bytes; 0 for NULL.
VXAPI UINT SysStringLen(BSTR pbstr);
VXAPI UINT SysStringByteLen(BSTR bstr);

// --- VARIANT ------------------------------------------------------------------------------
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using DATE = double;
using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;

#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF
};

struct IDispatch;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        FLOAT fltVal;
        double dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        LONG* plVal;
        SHORT* piVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        PVOID byref;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

#define V_VT(v) ((v)->vt)
#define V_BSTR(v) ((v)->bstrVal)
#define V_I4(v) ((v)->lVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_VARIANTREF(v) ((v)->pvarVal)

#define DISP_E_UNKNOWNINTERFACE VX_HR(0x80020001)
#define DISP_E_MEMBERNOTFOUND VX_HR(0x80020003)
#define DISP_E_PARAMNOTFOUND VX_HR(0x80020004)
#define DISP_E_TYPEMISMATCH VX_HR(0x80020005)
#define DISP_E_UNKNOWNNAME VX_HR(0x80020006)
#define DISP_E_NONAMEDARGS VX_HR(0x80020007)
#define DISP_E_BADVARTYPE VX_HR(0x80020008)
#define DISP_E_EXCEPTION VX_HR(0x80020009)
#define DISP_E_OVERFLOW VX_HR(0x8002000A)
#define DISP_E_BADINDEX VX_HR(0x8002000B)
#define DISP_E_BADPARAMCOUNT VX_HR(0x8002000E)

// VT_EMPTY, nothing else touched.
VXAPI void VariantInit(VARIANTARG* pvarg);
// Frees what the value owns (a BSTR; a reference on an interface) and makes it
// VT_EMPTY. A by-reference value owns nothing. DISP_E_BADVARTYPE for a type
// not listed above (the value is then left alone).
VXAPI HRESULT VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies: a BSTR is duplicated, an interface
// gets a reference; a by-reference value copies the reference.
VXAPI HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Like VariantCopy, but a by-reference source is copied as the value it
// points at.
VXAPI HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts between the scalar types, VT_BOOL and VT_BSTR (by-reference
// sources are read through; wFlags are ignored): a number text for the
// integers (DISP_E_TYPEMISMATCH when it is not one, DISP_E_OVERFLOW when it
// does not fit), "True"/"False" and a number for VT_BOOL; VT_EMPTY gives 0,
// FALSE or the empty text. The destination may be the source.
VXAPI HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);

// --- IDispatch ---------------------------------------------------------------------------
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

// The arguments in reverse order: rgvarg[cArgs - 1] is the first.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Type information is never built here: GetTypeInfo answers E_NOTIMPL, so
// the interface is only named.
struct ITypeInfo;

// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IDispatch : IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
    STDMETHOD(Invoke)
    (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
     EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};
using LPDISPATCH = IDispatch*;

// --- Connection points ---------------------------------------------------------------------
// A source object (IConnectionPointContainer) hands out one connection point
// per outgoing interface; a sink Advises with its IUnknown and gets a cookie
// that Unadvise takes back.

#define CONNECT_E_NOCONNECTION VX_HR(0x80040200)
#define CONNECT_E_ADVISELIMIT VX_HR(0x80040201)
#define CONNECT_E_CANNOTCONNECT VX_HR(0x80040202)

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IConnectionPoint;
struct IConnectionPointContainer;

// {B196B287-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B285-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B286-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B284-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct IEnumConnections : IUnknown {
    STDMETHOD(Next)(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cConnections) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumConnections** ppEnum) PURE;
};

struct IEnumConnectionPoints : IUnknown {
    STDMETHOD(Next)(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cConnections) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumConnectionPoints** ppEnum) PURE;
};

struct IConnectionPoint : IUnknown {
    STDMETHOD(GetConnectionInterface)(IID* pIID) PURE;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) PURE;
    STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) PURE;
    STDMETHOD(Unadvise)(DWORD dwCookie) PURE;
    STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) PURE;
};

struct IConnectionPointContainer : IUnknown {
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) PURE;
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) PURE;
};

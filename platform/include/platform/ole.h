#pragma once

// The OLE and shell interfaces that objects hosted by the browser answer or
// ask for: services, sites, windows, commands, persistence, input focus, the
// band interfaces, and storage media (STGMEDIUM) with streams on global
// memory. See platform/com/README.md.

#include <platform/automation.h>
#include <platform/windows.h>

// --- Storage media --------------------------------------------------------------------------
enum TYMED : DWORD {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64
};

struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IUnknown* pstg;
    };
    // When set, releasing the medium releases this object instead of freeing
    // the data: the data belongs to it.
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

// Frees what the medium holds (GlobalFree, Release, CoTaskMemFree of a file
// name; the file itself is kept) or releases pUnkForRelease, then empties it.
VXAPI void ReleaseStgMedium(LPSTGMEDIUM pmedium);

// A stream over a global memory block: reads and writes at the stream's
// position, growing the block as needed (GlobalAlloc'ed when hGlobal is NULL).
// With fDeleteOnRelease the block is freed with the last reference.
VXAPI HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream from CreateStreamOnHGlobal; E_INVALIDARG for any
// other stream.
VXAPI HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);

// --- Services and sites ------------------------------------------------------------------------
// {6D5140C1-7436-11CE-8034-00AA006009FA}
inline constexpr IID IID_IServiceProvider = {
    0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
// {FC4801A3-2BA9-11CF-A229-00AA003D7352}
inline constexpr IID IID_IObjectWithSite = {
    0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};

#define SVC_E_UNKNOWNSERVICE E_NOINTERFACE

struct IServiceProvider : IUnknown {
    STDMETHOD(QueryService)(REFGUID guidService, REFIID riid, void** ppvObject) PURE;
};

struct IObjectWithSite : IUnknown {
    STDMETHOD(SetSite)(IUnknown* pUnkSite) PURE;
    STDMETHOD(GetSite)(REFIID riid, void** ppvSite) PURE;
};

// --- Windows and commands ------------------------------------------------------------------------
// {00000114-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleWindow = {
    0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {B722BCCB-4E68-101B-A2BC-00AA00404770}
inline constexpr IID IID_IOleCommandTarget = {
    0xB722BCCB, 0x4E68, 0x101B, {0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70}};

struct IOleWindow : IUnknown {
    STDMETHOD(GetWindow)(HWND* phwnd) PURE;
    STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) PURE;
};

#define OLECMDF_SUPPORTED 0x1
#define OLECMDF_ENABLED 0x2
#define OLECMDEXECOPT_DODEFAULT 0
#define OLECMDERR_E_NOTSUPPORTED VX_HR(0x80040100)
#define OLECMDERR_E_UNKNOWNGROUP VX_HR(0x80040104)

struct OLECMD {
    ULONG cmdID;
    DWORD cmdf;
};

struct OLECMDTEXT {
    DWORD cmdtextf;
    ULONG cwActual;
    ULONG cwBuf;
    WCHAR rgwz[1];
};

struct IOleCommandTarget : IUnknown {
    STDMETHOD(QueryStatus)
    (const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[], OLECMDTEXT* pCmdText) PURE;
    STDMETHOD(Exec)
    (const GUID* pguidCmdGroup, DWORD nCmdID, DWORD nCmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) PURE;
};

// --- Persistence ---------------------------------------------------------------------------------
// {0000010C-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersist = {
    0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000109-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistStream = {
    0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IPersist : IUnknown {
    STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};

struct IPersistStream : IPersist {
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(Load)(IStream* pStm) PURE;
    STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) PURE;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pcbSize) PURE;
};

// --- Input focus ---------------------------------------------------------------------------------
// {68284FAA-6A48-11D0-8C78-00C04FD918B4}
inline constexpr IID IID_IInputObject = {
    0x68284FAA, 0x6A48, 0x11D0, {0x8C, 0x78, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xB4}};
// {F1DB8392-7331-11D0-8C99-00A0C92DBFE8}
inline constexpr IID IID_IInputObjectSite = {
    0xF1DB8392, 0x7331, 0x11D0, {0x8C, 0x99, 0x00, 0xA0, 0xC9, 0x2D, 0xBF, 0xE8}};

struct IInputObject : IUnknown {
    STDMETHOD(UIActivateIO)(BOOL fActivate, LPMSG pMsg) PURE;
    STDMETHOD(HasFocusIO)() PURE;
    STDMETHOD(TranslateAcceleratorIO)(LPMSG pMsg) PURE;
};

struct IInputObjectSite : IUnknown {
    STDMETHOD(OnFocusChangeIS)(IUnknown* punkObj, BOOL fSetFocus) PURE;
};

// --- Bands ---------------------------------------------------------------------------------------
// {012DD920-7B26-11D0-8CA9-00A0C92DBFE8}
inline constexpr IID IID_IDockingWindow = {
    0x012DD920, 0x7B26, 0x11D0, {0x8C, 0xA9, 0x00, 0xA0, 0xC9, 0x2D, 0xBF, 0xE8}};
// {EB0FE172-1A3A-11D0-89B3-00A0C90A90AC}
inline constexpr IID IID_IDeskBand = {
    0xEB0FE172, 0x1A3A, 0x11D0, {0x89, 0xB3, 0x00, 0xA0, 0xC9, 0x0A, 0x90, 0xAC}};

struct POINTL {
    LONG x;
    LONG y;
};

using COLORREF = DWORD;

// What GetBandInfo fills, by the bits of dwMask.
#define DBIM_MINSIZE 0x0001
#define DBIM_MAXSIZE 0x0002
#define DBIM_INTEGRAL 0x0004
#define DBIM_ACTUAL 0x0008
#define DBIM_TITLE 0x0010
#define DBIM_MODEFLAGS 0x0020
#define DBIM_BKCOLOR 0x0040

#define DBIMF_NORMAL 0x0000
#define DBIMF_VARIABLEHEIGHT 0x0008
#define DBIMF_BKCOLOR 0x0040

#define DBIF_VIEWMODE_NORMAL 0x0000
#define DBIF_VIEWMODE_VERTICAL 0x0001

struct DESKBANDINFO {
    DWORD dwMask;
    POINTL ptMinSize;
    POINTL ptMaxSize;
    POINTL ptIntegral;
    POINTL ptActual;
    WCHAR wszTitle[256];
    DWORD dwModeFlags;
    COLORREF crBkgnd;
};

struct IDockingWindow : IOleWindow {
    STDMETHOD(ShowDW)(BOOL fShow) PURE;
    STDMETHOD(CloseDW)(DWORD dwReserved) PURE;
    STDMETHOD(ResizeBorderDW)(LPCRECT prcBorder, IUnknown* punkToolbarSite, BOOL fReserved) PURE;
};

struct IDeskBand : IDockingWindow {
    STDMETHOD(GetBandInfo)(DWORD dwBandID, DWORD dwViewMode, DESKBANDINFO* pdbi) PURE;
};

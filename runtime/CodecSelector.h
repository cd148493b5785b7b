#pragma once

// CCodecSelector: the engine selection operations of the codec adapter, on
// the codec table. Candidates is NULL (every registered engine, in table
// order) or points at a list as GetCodecList fills it, with its count. The
// out class identifier and the initialisation data may be NULL.
//
// An engine comes back only with S_OK. When nothing fits and no universal
// engine loads, the result may be S_FALSE with *ppEngine NULL: callers test
// the engine pointer, not only the result.

#include "interfaces/IVPEngine.h"
#include "runtime/ProcessorStreamBase.h"

class CCodecSelector : public CProcessorStreamBase {
public:
    STDMETHOD(Unused4)() { return E_NOTIMPL; }
    STDMETHOD(Unused5)() { return E_NOTIMPL; }
    // The first candidate with an entry of that type code that loads; the
    // initialisation data gets the requested code and the entry's flags.
    STDMETHOD(SelectEngineByType)
    (CLSID** ppCandidates, DWORD nCount, CLSID* pClsid, INT nType, VPENGINE_INITDATA* pInitData,
     IVPEngine** ppEngine);
    // The same by MIME text; the initialisation data gets the entry's code.
    STDMETHOD(SelectEngineByMimeType)
    (CLSID** ppCandidates, DWORD nCount, CLSID* pClsid, LPCSTR pszMimeType, VPENGINE_INITDATA* pInitData,
     IVPEngine** ppEngine);
    // A copy of every registered class identifier in table order, from malloc.
    STDMETHOD(GetCodecList)(CLSID** ppList, DWORD* pnCount);
    STDMETHOD(SelectUniversalEngine)
    (CLSID** ppCandidates, DWORD nCount, CLSID* pClsid, IVPEngine** ppEngine, DWORD* pdwFlags);
    // The same by the extension of a file name (the text after its last '.').
    STDMETHOD(SelectEngineByExtension)
    (CLSID** ppCandidates, DWORD nCount, CLSID* pClsid, LPCSTR pszFileName, VPENGINE_INITDATA* pInitData,
     IVPEngine** ppEngine);
    STDMETHOD(Unused6)() { return E_NOTIMPL; }
    STDMETHOD(SetCompCtl)(ICompCtl* pCompCtl);

protected:
    ICompCtl* m_pCompCtl = nullptr; // not reference-counted: its owner keeps it alive
};

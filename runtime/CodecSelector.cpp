/*
 * Picks a codec engine for a type code, a MIME text or a file name and loads it. The three
 * searches wrap their test in a Matcher and hand it to CEngineSearch, which tries the candidates
 * in order and turns to SelectUniversalEngine when none both fits and loads. The selections and
 * the list copy first make sure that the codec table is built, because the candidates are pointers
 * into it. An engine reaches the caller through ppEngine, which is set to NULL before the search
 * so that an early failure leaves no stale pointer.
 */
#include "runtime/CodecSelector.h"

#include "runtime/CodecTable.h"
#include "runtime/VPGetClassObject.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Whether an entry fits, with the type code and flags the match gives.
using Matcher = std::function<bool(const CODEC_INFO&, INT*, DWORD*)>;

// The entries to walk: the candidates in list order, or the whole table.
std::vector<const CODEC_INFO*> Candidates(CLSID** ppCandidates, DWORD nCount) {
    // The pointers stay good after the return because a built table no longer changes.
    std::vector<const CODEC_INFO*> entries;
    if (!ppCandidates) {
        for (const CODEC_INFO& info : GetCodecTable())
            entries.push_back(&info);
        return entries;
    }
    // A list pointer that holds NULL gives no candidates at all, unlike a NULL ppCandidates, which
    // means the whole table. An identifier without a table entry is dropped, so the result may be
    // shorter than nCount.
    for (DWORD i = 0; *ppCandidates && i < nCount; ++i)
        if (const CODEC_INFO* info = FindCodecEntry((*ppCandidates)[i]))
            entries.push_back(info);
    return entries;
}

HRESULT LoadEngine(const CODEC_INFO& info, IVPEngine** ppEngine) {
    return VPGetClassObject(info.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IVPEngine,
                            reinterpret_cast<void**>(ppEngine));
}

// The type code is replaced but the flags are ORed in, so bits that the caller has set beforehand
// survive the selection.
void Apply(VPENGINE_INITDATA* pInitData, INT nType, DWORD dwFlags) {
    if (pInitData) {
        pInitData->nType = nType;
        pInitData->dwFlags |= dwFlags;
    }
}

// Holds the arguments of one selection for the length of one Run call. It keeps references and raw
// pointers and owns none of them, so it must not outlive the call that created it.
class CEngineSearch {
public:
    CEngineSearch(CCodecSelector& selector, CLSID** ppCandidates, DWORD nCount, CLSID* pClsid,
                  VPENGINE_INITDATA* pInitData, IVPEngine** ppEngine)
        : m_selector(selector), m_ppCandidates(ppCandidates), m_nCount(nCount), m_pClsid(pClsid),
          m_pInitData(pInitData), m_ppEngine(ppEngine) {}

    // The first matching candidate that loads; else the universal engine,
    // with nFallbackType as the type code.
    HRESULT Run(const Matcher& match, bool bUseMatchedType, INT nRequestedType, INT nFallbackType) {
        for (const CODEC_INFO* info : Candidates(m_ppCandidates, m_nCount)) {
            // Both values start afresh for each candidate, so an entry that matched but did not
            // load leaves nothing behind for the next one.
            INT nType = nRequestedType;
            DWORD dwFlags = 0;
            // The match is tested before the load, so engines that do not fit are not loaded. A
            // matching engine that fails to load does not end the search.
            if (!match(*info, &nType, &dwFlags) || LoadEngine(*info, m_ppEngine) != S_OK)
                continue;
            if (m_pClsid)
                *m_pClsid = info->clsid;
            // A search by text takes the code of the matched entry, for example 4 from an entry
            // registered with type 4. A search by type code keeps the code that was asked for.
            Apply(m_pInitData, bUseMatchedType ? nType : nRequestedType, dwFlags);
            return S_OK;
        }
        DWORD dwUniversalFlags = 0;
        // The fallback walks the same candidates again, so a caller's restriction to certain
        // engines also holds for the universal engine.
        const HRESULT hr = m_selector.SelectUniversalEngine(m_ppCandidates, m_nCount, m_pClsid, m_ppEngine,
                                                            &dwUniversalFlags);
        // The type code is written even when no engine came back, but the flags are added only
        // when there is an engine to use them.
        Apply(m_pInitData, nFallbackType, *m_ppEngine ? dwUniversalFlags : 0);
        return hr;
    }

private:
    CCodecSelector& m_selector;
    CLSID** m_ppCandidates;
    DWORD m_nCount;
    CLSID* m_pClsid;
    VPENGINE_INITDATA* m_pInitData;
    IVPEngine** m_ppEngine;
};

} // namespace

STDMETHODIMP CCodecSelector::SelectEngineByType(CLSID** ppCandidates, DWORD nCount, CLSID* pClsid, INT nType,
                                                VPENGINE_INITDATA* pInitData, IVPEngine** ppEngine) {
    if (!ppEngine)
        return E_FAIL;
    *ppEngine = nullptr;
    if (FAILED(EnsureCodecTable()))
        return E_FAIL;
    // The type code parameter is left unused: the requested code is already known and Run passes
    // it on itself.
    const Matcher match = [nType](const CODEC_INFO& info, INT*, DWORD* pdwFlags) {
        return MatchCodecType(info, nType, pdwFlags);
    };
    return CEngineSearch(*this, ppCandidates, nCount, pClsid, pInitData, ppEngine)
        .Run(match, false, nType, nType);
}

STDMETHODIMP CCodecSelector::SelectEngineByMimeType(CLSID** ppCandidates, DWORD nCount, CLSID* pClsid,
                                                    LPCSTR pszMimeType, VPENGINE_INITDATA* pInitData,
                                                    IVPEngine** ppEngine) {
    if (!ppEngine)
        return E_FAIL;
    *ppEngine = nullptr;
    if (FAILED(EnsureCodecTable()))
        return E_FAIL;
    const Matcher match = [pszMimeType](const CODEC_INFO& info, INT* pnType, DWORD* pdwFlags) {
        return MatchCodecMimeType(info, pszMimeType, pnType, pdwFlags);
    };
    return CEngineSearch(*this, ppCandidates, nCount, pClsid, pInitData, ppEngine).Run(match, true, 0, 0);
}

STDMETHODIMP CCodecSelector::SelectEngineByExtension(CLSID** ppCandidates, DWORD nCount, CLSID* pClsid,
                                                     LPCSTR pszFileName, VPENGINE_INITDATA* pInitData,
                                                     IVPEngine** ppEngine) {
    if (!ppEngine)
        return E_FAIL;
    *ppEngine = nullptr;
    if (FAILED(EnsureCodecTable()))
        return E_FAIL;
    // Only the text after the last dot counts: "a.tar.gz" is matched as "gz". A name that ends in
    // a dot gives an empty text, in which no registered fragment occurs.
    const char* dot = pszFileName ? std::strrchr(pszFileName, '.') : nullptr;
    // A name without a dot has no extension to match: straight to the universal engine.
    const Matcher match = [dot](const CODEC_INFO& info, INT* pnType, DWORD* pdwFlags) {
        return dot && MatchCodecExtension(info, dot + 1, pnType, pdwFlags);
    };
    return CEngineSearch(*this, ppCandidates, nCount, pClsid, pInitData, ppEngine).Run(match, true, 0, 0);
}

STDMETHODIMP CCodecSelector::SelectUniversalEngine(CLSID** ppCandidates, DWORD nCount, CLSID* pClsid,
                                                   IVPEngine** ppEngine, DWORD* pdwFlags) {
    if (!ppEngine)
        return E_FAIL;
    *ppEngine = nullptr;
    if (FAILED(EnsureCodecTable()))
        return E_FAIL;
    // Keeps the result of the latest load attempt; E_FAIL stands when no universal entry was met.
    HRESULT hrLast = E_FAIL;
    for (const CODEC_INFO* info : Candidates(ppCandidates, nCount)) {
        if (!info->dwUniversal)
            continue;
        hrLast = LoadEngine(*info, ppEngine);
        if (hrLast != S_OK)
            continue;
        if (pClsid)
            *pClsid = info->clsid;
        // Written only on success, so a caller that reads the flags after a failure sees its own
        // initial value.
        if (pdwFlags)
            *pdwFlags = info->dwUniversalFlags;
        return S_OK;
    }
    if (ppCandidates)
        return E_FAIL;
    // Without candidates the answer depends on the table's last entry: no
    // universal engine there is "nothing to do" (S_FALSE), a universal one
    // that did not load is its loader's failure.
    const std::vector<CODEC_INFO>& table = GetCodecTable();
    // The table has at least one entry here, since building it fails for an empty key, so back()
    // is valid. If the last entry is universal, it was also the last one tried and hrLast is its
    // result. With an earlier universal engine that failed and a last entry that is not universal,
    // the answer is S_FALSE.
    return table.back().dwUniversal ? hrLast : S_FALSE;
}

STDMETHODIMP CCodecSelector::GetCodecList(CLSID** ppList, DWORD* pnCount) {
    if (!ppList || !pnCount)
        return E_FAIL;
    *ppList = nullptr;
    *pnCount = 0;
    if (FAILED(EnsureCodecTable()))
        return E_FAIL;
    const std::vector<CODEC_INFO>& table = GetCodecTable();
    // The caller owns the block and releases it with free. Entries with GUID_NULL are copied too,
    // which keeps the positions equal to those of the table; Candidates drops them when the list
    // comes back.
    auto* list = static_cast<CLSID*>(std::malloc(table.size() * sizeof(CLSID)));
    if (!list)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < table.size(); ++i)
        list[i] = table[i].clsid;
    *ppList = list;
    *pnCount = static_cast<DWORD>(table.size());
    return S_OK;
}

STDMETHODIMP CCodecSelector::SetCompCtl(ICompCtl* pCompCtl) {
    m_pCompCtl = pCompCtl;
    return S_OK;
}

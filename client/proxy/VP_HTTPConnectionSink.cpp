// VP_HTTPConnection as the sink of its response processor and the owner
// (ICompCtl) of its codec adapter and its compressor. Everything here runs
// on the connection's worker, inside the calls the connection makes to them.
#include "client/proxy/LastModifiedLine.h"
#include "client/proxy/VP_HTTPConnection.h"
#include "runtime/WinErrorException.h"

#include <algorithm>

STDMETHODIMP VP_HTTPConnection::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown) {
        *ppv = static_cast<IProcessorSink*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) VP_HTTPConnection::AddRef() {
    return ++m_nSinkRefs;
}

// The manager owns the connection and gives it up when its worker ends; a
// plug-in's last Release must not free it under the manager and the worker.
STDMETHODIMP_(ULONG) VP_HTTPConnection::Release() {
    const ULONG nRefs = m_nSinkRefs.load();
    return nRefs > 1 ? --m_nSinkRefs : 1;
}

STDMETHODIMP VP_HTTPConnection::OnField(int nField, IVP_FieldBase* pField, DWORD dwCookie, DWORD,
                                        LPCSTR* ppszText, DWORD* pcbText) {
    if (!pField || dwCookie != VP_HTTPCONNECTION_RESPONSE)
        return S_OK;
    if (nField == 3) {
        int nLength = 0;
        m_bContentLengthKnown = pField->GetContentLength(&nLength) == S_OK;
        m_nContentLength = m_bContentLengthKnown ? nLength : 0;
    } else if (nField == 8) {
        m_sLastModified.clear();
        IVP_FieldBase* pLastModified = nullptr;
        int nTime = -1;
        if (pField->GetField("Last-Modified", &pLastModified) == S_OK && pLastModified &&
            SUCCEEDED(pLastModified->GetTime(&nTime)) && nTime != -1 && ppszText) {
            m_sLastModified = ShiftedLastModifiedLine(nTime, m_QF);
            *ppszText = m_sLastModified.c_str();
            if (pcbText)
                *pcbText = static_cast<DWORD>(m_sLastModified.size());
        }
    }
    return S_OK;
}

STDMETHODIMP VP_HTTPConnection::CreateStream(VPCREATESTREAM_PARAMS crsParam) {
    const DWORD dwFlags = crsParam.dwFlags;
    if (!crsParam.pdwMode || !crsParam.pdwKind || !crsParam.ppStream || !(dwFlags & VPSTREAM_KIND_1) ||
        !(dwFlags & (VPSTREAM_MODE_DIRECT | VPSTREAM_MODE_DELAYED)))
        return E_FAIL;
    if (crsParam.ppBackupStream)
        *crsParam.ppBackupStream = nullptr;
    *crsParam.ppStream = nullptr;
    *crsParam.pdwKind = 1;
    m_dwStreamType = crsParam.dwType;
    try {
        const BOOL bPassThrough = crsParam.dwSource == VPSTREAM_SOURCE_PASSTHROUGH;
        switch (crsParam.dwType) {
        case VPSTREAM_TYPE_COMPRESSED:
            // The request body as the compressor made it. Its head waits for
            // the size (WriteReady) unless the body passes as it is.
            if (bPassThrough && (dwFlags & VPSTREAM_MODE_DIRECT)) {
                *crsParam.pdwMode = VPSTREAM_MODE_DIRECT;
                ThrowOnFailure(m_pRequestProcessor->FlushHeader(m_pServerEndPoint),
                               "m_pRequestProcessor->FlushHeader(m_pServerEndPoint)");
            } else if (dwFlags & VPSTREAM_MODE_DELAYED) {
                *crsParam.pdwMode = VPSTREAM_MODE_DELAYED;
            } else {
                return E_FAIL;
            }
            m_CompressedBody.SetTarget(m_pServerEndPoint, CRequestBodyStream::kUnbounded, FALSE);
            *crsParam.ppStream = &m_CompressedBody;
            return S_OK;
        case VPSTREAM_TYPE_DECOMPRESSED:
            // A plain body passes at once, with the length it came with; a
            // decoded one is held until its size is known.
            if (!bPassThrough && crsParam.pParam && crsParam.pParam->szMimeType[0]) {
                const char* pszType = crsParam.pParam->szMimeType;
                m_sDecodedType.assign(pszType,
                                      std::find(pszType, pszType + sizeof crsParam.pParam->szMimeType, '\0'));
            }
            if (bPassThrough && m_bContentLengthKnown)
                m_pResponseField->SetContentLength(m_nContentLength);
            if ((bPassThrough || !(dwFlags & VPSTREAM_MODE_DELAYED)) && (dwFlags & VPSTREAM_MODE_DIRECT)) {
                *crsParam.pdwMode = VPSTREAM_MODE_DIRECT;
                FlushResponseHead();
            } else if (dwFlags & VPSTREAM_MODE_DELAYED) {
                *crsParam.pdwMode = VPSTREAM_MODE_DELAYED;
            } else {
                return E_FAIL;
            }
            *crsParam.ppStream = &m_BrowserStream;
            return S_OK;
        default:
            return E_FAIL;
        }
    } catch (...) {
        return HResultFromCurrentException();
    }
}

STDMETHODIMP VP_HTTPConnection::WriteReady(VPWRITEREADY_PARAMS Params) {
    if (!Params.ppStream)
        return E_FAIL;
    if (Params.ppBackupStream)
        *Params.ppBackupStream = nullptr;
    *Params.ppStream = nullptr;
    try {
        switch (m_dwStreamType) {
        case 0:
            if (Params.dwCode == 2) {
                *Params.ppStream = &m_BrowserStream;
                FlushResponseHead();
            }
            break;
        case VPSTREAM_TYPE_COMPRESSED:
            if (Params.dwCode == 2)
                m_bServerClosed = TRUE;
            else
                ThrowOnFailure(m_pRequestField->SetContentLength(static_cast<int>(Params.dwSize)),
                               "m_pRequestField->SetContentLength(param.dwSize)");
            ThrowOnFailure(m_pRequestProcessor->FlushHeader(m_pServerEndPoint),
                           "m_pRequestProcessor->FlushHeader(m_pServerEndPoint)");
            *Params.ppStream = &m_CompressedBody;
            break;
        case VPSTREAM_TYPE_DECOMPRESSED:
            // The browser gets the decoded size: the length the server sent
            // was the compressed body's.
            m_pResponseField->SetContentLength(Params.dwCode == 2 && m_bContentLengthKnown &&
                                                       m_nContentLength != 0
                                                   ? m_nContentLength
                                                   : static_cast<int>(Params.dwSize));
            *Params.ppStream = &m_BrowserStream;
            FlushResponseHead();
            break;
        default:
            break;
        }
    } catch (...) {
        return HResultFromCurrentException();
    }
    return S_OK;
}

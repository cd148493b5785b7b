#include "streamhelper/SpillStream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <unistd.h>

namespace {

constexpr size_t kMaxPath = 259;

// The first three bytes of the prefix (whole UTF-8 characters), "vlx" without one.
std::string ShortPrefix(LPCSTR pszPrefix) {
    if (!pszPrefix || !*pszPrefix)
        return "vlx";
    const std::string prefix(pszPrefix, std::min<size_t>(std::strlen(pszPrefix), 3));
    size_t length = 0;
    for (size_t i = 0; i < prefix.size();) {
        const auto c = static_cast<unsigned char>(prefix[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (i + n > prefix.size())
            break; // a character that does not fit whole
        i += n;
        length = i;
    }
    // A prefix may not lead the name out of its directory.
    std::string result = prefix.substr(0, length);
    std::replace(result.begin(), result.end(), '/', '_');
    return result;
}

std::string TemporaryDirectory(LPCSTR pszPath) {
    if (pszPath && *pszPath)
        return pszPath;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec ? "." : dir.string();
}

} // namespace

CSpillStream::~CSpillStream() {
    if (m_bKeepName)
        m_file.Delete();
}

bool CSpillStream::OpenTemporaryFile(bool bDeleteNow) {
    return m_file.CreateTemporary(m_dir, m_prefix, bDeleteNow);
}

HRESULT CSpillStream::Open(LPCSTR pszPath, LPCSTR pszPrefix, DWORD dwMemoryLimit) {
    const bool bDeleteOnRelease = m_dwFlags & STGM_DELETEONRELEASE, bKeep = m_dwFlags & VPSTGM_KEEPFILE;
    if (!m_bTemporary) {
        if (!pszPath || std::strlen(pszPath) > kMaxPath)
            return E_FAIL;
        const bool bWrite = m_dwFlags & STGM_READWRITE;
        const DWORD access = VX_GENERIC_READ | (bWrite ? VX_GENERIC_WRITE : 0);
        const DWORD disposition = !bWrite                     ? VX_OPEN_EXISTING
                                  : (m_dwFlags & STGM_CREATE) ? VX_CREATE_ALWAYS
                                                              : VX_TRUNCATE_EXISTING;
        const DWORD flags = bDeleteOnRelease && !bKeep ? VX_FILE_FLAG_DELETE_ON_CLOSE : 0;
        if (!m_file.Open(pszPath, access, disposition, flags))
            return E_FAIL;
        m_bKeepName = bDeleteOnRelease && bKeep;
        return S_OK;
    }
    m_dir = TemporaryDirectory(pszPath);
    m_prefix = ShortPrefix(pszPrefix);
    if (m_dir.size() + m_prefix.size() + 2 >= kMaxPath + 1)
        return E_FAIL;
    if (!bDeleteOnRelease || bKeep || dwMemoryLimit == 0) {
        // A temporary file never outlives its stream: with bit 30 its name
        // stays until release, otherwise it goes at once.
        m_bKeepName = bKeep;
        return OpenTemporaryFile(!bKeep) ? S_OK : E_FAIL;
    }
    try {
        m_memory.assign(dwMemoryLimit, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool CSpillStream::MoveToFile() {
    if (!InMemory())
        return true;
    if (!OpenTemporaryFile(true) || !m_file.Write(m_memory.data(), m_dwMemorySize) ||
        !m_file.Seek(m_dwPosition, SEEK_SET, nullptr)) {
        m_file.Close();
        return false;
    }
    m_memory = {};
    return true;
}

STDMETHODIMP CSpillStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (!pv)
        return E_INVALIDARG;
    if (cb == 0)
        return S_OK;
    if (pcbRead)
        *pcbRead = 0;
    DWORD count = 0;
    if (InMemory()) {
        count = m_dwPosition < m_dwMemorySize ? std::min<DWORD>(cb, m_dwMemorySize - m_dwPosition) : 0;
        std::memcpy(pv, m_memory.data() + m_dwPosition, count);
        m_dwPosition += count;
    } else if (!m_file.Read(pv, cb, &count)) {
        return STG_E_READFAULT;
    }
    if (pcbRead)
        *pcbRead = count;
    return S_OK;
}

STDMETHODIMP CSpillStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (!pv || cb == 0)
        return S_OK;
    if (pcbWritten)
        *pcbWritten = 0;
    if (InMemory() && static_cast<ULONGLONG>(m_dwPosition) + cb < m_memory.size()) {
        std::memcpy(m_memory.data() + m_dwPosition, pv, cb);
        m_dwPosition += cb;
        m_dwMemorySize = std::max(m_dwMemorySize, m_dwPosition);
    } else if (!MoveToFile() || !m_file.Write(pv, cb)) {
        return STG_E_MEDIUMFULL;
    }
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP CSpillStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    if (plibNewPosition)
        plibNewPosition->QuadPart = 0;
    if (dwOrigin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    if (InMemory() && dlibMove.HighPart == 0) {
        ULONGLONG target = dlibMove.LowPart;
        if (dwOrigin == STREAM_SEEK_CUR)
            target += m_dwPosition;
        else if (dwOrigin == STREAM_SEEK_END)
            target += m_dwMemorySize;
        if (target < m_memory.size()) {
            m_dwPosition = static_cast<DWORD>(target);
            if (plibNewPosition)
                plibNewPosition->QuadPart = target;
            return S_OK;
        }
    }
    // A target beyond the memory, and every negative move, go to the file.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    ULONGLONG at = 0;
    if (!MoveToFile() || !m_file.Seek(dlibMove.QuadPart, kWhence[dwOrigin], &at))
        return STG_E_SEEKERROR;
    if (plibNewPosition)
        plibNewPosition->QuadPart = at;
    return S_OK;
}

STDMETHODIMP CSpillStream::SetSize(ULARGE_INTEGER libNewSize) {
    ULARGE_INTEGER position{};
    LARGE_INTEGER zero{}, target{};
    target.QuadPart = static_cast<LONGLONG>(std::min<ULONGLONG>(libNewSize.QuadPart, INT64_MAX));
    if (FAILED(Seek(zero, STREAM_SEEK_CUR, &position)))
        return STG_E_SEEKERROR;
    HRESULT hr = Seek(target, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) {
        if (InMemory()) {
            const DWORD newSize = static_cast<DWORD>(target.QuadPart);
            // Bytes cut off read as zero if the stream grows again.
            if (newSize < m_dwMemorySize)
                std::memset(m_memory.data() + newSize, 0, m_dwMemorySize - newSize);
            m_dwMemorySize = newSize;
        } else if (!m_file.Truncate()) {
            hr = STG_E_WRITEFAULT;
        }
    }
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
    if (FAILED(Seek(back, STREAM_SEEK_SET, nullptr)) && SUCCEEDED(hr))
        hr = STG_E_SEEKERROR;
    return hr;
}

STDMETHODIMP CSpillStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                  ULARGE_INTEGER* pcbWritten) {
    if (pcbRead)
        pcbRead->QuadPart = 0;
    if (pcbWritten)
        pcbWritten->QuadPart = 0;
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    std::vector<BYTE> chunk;
    try {
        chunk.resize(m_dwCopyChunk);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    DWORD left = cb.LowPart;
    while (left > 0) {
        const ULONG wanted = std::min<ULONG>(left, m_dwCopyChunk);
        ULONG read = 0;
        if (FAILED(Read(chunk.data(), wanted, &read)))
            return STG_E_READFAULT;
        ULONG written = 0;
        if (read > 0) {
            if (HRESULT hr = pstm->Write(chunk.data(), read, &written); FAILED(hr))
                return hr;
            if (written < read)
                return STG_E_MEDIUMFULL;
        }
        if (pcbRead)
            pcbRead->QuadPart += read;
        if (pcbWritten)
            pcbWritten->QuadPart += written;
        left -= read;
        if (read < wanted)
            break;
    }
    return S_OK;
}

STDMETHODIMP CSpillStream::Commit(DWORD) {
    return MoveToFile() && m_file.Flush() ? S_OK : STG_E_WRITEFAULT;
}

STDMETHODIMP CSpillStream::Stat(STATSTG* pstatstg, DWORD) {
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    *pstatstg = STATSTG{};
    ULONGLONG size = m_dwMemorySize;
    if (!InMemory() && !m_file.Size(&size))
        return VX_HR(0x800300FB); // STG_E_INVALIDHEADER
    pstatstg->cbSize.QuadPart = size;
    pstatstg->type = STGTY_STREAM;
    pstatstg->grfMode = m_dwFlags;
    return S_OK;
}

STDMETHODIMP CSpillStream::Clone(IStream** ppstm) {
    if (ppstm)
        *ppstm = nullptr;
    return E_NOTIMPL;
}

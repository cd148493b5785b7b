/*
 * Serves an IStream from a byte vector or a file handle, with INVALID_HANDLE_VALUE in m_hFile
 * marking memory mode. Open must come first; it opens a file at once or just stores the folder,
 * prefix and limit. In memory the position is m_dwPosition; after MoveToFile the platform's file
 * pointer takes over and m_dwPosition goes stale. Write, Seek, SetSize and Commit can cause that
 * move, while Read and Stat use whichever store is current.
 */
#include "streamhelper/SpillStream.h"

#include <platform/files.h>
#include <platform/kernel.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kMaxPath = MAX_PATH - 1;

// The first allocation for the content; later ones double, up to the limit.
constexpr size_t kFirstMemory = 4096;

// The first three bytes of the prefix (whole UTF-8 characters), "vlx" without one.
std::string ShortPrefix(const std::string& prefix) {
    if (prefix.empty())
        return "vlx";
    size_t length = 0;
    // The step n comes from the lead byte of a UTF-8 character. "vlxtest" gives "vlx"; two ASCII
    // letters and a two-byte character give just the letters, since 2 + 2 exceeds 3.
    for (size_t i = 0; i < std::min<size_t>(prefix.size(), 3);) {
        const auto c = static_cast<unsigned char>(prefix[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (i + n > 3)
            break; // a character that does not fit whole
        i += n;
        length = i;
    }
    // A prefix may not lead the name out of its folder.
    std::string result = prefix.substr(0, length);
    std::replace_if(
        result.begin(), result.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    return result;
}

// The given folder, else the system's temporary folder, else the current one.
std::string TemporaryDirectory(const std::string& dir) {
    if (!dir.empty())
        return dir;
    char path[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof path, path);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small, so a
    // length of sizeof path or more means no usable text.
    return length > 0 && length < sizeof path ? std::string(path, length) : ".";
}

// WriteFile can succeed with fewer bytes than asked; that counts as a failure here.
bool WriteAll(HANDLE hFile, const void* pv, DWORD cb) {
    DWORD written = 0;
    return WriteFile(hFile, pv, cb, &written, nullptr) && written == cb;
}

bool SetPosition(HANDLE hFile, LONGLONG position, DWORD method, ULONGLONG* pNewPosition) {
    LARGE_INTEGER move, at;
    move.QuadPart = position;
    if (!SetFilePointerEx(hFile, move, &at, method))
        return false;
    if (pNewPosition)
        *pNewPosition = static_cast<ULONGLONG>(at.QuadPart);
    return true;
}

} // namespace

CSpillStream::~CSpillStream() {
    if (InMemory())
        return;
    // The handle is closed first: Sharing never grants FILE_SHARE_DELETE, so removal by name needs
    // the file closed.
    CloseHandle(m_hFile);
    if (DeletesByName())
        DeleteFileA(m_fileName.c_str());
}

DWORD CSpillStream::Sharing() const {
    return m_dwFlags & (STGM_SHARE_EXCLUSIVE | STGM_SHARE_DENY_WRITE) ? 0
                                                                      : FILE_SHARE_READ | FILE_SHARE_WRITE;
}

// A temporary file never outlives its stream: with bit 30 it stays on disk
// until release, otherwise the platform removes it when it is closed. A named
// file goes only when delete-on-release asks for it.
DWORD CSpillStream::FileFlags() const {
    const bool bDeleteOnRelease = m_dwFlags & STGM_DELETEONRELEASE, bKeep = m_dwFlags & VPSTGM_KEEPFILE;
    if (!m_bTemporary && !bDeleteOnRelease)
        return FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;
    return bKeep ? FILE_ATTRIBUTE_TEMPORARY : FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY;
}

// True for the same flags for which FileFlags gives a file that must go no
// FILE_FLAG_DELETE_ON_CLOSE. The two conditions have to change together, or a file could be left
// behind.
bool CSpillStream::DeletesByName() const {
    return (m_bTemporary || (m_dwFlags & STGM_DELETEONRELEASE)) && (m_dwFlags & VPSTGM_KEEPFILE);
}

bool CSpillStream::OpenFile(DWORD dwFileFlags) {
    const bool bWrite = m_dwFlags & STGM_READWRITE;
    const DWORD access = GENERIC_READ | (bWrite ? GENERIC_WRITE : 0);
    // Opening for writing empties the file; STGM_CREATE only decides whether a missing one is
    // made. A temporary file works without it because GetTempFileNameA has already made the file
    // that TRUNCATE_EXISTING needs.
    const DWORD disposition = !bWrite                     ? OPEN_EXISTING
                              : (m_dwFlags & STGM_CREATE) ? CREATE_ALWAYS
                                                          : TRUNCATE_EXISTING;
    m_hFile = CreateFileA(m_fileName.c_str(), access, Sharing(), nullptr, disposition, dwFileFlags, nullptr);
    return !InMemory();
}

bool CSpillStream::MakeTemporaryFile() {
    char name[MAX_PATH];
    if (GetTempFileNameA(TemporaryDirectory(m_dir).c_str(), ShortPrefix(m_prefix).c_str(), 0, name) == 0)
        return false;
    m_fileName = name;
    return true;
}

HRESULT CSpillStream::Open(LPCSTR pszPath, LPCSTR pszPrefix, DWORD dwMemoryLimit) {
    if (!m_bTemporary) {
        if (!pszPath || std::strlen(pszPath) > kMaxPath)
            return E_FAIL;
        m_fileName = pszPath;
        return OpenFile(FileFlags()) ? S_OK : E_FAIL;
    }
    m_dir = pszPath ? pszPath : "";
    m_prefix = pszPrefix ? pszPrefix : "";
    // Memory mode needs delete-on-release, no keep flag and a limit above zero; otherwise the file
    // is made now.
    if (!(m_dwFlags & STGM_DELETEONRELEASE) || (m_dwFlags & VPSTGM_KEEPFILE) || dwMemoryLimit == 0) {
        if (!MakeTemporaryFile())
            return E_FAIL;
        if (OpenFile(FileFlags()))
            return S_OK;
        DeleteFileA(m_fileName.c_str()); // made by GetTempFileNameA, never opened
        return E_FAIL;
    }
    // Refuses an overlong folder and prefix before content depends on the later move. The full
    // prefix counts, not the shortened one: together they may have at most MAX_PATH - 3 bytes.
    if (m_dir.size() + m_prefix.size() + 2 >= MAX_PATH)
        return E_FAIL;
    m_dwMemoryLimit = dwMemoryLimit;
    return S_OK;
}

// Callers pass an end below m_dwMemoryLimit, so the cap never cuts below it. With a limit of
// 100000, the first 1000 bytes reserve 4096; a later end of 99999 reserves 99999, as twice 4096 is
// less.
bool CSpillStream::ReserveMemory(ULONGLONG end) {
    if (end <= m_memory.capacity())
        return true;
    // Doubling keeps the copies of a growing content few.
    const size_t capacity = std::min<size_t>(
        m_dwMemoryLimit, std::max<size_t>({static_cast<size_t>(end), 2 * m_memory.capacity(), kFirstMemory}));
    try {
        m_memory.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Does nothing once there is a file. On failure the stream stays in memory mode with m_memory and
// m_dwPosition unchanged; the memory is freed only after the content is copied and the file
// pointer set.
bool CSpillStream::MoveToFile() {
    if (!InMemory())
        return true;
    if (!MakeTemporaryFile())
        return false;
    m_hFile = CreateFileA(m_fileName.c_str(), GENERIC_READ | GENERIC_WRITE, Sharing(), nullptr, CREATE_ALWAYS,
                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY,
                          nullptr);
    if (InMemory()) {
        DeleteFileA(m_fileName.c_str());
        return false;
    }
    if (!WriteAll(m_hFile, m_memory.data(), static_cast<DWORD>(m_memory.size())) ||
        !SetPosition(m_hFile, m_dwPosition, FILE_BEGIN, nullptr)) {
        CloseHandle(m_hFile); // the file goes with it
        m_hFile = INVALID_HANDLE_VALUE;
        return false;
    }
    m_memory = std::vector<BYTE>(); // frees it: assigning {} would keep the capacity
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
        const size_t size = m_memory.size();
        // A position may lie past the end, and then size - m_dwPosition would wrap round. There
        // the call returns S_OK with a count of 0; with 40 bytes and the position at 38, a cb of 5
        // gives 2.
        if (m_dwPosition < size) {
            count = static_cast<DWORD>(std::min<size_t>(cb, size - m_dwPosition));
            std::memcpy(pv, m_memory.data() + m_dwPosition, count);
            m_dwPosition += count;
        }
    } else if (!ReadFile(m_hFile, pv, cb, &count, nullptr)) {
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
    // Memory that cannot grow is as full as memory at its limit.
    const ULONGLONG end = static_cast<ULONGLONG>(m_dwPosition) + cb;
    // end is held in 64 bits so that position plus cb cannot wrap. With a limit of 100, an end of
    // 99 stays in memory and an end of 100 moves to the file. The limit test precedes
    // ReserveMemory, which relies on it.
    if (InMemory() && end < m_dwMemoryLimit && ReserveMemory(end)) {
        if (m_memory.size() < end)
            m_memory.resize(end); // zeros between the old end and the position
        std::memcpy(m_memory.data() + m_dwPosition, pv, cb);
        m_dwPosition += cb;
    } else if (!MoveToFile() || !WriteAll(m_hFile, pv, cb)) {
        return STG_E_MEDIUMFULL;
    }
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP CSpillStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    if (plibNewPosition)
        plibNewPosition->QuadPart = 0;
    if (dwOrigin > STREAM_SEEK_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return STG_E_SEEKERROR;
    }
    // A negative offset has a HighPart of -1 and skips this branch. A target past the content but
    // below the limit only sets the position and allocates nothing.
    if (InMemory() && dlibMove.HighPart == 0) {
        ULONGLONG target = dlibMove.LowPart;
        if (dwOrigin == STREAM_SEEK_CUR)
            target += m_dwPosition;
        else if (dwOrigin == STREAM_SEEK_END)
            target += m_memory.size();
        if (target < m_dwMemoryLimit) {
            m_dwPosition = static_cast<DWORD>(target);
            if (plibNewPosition)
                plibNewPosition->QuadPart = target;
            return S_OK;
        }
    }
    // A target beyond the memory, and every negative move, go to the file.
    // The stream's origins are the file pointer's methods.
    ULONGLONG at = 0;
    // MoveToFile leaves the file pointer at m_dwPosition, so a relative move counts from the same
    // place: at 30, a move of -1 ends at 29.
    if (!MoveToFile() || !SetPosition(m_hFile, dlibMove.QuadPart, dwOrigin, &at))
        return STG_E_SEEKERROR;
    if (plibNewPosition)
        plibNewPosition->QuadPart = at;
    return S_OK;
}

STDMETHODIMP CSpillStream::SetSize(ULARGE_INTEGER libNewSize) {
    ULARGE_INTEGER position{};
    LARGE_INTEGER zero{}, target{};
    // Larger sizes would turn negative as a LONGLONG.
    target.QuadPart = static_cast<LONGLONG>(std::min<ULONGLONG>(libNewSize.QuadPart, INT64_MAX));
    if (FAILED(Seek(zero, STREAM_SEEK_CUR, &position)))
        return STG_E_SEEKERROR;
    // The seek does two jobs: it moves the content to a file when the size reaches the limit, and
    // it puts the file pointer where SetEndOfFile will cut or extend.
    HRESULT hr = Seek(target, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) {
        // Bytes cut off read as zero if the stream grows again.
        if (InMemory() && ReserveMemory(target.QuadPart))
            m_memory.resize(static_cast<size_t>(target.QuadPart));
        else if (!MoveToFile() || !SetEndOfFile(m_hFile))
            hr = STG_E_WRITEFAULT;
    }
    // The old position is restored even after a failure, and may then lie past a smaller end. The
    // first error is the one reported.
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
        // m_dwCopyChunk must not be 0, or left would never shrink.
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
        // A short read means the end: with 150 bytes, a cb of 200 and chunks of 64, the reads give
        // 64, 64 and 22.
        if (read < wanted)
            break;
    }
    return S_OK;
}

STDMETHODIMP CSpillStream::Commit(DWORD) {
    // FlushFileBuffers needs a handle, so content in memory is moved first, however small.
    return MoveToFile() && FlushFileBuffers(m_hFile) ? S_OK : STG_E_WRITEFAULT;
}

STDMETHODIMP CSpillStream::Stat(STATSTG* pstatstg, DWORD) {
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    *pstatstg = STATSTG{};
    LARGE_INTEGER size{};
    size.QuadPart = static_cast<LONGLONG>(m_memory.size());
    if (!InMemory() && !GetFileSizeEx(m_hFile, &size))
        return VX_HR(0x800300FB); // STG_E_INVALIDHEADER
    pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    pstatstg->type = STGTY_STREAM;
    pstatstg->grfMode = m_dwFlags;
    return S_OK;
}

STDMETHODIMP CSpillStream::Clone(IStream** ppstm) {
    if (ppstm)
        *ppstm = nullptr;
    return E_NOTIMPL;
}

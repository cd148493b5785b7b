/*
 * Serves an IStream from a temporary file that lives as long as its handle. Create makes the file,
 * opens it and wraps the handle in an object, whose destructor closes it. Read, Write, Seek and
 * CopyToSequential all work from the one file pointer, so each continues where the last one
 * stopped. CopyTo is a thin layer over CopyToSequential, which reads through Read and passes the
 * bytes on through WriteWhole.
 */
#include "runtime/TempFileStream.h"

#include "runtime/StreamCopy.h"
#include "runtime/StreamRules.h"

#include <algorithm>

namespace {

constexpr char kPrefix[] = "vlx";
constexpr DWORD kCopyPiece = 32768;

// Must be called right after the failing call, before another one changes the last error. A full
// disk gets the stream's own code, and a missing error code becomes E_FAIL so that a failure never
// reads as S_OK.
HRESULT LastErrorResult() {
    const DWORD dwError = ::GetLastError();
    if (dwError == ERROR_DISK_FULL)
        return STG_E_MEDIUMFULL;
    return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
}

LARGE_INTEGER Distance(LONGLONG value) {
    LARGE_INTEGER li;
    li.QuadPart = value;
    return li;
}

} // namespace

HRESULT CTempFileStream::Create(CTempFileStream** ppStream) {
    if (!ppStream)
        return E_POINTER;
    *ppStream = nullptr;
    char szFolder[MAX_PATH];
    const DWORD cchFolder = GetTempPathA(MAX_PATH, szFolder);
    // A path too long for the buffer is reported by its length and not by the last error, so that
    // case gets a fixed code.
    if (cchFolder == 0 || cchFolder >= MAX_PATH)
        return cchFolder ? HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW) : LastErrorResult();
    char szName[MAX_PATH];
    if (GetTempFileNameA(szFolder, kPrefix, 0, szName) == 0)
        return LastErrorResult();
    // The file already exists, created by GetTempFileNameA, hence OPEN_EXISTING. Share mode 0
    // keeps others from opening it while the stream lives.
    const HANDLE hFile = CreateFileA(szName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (hFile == INVALID_HANDLE_VALUE) {
        const HRESULT hr = LastErrorResult();
        // No handle was opened, so delete-on-close does not apply and the file has to be removed
        // by name.
        DeleteFileA(szName);
        return hr;
    }
    *ppStream = new CTempFileStream(hFile);
    return S_OK;
}

CTempFileStream::~CTempFileStream() {
    CloseHandle(m_hFile);
}

// At the end of the file this returns S_OK with a count of 0, which CopyToSequential relies on to
// stop.
STDMETHODIMP CTempFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    DWORD dwRead = 0;
    if (!ReadFile(m_hFile, pv, cb, &dwRead, NULL))
        return LastErrorResult();
    if (pcbRead)
        *pcbRead = dwRead;
    return S_OK;
}

STDMETHODIMP CTempFileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv || cb == 0)
        return S_OK;
    DWORD dwWritten = 0;
    const BOOL bWritten = WriteFile(m_hFile, pv, cb, &dwWritten, NULL);
    if (pcbWritten)
        *pcbWritten = dwWritten;
    return bWritten ? S_OK : LastErrorResult();
}

// A target before the start is refused and the pointer stays. A target past the end is accepted,
// and the file grows only when something is written there.
STDMETHODIMP CTempFileStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    if (dwOrigin != STREAM_SEEK_SET && dwOrigin != STREAM_SEEK_CUR && dwOrigin != STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    LARGE_INTEGER position{};
    // The stream's origins have the file pointer's numbers.
    if (!SetFilePointerEx(m_hFile, dlibMove, &position, dwOrigin))
        return ::GetLastError() == ERROR_NEGATIVE_SEEK ? STG_E_INVALIDFUNCTION : LastErrorResult();
    if (plibNewPosition)
        plibNewPosition->QuadPart = static_cast<ULONGLONG>(position.QuadPart);
    return S_OK;
}

// The file is cut or extended with zeros; the position stays where it was.
STDMETHODIMP CTempFileStream::SetSize(ULARGE_INTEGER libNewSize) {
    LARGE_INTEGER position{};
    // SetEndOfFile cuts at the file pointer, so the pointer is saved, moved to the new size and
    // put back afterwards. With the position at 100 and a new size of 10, the position is still
    // 100, past the end.
    if (!SetFilePointerEx(m_hFile, Distance(0), &position, FILE_CURRENT) ||
        !SetFilePointerEx(m_hFile, Distance(static_cast<LONGLONG>(libNewSize.QuadPart)), NULL, FILE_BEGIN))
        return LastErrorResult();
    const BOOL bSized = SetEndOfFile(m_hFile);
    // Taken before the pointer is put back, since that call may change the last error.
    const HRESULT hr = bSized ? S_OK : LastErrorResult();
    if (!SetFilePointerEx(m_hFile, position, NULL, FILE_BEGIN))
        return LastErrorResult();
    return hr;
}

HRESULT CTempFileStream::CopyToSequential(ISequentialStream* pTarget, ULONGLONG cb, ULONGLONG* pcbRead,
                                          ULONGLONG* pcbWritten) {
    if (pcbRead)
        *pcbRead = 0;
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pTarget)
        return STG_E_INVALIDPOINTER;
    BYTE piece[kCopyPiece];
    while (cb > 0) {
        ULONG got = 0;
        // The minimum is taken in 64 bits before the cast; a cb of 4 GB cast first would become 0.
        // A cb of 70000 is read as 32768, 32768 and 4464 bytes.
        if (const HRESULT hr = Read(piece, static_cast<ULONG>(std::min<ULONGLONG>(cb, kCopyPiece)), &got);
            FAILED(hr))
            return hr;
        if (got == 0)
            break; // the end of the file
        if (pcbRead)
            *pcbRead += got;
        ULONG taken = 0;
        // When the target fails part-way, the whole piece counts as read but only the taken bytes
        // as written, and the file pointer stays after the piece.
        const HRESULT hr = WriteWhole(pTarget, piece, got, &taken);
        if (pcbWritten)
            *pcbWritten += taken;
        if (FAILED(hr))
            return hr;
        cb -= got;
    }
    return S_OK;
}

STDMETHODIMP CTempFileStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) {
    return CopyToThroughSequential(*this, pstm, cb, pcbRead, pcbWritten);
}

STDMETHODIMP CTempFileStream::Stat(STATSTG* pstatstg, DWORD) {
    LARGE_INTEGER size{};
    // Without a block the size is not queried, so the caller gets FillStreamStat's
    // STG_E_INVALIDPOINTER.
    if (pstatstg && !GetFileSizeEx(m_hFile, &size))
        return LastErrorResult();
    return FillStreamStat(pstatstg, static_cast<ULONGLONG>(size.QuadPart));
}

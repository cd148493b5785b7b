/*
 * Maps Win32-style file creation and access onto a POSIX descriptor. Both ways of opening close
 * the previous descriptor first, then record the path and that the name exists, which is what the
 * later unlink relies on. Reads and writes loop over partial transfers and share the descriptor's
 * file position with seeking and truncation. Failures come back as false.
 */
#include "streamhelper/HelperFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool CHelperFile::Open(const char* pszName, DWORD dwAccess, DWORD dwDisposition, DWORD dwFlags) {
    Close();
    int flags = O_CLOEXEC;
    const bool bRead = dwAccess & VX_GENERIC_READ, bWrite = dwAccess & VX_GENERIC_WRITE;
    // With neither access bit set this falls through to O_RDONLY.
    flags |= bRead && bWrite ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY;
    switch (dwDisposition) {
    // O_EXCL makes the open fail if the name already exists.
    case VX_CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case VX_CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case VX_OPEN_EXISTING:
        break;
    case VX_OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case VX_TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        return false;
    }
    // 0600 applies only when the call creates the file.
    m_fd = ::open(pszName, flags, 0600);
    if (m_fd < 0)
        return false;
    m_path = pszName;
    m_bNamed = true;
    if (dwFlags & VX_FILE_FLAG_DELETE_ON_CLOSE)
        Delete();
    return true;
}

bool CHelperFile::CreateTemporary(const std::string& dir, const std::string& prefix, bool bDeleteNow) {
    Close();
    std::string name = dir + "/" + prefix + "XXXXXX";
    // mkostemp replaces the six X characters in place, so it needs a writable, terminated copy of
    // the name.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    m_fd = mkostemp(buffer.data(), O_CLOEXEC); // mode 0600
    if (m_fd < 0)
        return false;
    m_path = buffer.data();
    m_bNamed = true;
    if (bDeleteNow)
        Delete();
    return true;
}

HANDLE CHelperFile::Handle() const {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(m_fd));
}

// Success can mean fewer bytes than asked: with 10 bytes left and cb 16, *pcbRead is 10 and the
// result is true.
bool CHelperFile::Read(void* pv, DWORD cb, DWORD* pcbRead) {
    *pcbRead = 0;
    while (*pcbRead < cb) {
        const ssize_t n = ::read(m_fd, static_cast<char*>(pv) + *pcbRead, cb - *pcbRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *pcbRead += static_cast<DWORD>(n);
    }
    return true;
}

bool CHelperFile::Write(const void* pv, DWORD cb) {
    DWORD done = 0;
    while (done < cb) {
        const ssize_t n = ::write(m_fd, static_cast<const char*>(pv) + done, cb - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Treating 0 as failure keeps the loop from spinning without progress. Earlier chunks may
        // already be in the file.
        if (n <= 0)
            return false;
        done += static_cast<DWORD>(n);
    }
    return true;
}

bool CHelperFile::Seek(LONGLONG offset, int whence, ULONGLONG* pNewPosition) {
    const off_t at = ::lseek(m_fd, offset, whence);
    if (at < 0)
        return false;
    if (pNewPosition)
        *pNewPosition = static_cast<ULONGLONG>(at);
    return true;
}

bool CHelperFile::Size(ULONGLONG* pSize) const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return false;
    *pSize = static_cast<ULONGLONG>(st.st_size);
    return true;
}

// Cuts or extends the file to the current position, so callers seek first.
bool CHelperFile::Truncate() {
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    return at >= 0 && ::ftruncate(m_fd, at) == 0;
}

bool CHelperFile::Flush() {
    return ::fsync(m_fd) == 0;
}

// May be called repeatedly. The path and name flag stay, so the name can still be removed
// afterwards.
void CHelperFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CHelperFile::Delete() {
    if (m_bNamed)
        ::unlink(m_path.c_str());
    m_bNamed = false;
}

#include "kernel/shared_file.h"

#include "core/errno_error.h"
#include "core/private_files.h"
#include "core/state_root.h"

#include <platform/errors.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// The two lock bytes lie past the record; locks do not restrict I/O.
constexpr off_t kStateLockByte = 4096;
constexpr off_t kPresenceByte = 4097;

// 0 or the errno of the failed lock (EAGAIN: held by another process).
int SetLock(int fd, off_t byte, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int rc;
    do
        rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (rc < 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Any object name as a file name: bytes other than letters, digits, '-' and
// '_' are written as %XX (names may hold '\' and '/'); a long name keeps a
// prefix and a hash of the whole.
std::string FileName(const std::string& name) {
    std::string file;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_') {
            file += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            file += escaped;
        }
    }
    constexpr size_t kMaxName = 200;
    if (file.size() > kMaxName) {
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
        file = file.substr(0, kMaxName) + suffix;
    }
    return file;
}

bool ReadRecord(int fd, ObjectKind kind, SharedRecord& record) {
    unsigned char bytes[sizeof(SharedRecord)];
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    if (n < 0)
        return false;
    const auto loaded = DecodeSharedRecord({bytes, static_cast<size_t>(n)});
    if (!loaded || loaded->kind != kind)
        return false;
    record = *loaded;
    return true;
}

bool WriteRecord(int fd, const SharedRecord& record) {
    return ::pwrite(fd, &record, sizeof record, 0) == static_cast<ssize_t>(sizeof record);
}

} // namespace

std::unique_ptr<SharedFile> SharedFile::Open(const std::string& name, ObjectKind kind,
                                             const SharedRecord* initial, bool& created) {
    const auto dir = RuntimeSubdir("objects");
    if (!dir)
        return nullptr;
    const int fd = OpenPrivateFile(*dir / FileName(name), O_RDWR | O_CREAT);
    if (fd < 0) {
        Fail(ErrorFromErrno(errno));
        return nullptr;
    }
    // From here on, returning null closes the file and drops its locks.
    auto file = std::make_unique<SharedFile>(fd);
    if (const int error = SetLock(fd, kStateLockByte, F_WRLCK, true)) {
        Fail(ErrorFromErrno(error));
        return nullptr;
    }
    const int presence = SetLock(fd, kPresenceByte, F_WRLCK, false);
    if (presence == 0) {
        // Nobody has the object open: whatever the file holds is from the past.
        if (!initial) {
            Fail(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        if (!WriteRecord(fd, *initial)) {
            Fail(ErrorFromErrno(errno));
            return nullptr;
        }
        created = true;
    } else if (presence == EAGAIN || presence == EACCES) {
        SharedRecord existing;
        if (!ReadRecord(fd, kind, existing)) {
            Fail(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        created = false;
    } else {
        Fail(ErrorFromErrno(presence));
        return nullptr;
    }
    // Shared presence from now on; only a holder of the state lock ever asks
    // for it exclusively, so this does not wait.
    SetLock(fd, kPresenceByte, F_RDLCK, true);
    SetLock(fd, kStateLockByte, F_UNLCK, false);
    return file;
}

SharedFile::SharedFile(int fd) : m_fd(fd) {}

SharedFile::~SharedFile() {
    ::close(m_fd);
}

bool SharedFile::LockAndLoad(SharedRecord& record, bool wait) {
    if (SetLock(m_fd, kStateLockByte, F_WRLCK, wait) != 0)
        return false;
    if (!ReadRecord(m_fd, record.kind, m_loaded)) {
        SetLock(m_fd, kStateLockByte, F_UNLCK, false);
        return false;
    }
    record = m_loaded;
    return true;
}

void SharedFile::StoreAndUnlock(const SharedRecord& record) {
    if (!(record == m_loaded))
        WriteRecord(m_fd, record);
    SetLock(m_fd, kStateLockByte, F_UNLCK, false);
}

} // namespace platform

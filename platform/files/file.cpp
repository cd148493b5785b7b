#include "files/file.h"

#include "kernel/handle_table.h"

#include <unistd.h>

namespace platform {

File::File(int fd, const struct stat& st, bool canRead, bool canWrite, std::string deleteOnClose)
    : m_fd(fd), m_device(st.st_dev), m_inode(st.st_ino), m_canRead(canRead), m_canWrite(canWrite),
      m_deleteOnClose(std::move(deleteOnClose)) {}

File::~File() {
    // The name may have been moved or deleted, and taken by another file,
    // since the open: remove it only while it still names this one.
    struct stat st {};
    if (!m_deleteOnClose.empty() && ::stat(m_deleteOnClose.c_str(), &st) == 0 && st.st_dev == m_device &&
        st.st_ino == m_inode)
        ::unlink(m_deleteOnClose.c_str());
    ::close(m_fd);
}

std::shared_ptr<File> ReferenceFile(HANDLE handle) {
    return ReferenceHandleAs<File>(handle);
}

} // namespace platform

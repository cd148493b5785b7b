#pragma once

#include "kernel/waitable.h"

#include <platform/types.h>

#include <string>
#include <sys/stat.h>

namespace platform {

// An open file behind a HANDLE. The file pointer is the descriptor's offset,
// so every duplicate of the handle shares it, as on the real platform. A
// synchronous file counts as signalled, so a wait on its handle returns at
// once (as it does there after each completed call).
class VXAPI File final : public Waitable {
public:
    // Takes fd, whose fstat is st. deleteOnClose: the absolute path whose name
    // goes with the object, empty for none.
    File(int fd, const struct stat& st, bool canRead, bool canWrite, std::string deleteOnClose);
    // Closes the descriptor; removes the delete-on-close name, unless another
    // file has taken it since.
    ~File() override;

    int Fd() const { return m_fd; }
    bool CanRead() const { return m_canRead; }
    bool CanWrite() const { return m_canWrite; }

    bool IsSignalled(const Thread&) override { return true; }

private:
    int m_fd;
    dev_t m_device;
    ino_t m_inode;
    bool m_canRead;
    bool m_canWrite;
    std::string m_deleteOnClose;
};

// The file behind a handle, or null with ERROR_INVALID_HANDLE.
VXAPI std::shared_ptr<File> ReferenceFile(HANDLE handle);

} // namespace platform

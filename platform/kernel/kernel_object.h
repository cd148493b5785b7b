#pragma once

#include <platform/types.h>

#include <memory>

namespace platform {

// Anything a HANDLE can refer to. Other areas derive their own kinds (files,
// processes, ...) and give them handles with InsertHandle (handle_table.h);
// CloseHandle and DuplicateHandle then work on them as on every kernel object.
// An object is destroyed when its last handle and last internal reference go,
// on whatever thread drops that reference: a destructor must not take the
// kernel lock.
class VXAPI KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject();
};

} // namespace platform

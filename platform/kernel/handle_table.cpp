/*
 * Maps handle values to shared kernel objects and implements the calls that close and duplicate
 * handles. The table holds one reference per handle, so closing a handle drops just that
 * reference, and code that got the object from ReferenceHandle can go on using it. The current
 * process and thread are fixed values without a table entry, so they are handled apart.
 */
#include "kernel/handle_table.h"

#include "kernel/handle_shards.h"
#include "kernel/thread.h"

#include <platform/kernel.h>

#include <atomic>

namespace platform {
namespace {

const auto kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const auto kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

class HandleTable {
public:
    // The counter is raised before use, so the first handle is 4 and the next 8, not null. The
    // pseudo handles -1 and -2 are not multiples of 4, so they match none of these.
    HANDLE Insert(std::shared_ptr<KernelObject> object) {
        // Multiples of 4 as on the real platform, and never reused.
        const uintptr_t value = ++m_last * 4;
        m_objects.Insert(value, std::move(object));
        return reinterpret_cast<HANDLE>(value);
    }

    std::shared_ptr<KernelObject> Find(HANDLE handle) {
        return m_objects.Find(reinterpret_cast<uintptr_t>(handle));
    }

    std::shared_ptr<KernelObject> Remove(HANDLE handle) {
        return m_objects.Remove(reinterpret_cast<uintptr_t>(handle));
    }

private:
    std::atomic<uintptr_t> m_last = 0;
    HandleShards<KernelObject> m_objects;
};

HandleTable& Table() {
    // Never destroyed: threads still running at exit keep using it.
    static HandleTable& table = *new HandleTable;
    return table;
}

bool IsPseudoHandle(HANDLE handle) {
    return handle == kCurrentProcess || handle == kCurrentThread;
}

} // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    return Table().Insert(std::move(object));
}

std::shared_ptr<KernelObject> ReferenceHandle(HANDLE handle) {
    auto object = handle == kCurrentThread ? CurrentThreadRef() : Table().Find(handle);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace platform

BOOL CloseHandle(HANDLE hObject) {
    if (platform::IsPseudoHandle(hObject))
        return TRUE;
    if (!platform::Table().Remove(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
    // The target process counts only when a handle is to be written; without lpTargetHandle the
    // call can still close the source.
    if (hSourceProcessHandle != platform::kCurrentProcess ||
        (lpTargetHandle && hTargetProcessHandle != platform::kCurrentProcess)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Referenced before the source is closed, so the object outlives that handle.
    // GetCurrentThread() as the source yields an ordinary handle to the calling thread.
    auto object = platform::ReferenceHandle(hSourceHandle);
    if (dwOptions & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(hSourceHandle);
    if (!object)
        return FALSE;
    if (lpTargetHandle)
        *lpTargetHandle = platform::InsertHandle(std::move(object));
    return TRUE;
}

HANDLE GetCurrentProcess() {
    return platform::kCurrentProcess;
}

HANDLE GetCurrentThread() {
    return platform::kCurrentThread;
}

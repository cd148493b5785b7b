/*
 * Creates and opens synchronization objects by name, or without one. Unnamed objects are built
 * directly and bypass the registry. For a name, the registry first looks for a live object in this
 * process, then goes to the shared file, which decides whether the object exists elsewhere or is
 * new. The registry holds weak references, so an object's life depends on its handles and other
 * users.
 */
#include "kernel/named_objects.h"

#include "kernel/handle_table.h"

#include <string>
#include <unordered_map>

namespace platform {
namespace {

class NameRegistry {
public:
    // The object called name of this process, or one opened by SharedFile.
    std::shared_ptr<SyncObject> Open(const std::string& name, ObjectKind kind, const SharedRecord* initial,
                                     bool& created, const MakeSyncObject& make) {
        // Held through the file's opening too, so two threads asking for the same name cannot each
        // build an object for it.
        std::lock_guard lock(m_mutex);
        if (auto existing = m_objects[name].lock()) {
            if (existing->Kind() != kind) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            created = false;
            return existing;
        }
        auto file = SharedFile::Open(name, kind, initial, created);
        if (!file) {
            // The lookup above added an empty entry if the name was new; a failed open must not
            // leave it behind.
            m_objects.erase(name);
            return nullptr;
        }
        SharedRecord state;
        // Without an initial record only the kind is known. It has to be right, as
        // SharedFile::LockAndLoad rejects a file whose kind differs from the record's.
        state.kind = kind;
        auto object = make(initial ? *initial : state, std::move(file));
        m_objects[name] = object;
        return object;
    }

private:
    std::mutex m_mutex;
    // Entries of closed objects stay until the name is used again.
    std::unordered_map<std::string, std::weak_ptr<SyncObject>> m_objects;
};

NameRegistry& Registry() {
    static NameRegistry& registry = *new NameRegistry;
    return registry;
}

} // namespace

std::shared_ptr<SyncObject> CreateSyncObject(LPCSTR name, const SharedRecord& initial,
                                             const MakeSyncObject& make, bool& created) {
    created = true;
    if (!name || !*name)
        return make(initial, nullptr);
    return Registry().Open(name, initial.kind, &initial, created, make);
}

HANDLE HandleForCreated(std::shared_ptr<SyncObject> object, bool created) {
    HANDLE handle = InsertHandle(std::move(object));
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

HANDLE OpenSyncHandle(LPCSTR name, ObjectKind kind, const MakeSyncObject& make) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool created = false;
    auto object = Registry().Open(name, kind, nullptr, created, make);
    return object ? InsertHandle(std::move(object)) : nullptr;
}

} // namespace platform

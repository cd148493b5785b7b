#pragma once

// Creation and opening of events, mutexes and semaphores, named or not. Each
// process keeps one object per name, shared by all its handles to that name;
// the object's state is shared with other processes through its file
// (shared_file.h).

#include "kernel/sync_object.h"

#include <functional>
#include <memory>

namespace platform {

// Builds an object of one kind around its initial state and, when named, its file.
using MakeSyncObject =
    std::function<std::shared_ptr<SyncObject>(const SharedRecord&, std::unique_ptr<SharedFile>)>;

template <class T> MakeSyncObject MakerOf() {
    return [](const SharedRecord& initial, std::unique_ptr<SharedFile> file) {
        return std::make_shared<T>(initial, std::move(file));
    };
}

// An unnamed object (name null or empty) made from initial, or the object
// called name: this process's own, another process's, or a new one made from
// initial. created tells whether the call made a new object. Null with the last
// error set; ERROR_INVALID_HANDLE when the name belongs to another kind.
std::shared_ptr<SyncObject> CreateSyncObject(LPCSTR name, const SharedRecord& initial,
                                             const MakeSyncObject& make, bool& created);

// A handle to a created object, with the last error that creation leaves:
// ERROR_ALREADY_EXISTS when the object existed, else 0.
HANDLE HandleForCreated(std::shared_ptr<SyncObject> object, bool created);

// Opens the existing object called name: a handle, or null with the last error
// ERROR_FILE_NOT_FOUND (no such object), ERROR_INVALID_HANDLE (another kind)
// or ERROR_INVALID_PARAMETER (no name).
HANDLE OpenSyncHandle(LPCSTR name, ObjectKind kind, const MakeSyncObject& make);

} // namespace platform

#pragma once

#include "kernel/shared_record.h"

#include <memory>
#include <string>

namespace platform {

// The file of one named object in the runtime directory: its SharedRecord and
// two locks, both open-file-description locks that the system drops when a
// process ends, so that a dying process wedges nobody:
// - the state lock, held by a process while it reads and changes the record;
// - the presence lock, held shared by every process that has the object open.
//   When nobody holds it the object does not exist, whatever the file says,
//   and the next creator starts it afresh.
// Threads of one process serialise their use through the kernel lock.
class SharedFile {
public:
    // Opens the object called name: joins it when some process has it open
    // (created false), or, given initial, creates it (created true). Null with
    // the last error set: ERROR_FILE_NOT_FOUND (no such object and no
    // initial), ERROR_INVALID_HANDLE (the name belongs to another kind of
    // object), or the error of the runtime directory.
    static std::unique_ptr<SharedFile> Open(const std::string& name, ObjectKind kind,
                                            const SharedRecord* initial, bool& created);

    explicit SharedFile(int fd);
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;
    // Closing the file drops this process's presence.
    ~SharedFile();

    // Takes the state lock and reads the record; with wait false it fails at
    // once when another process holds the lock. Fails too for a record that is
    // not a valid one of its kind.
    bool LockAndLoad(SharedRecord& record, bool wait);
    // Writes the record when it changed since LockAndLoad, and unlocks.
    void StoreAndUnlock(const SharedRecord& record);

private:
    int m_fd;
    SharedRecord m_loaded;
};

} // namespace platform

/*
 * Brackets a check of an object's state: a named object's record is locked without waiting,
 * loaded, then stored and unlocked.
 */
#include "kernel/sync_object.h"

namespace platform {

SyncObject::SyncObject(const SharedRecord& initial, std::unique_ptr<SharedFile> file)
    : m_state(initial), m_kind(initial.kind), m_file(std::move(file)) {}

bool SyncObject::BeginCheck() {
    return !m_file || m_file->LockAndLoad(m_state, false);
}

void SyncObject::EndCheck() {
    if (m_file)
        m_file->StoreAndUnlock(m_state);
}

} // namespace platform

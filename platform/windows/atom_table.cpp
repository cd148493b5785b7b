/*
 * Gives names numbers that the user's processes share through one file that is only appended to.
 * Add and Name first look in m_cache under m_mutex; on a miss they lock the file, decode all of it
 * and remember what they found. Cached entries stay valid because numbers are never taken back.
 * The mutex is always taken before the file lock.
 */
#include "windows/atom_table.h"

#include "core/private_files.h"
#include "core/state_root.h"
#include "windows/unique_fd.h"

#include <platform/errors.h>

#include <fcntl.h>
#include <sys/file.h>

namespace platform {
namespace {

// Holds a whole-file lock for the table file's lifetime in one call.
class LockedFile {
public:
    explicit LockedFile(int operation) {
        if (const auto dir = RuntimeDir())
            m_fd.Reset(OpenPrivateFile(*dir / "atoms", O_RDWR | O_CREAT | O_APPEND));
        // A lock that fails closes the file again, so callers have one test, Fd() < 0, for a
        // missing directory, a failed open and a failed lock.
        if (m_fd.Valid() && ::flock(m_fd.Get(), operation) != 0)
            m_fd.Reset();
    }
    ~LockedFile() {
        if (m_fd.Valid())
            ::flock(m_fd.Get(), LOCK_UN);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    int Fd() const { return m_fd.Get(); }

    AtomEntries Read() const {
        std::string text;
        char buffer[4096];
        off_t offset = 0;
        // Reads from an explicit offset, so the result does not depend on the descriptor's own
        // position.
        for (ssize_t n; (n = ::pread(Fd(), buffer, sizeof buffer, offset)) > 0; offset += n)
            text.append(buffer, static_cast<size_t>(n));
        return DecodeAtomTable(text);
    }

private:
    UniqueFd m_fd;
};

} // namespace

AtomTable& AtomTable::Instance() {
    // Never destroyed: threads that outlive static destruction may still use it.
    static auto* table = new AtomTable;
    return *table;
}

void AtomTable::Remember(const std::string& name, ATOM atom) {
    m_cache.byName.emplace(FoldAtomName(name), atom);
    m_cache.byAtom.emplace(atom, name);
}

ATOM AtomTable::Add(std::string_view name) {
    if (!UsableAtomName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(m_mutex);
    if (const auto it = m_cache.byName.find(FoldAtomName(name)); it != m_cache.byName.end())
        return it->second;

    // Held from the reading to the end of the append; otherwise two processes could pick the same
    // next number.
    LockedFile file(LOCK_EX);
    if (file.Fd() < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    const AtomEntries entries = file.Read();
    // Another process may have added the name since the cache was filled. The file's spelling is
    // remembered, not the caller's.
    if (const auto it = entries.byName.find(FoldAtomName(name)); it != entries.byName.end()) {
        Remember(entries.byAtom.at(it->second), it->second);
        return it->second;
    }
    if (entries.highest == kLastAtom) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // After C004 comes C005, even if C004 stood on a damaged line; a file without numbers starts
    // at C000.
    const ATOM atom = entries.highest ? static_cast<ATOM>(entries.highest + 1) : kFirstAtom;
    // The leading newline closes a line that broke off, so the new entry does not become part of
    // it.
    const std::string line = (entries.torn ? "\n" : "") + EncodeAtomLine(atom, name);
    // A partial write counts as failure and nothing is cached; the next Add finds the fragment as
    // a torn line.
    if (::write(file.Fd(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        SetLastError(ERROR_WRITE_FAULT);
        return 0;
    }
    Remember(std::string(name), atom);
    return atom;
}

std::optional<std::string> AtomTable::Name(ATOM atom) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_cache.byAtom.find(atom); it != m_cache.byAtom.end())
        return it->second;
    // Smaller numbers are never in the file, so it need not be opened.
    if (atom < kFirstAtom)
        return std::nullopt;
    // Readers may share the lock, but they wait for an append in progress.
    LockedFile file(LOCK_SH);
    if (file.Fd() < 0)
        return std::nullopt;
    const AtomEntries entries = file.Read();
    const auto it = entries.byAtom.find(atom);
    if (it == entries.byAtom.end())
        return std::nullopt;
    Remember(it->second, atom);
    return it->second;
}

} // namespace platform

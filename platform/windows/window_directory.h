#pragma once

// The user's directory of windows, shared by all the user's processes: one
// small file per window in the runtime directory, written by the owner
// process and read by anyone looking for a window. Beside the entries each
// process with windows keeps its lock file (see ProcessLock) and the socket on
// which it receives messages. Every file of a process begins with its id in
// eight hexadecimal digits, so whoever finds the process dead removes them.

#include "windows/process_lock.h"
#include "windows/window_record.h"
#include "windows/window_table.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

class WindowDirectory {
public:
    static WindowDirectory& Instance();

    // Marks this process alive for the others; needed before its socket is
    // made and its entries are published. False when the directory is
    // unusable: the runtime directory was refused when this process first
    // looked (it then keeps its windows to itself and finds no others).
    bool Claim();
    // Adds an entry of this process; Update replaces it while it is still
    // published, so that a late caption change cannot revive a withdrawn one.
    void Publish(const DirectoryEntry& entry);
    void Update(const DirectoryEntry& entry);
    void Withdraw(HWND hwnd);

    // The entry of a live window, of this or another process.
    std::optional<DirectoryEntry> Find(HWND hwnd);
    // Every live window in handle order; dead processes' files are removed.
    std::vector<DirectoryEntry> List();

    std::filesystem::path SocketPath(pid_t pid) const;

private:
    WindowDirectory();
    bool Usable() const { return !m_dir.empty(); }
    std::filesystem::path EntryPath(HWND hwnd) const;
    // Whether a process is alive; removes a dead process's files. `seen` are
    // entry files found for it, removed also when it left no lock behind.
    bool IsAlive(pid_t pid, const std::vector<std::filesystem::path>& seen);
    void RemoveFilesOf(pid_t pid);
    void WriteLocked(const DirectoryEntry& entry);
    void ReleaseAtExit();

    const std::filesystem::path m_dir; // empty when unusable
    std::mutex m_mutex;
    ProcessLock m_lock;
    std::atomic<pid_t> m_claimedBy{0};
    std::set<HWND> m_published;
};

} // namespace platform

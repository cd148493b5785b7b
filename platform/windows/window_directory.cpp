#include "windows/window_directory.h"

#include "core/private_files.h"
#include "core/state_root.h"
#include "kernel/process_identity.h"
#include "windows/unique_fd.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kEntrySuffix[] = ".win";

std::string Hex(uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string PidPrefix(pid_t pid) {
    return Hex(static_cast<uint32_t>(pid), 8);
}

std::optional<HWND> HandleOfEntryName(const std::string& name) {
    if (name.size() != 16 + sizeof kEntrySuffix - 1 || name.compare(16, std::string::npos, kEntrySuffix) != 0)
        return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + 16, value, 16);
    if (ec != std::errc() || end != name.data() + 16 || value >> 32 == 0)
        return std::nullopt;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

// A window's file, read only when it is a regular file of this user and no
// longer than a record can be.
std::optional<std::string> ReadRecordFile(const std::filesystem::path& path) {
    const UniqueFd fd(OpenPrivateFile(path, O_RDONLY));
    struct stat status {};
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || status.st_size > off_t{kMaxWindowRecord})
        return std::nullopt;
    // Entries are replaced by renaming, so the open file keeps its size.
    std::string text(static_cast<size_t>(status.st_size), '\0');
    size_t size = 0;
    for (ssize_t n; size < text.size() && (n = ::read(fd.Get(), text.data() + size, text.size() - size)) > 0;)
        size += static_cast<size_t>(n);
    text.resize(size);
    return text;
}

} // namespace

WindowDirectory& WindowDirectory::Instance() {
    // Never destroyed: threads that outlive static destruction may still use it.
    static auto* directory = new WindowDirectory;
    return *directory;
}

WindowDirectory::WindowDirectory() : m_dir(RuntimeSubdir("windows").value_or(std::filesystem::path())) {}

std::filesystem::path WindowDirectory::EntryPath(HWND hwnd) const {
    return m_dir / (Hex(reinterpret_cast<uintptr_t>(hwnd), 16) + kEntrySuffix);
}

std::filesystem::path WindowDirectory::SocketPath(pid_t pid) const {
    return m_dir / (PidPrefix(pid) + ".sock");
}

bool WindowDirectory::Claim() {
    std::lock_guard lock(m_mutex);
    if (m_claimedBy == CurrentPid())
        return true;
    if (!Usable())
        return false;
    m_lock = ProcessLock::Hold(m_dir / (PidPrefix(CurrentPid()) + ".lock"));
    if (!m_lock.Held())
        return false;
    // Files left by an earlier process that had the same id.
    RemoveFilesOf(CurrentPid());
    m_claimedBy = CurrentPid();
    static const bool registered = [] {
        std::atexit([] { Instance().ReleaseAtExit(); });
        return true;
    }();
    (void)registered;
    return true;
}

void WindowDirectory::ReleaseAtExit() {
    std::lock_guard lock(m_mutex);
    if (m_claimedBy != CurrentPid()) // a forked child leaving
        return;
    RemoveFilesOf(CurrentPid());
    m_lock.RemoveAndRelease();
    m_claimedBy = 0;
}

void WindowDirectory::RemoveFilesOf(pid_t pid) {
    const std::string prefix = PidPrefix(pid);
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(m_dir, ec)) {
        const std::string name = file.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() &&
            name.find(".lock") == std::string::npos)
            std::filesystem::remove(file.path(), ec);
    }
}

void WindowDirectory::Publish(const DirectoryEntry& entry) {
    std::lock_guard lock(m_mutex);
    // Without this process's lock the others would take its entries for a
    // dead process's leftovers.
    if (m_claimedBy != CurrentPid())
        return;
    m_published.insert(entry.hwnd);
    WriteLocked(entry);
}

void WindowDirectory::Update(const DirectoryEntry& entry) {
    std::lock_guard lock(m_mutex);
    if (m_published.count(entry.hwnd))
        WriteLocked(entry);
}

void WindowDirectory::WriteLocked(const DirectoryEntry& entry) {
    const auto path = EntryPath(entry.hwnd);
    auto temporary = path;
    temporary.replace_extension(".tmp");
    const std::string text = EncodeWindowRecord(entry);
    // A fresh file each time: never written through whatever has the name.
    ::unlink(temporary.c_str());
    UniqueFd fd(OpenPrivateFile(temporary, O_WRONLY | O_CREAT | O_EXCL));
    if (!fd.Valid() || ::write(fd.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

void WindowDirectory::Withdraw(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    if (!m_published.erase(hwnd))
        return;
    ::unlink(EntryPath(hwnd).c_str());
}

bool WindowDirectory::IsAlive(pid_t pid, const std::vector<std::filesystem::path>& seen) {
    // Entries under this process's id that it did not publish itself are an
    // earlier process's leftovers, cleaned up like any dead process's.
    if (pid == CurrentPid() && m_claimedBy == pid)
        return true;
    const auto state = ProbeProcessLock(m_dir / (PidPrefix(pid) + ".lock"), [&] { RemoveFilesOf(pid); });
    if (state == LockState::Missing) {
        // No lock: the entries seen are leftovers. Only those go, since a new
        // process with this id may be about to publish its own.
        std::error_code ec;
        for (const auto& path : seen)
            std::filesystem::remove(path, ec);
    }
    return state == LockState::Held;
}

std::optional<DirectoryEntry> WindowDirectory::Find(HWND hwnd) {
    if (!Usable())
        return std::nullopt;
    const auto path = EntryPath(hwnd);
    const auto text = ReadRecordFile(path);
    if (!text || !IsAlive(ProcessOfHandle(hwnd), {path}))
        return std::nullopt;
    auto entry = DecodeWindowRecord(hwnd, *text);
    return entry ? std::optional(*entry) : std::nullopt;
}

std::vector<DirectoryEntry> WindowDirectory::List() {
    if (!Usable())
        return {};
    std::map<uintptr_t, std::filesystem::path> files; // ordered by handle
    std::map<pid_t, std::vector<std::filesystem::path>> byProcess;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(m_dir, ec)) {
        const auto hwnd = HandleOfEntryName(file.path().filename().string());
        if (!hwnd)
            continue;
        files.emplace(reinterpret_cast<uintptr_t>(*hwnd), file.path());
        byProcess[ProcessOfHandle(*hwnd)].push_back(file.path());
    }
    std::map<pid_t, bool> alive;
    for (const auto& [pid, seen] : byProcess)
        alive[pid] = IsAlive(pid, seen);

    std::vector<DirectoryEntry> entries;
    for (const auto& [value, path] : files) {
        const auto hwnd = reinterpret_cast<HWND>(value);
        if (!alive[ProcessOfHandle(hwnd)])
            continue;
        if (const auto text = ReadRecordFile(path))
            if (const auto entry = DecodeWindowRecord(hwnd, *text))
                entries.push_back(*entry);
    }
    return entries;
}

} // namespace platform

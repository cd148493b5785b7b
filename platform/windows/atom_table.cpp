#include "windows/atom_table.h"

#include "core/state_root.h"
#include "windows/unique_fd.h"

#include <platform/errors.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {
namespace {

std::string Folded(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

bool Usable(std::string_view name) {
    return !name.empty() && name.size() <= AtomTable::kMaxName &&
           std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// Holds a whole-file lock for the table file's lifetime in one call.
class LockedFile {
public:
    explicit LockedFile(int operation) {
        const auto path = RuntimeDir() / "atoms";
        m_fd.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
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

private:
    UniqueFd m_fd;
};

} // namespace

AtomTable& AtomTable::Instance() {
    // Never destroyed: threads that outlive static destruction may still use it.
    static auto* table = new AtomTable;
    return *table;
}

// Lines of "XXXX name" (hexadecimal number); lines that do not parse are
// skipped, and their numbers are never handed out again.
AtomTable::Entries AtomTable::ReadFile(int fd) const {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, offset)) > 0; offset += n)
        text.append(buffer, static_cast<size_t>(n));

    Entries entries;
    entries.torn = !text.empty() && text.back() != '\n';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        unsigned value = 0;
        const auto [next, ec] =
            std::from_chars(line.data(), line.data() + std::min<size_t>(line.size(), 4), value, 16);
        if (ec != std::errc() || next != line.data() + 4 || line.size() < 6 || line[4] != ' ')
            continue;
        if (value < kFirst || value > kLast)
            continue;
        const auto atom = static_cast<ATOM>(value);
        entries.highest = std::max(entries.highest, atom);
        const std::string_view name = line.substr(5);
        if (!Usable(name) || entries.byName.count(Folded(name)) || entries.byAtom.count(atom))
            continue;
        entries.byName.emplace(Folded(name), atom);
        entries.byAtom.emplace(atom, std::string(name));
    }
    return entries;
}

void AtomTable::Remember(const std::string& name, ATOM atom) {
    m_cache.byName.emplace(Folded(name), atom);
    m_cache.byAtom.emplace(atom, name);
}

ATOM AtomTable::Add(std::string_view name) {
    if (!Usable(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(m_mutex);
    if (const auto it = m_cache.byName.find(Folded(name)); it != m_cache.byName.end())
        return it->second;

    LockedFile file(LOCK_EX);
    if (file.Fd() < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    const Entries entries = ReadFile(file.Fd());
    if (const auto it = entries.byName.find(Folded(name)); it != entries.byName.end()) {
        Remember(entries.byAtom.at(it->second), it->second);
        return it->second;
    }
    if (entries.highest == kLast) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const ATOM atom = entries.highest ? static_cast<ATOM>(entries.highest + 1) : kFirst;
    char prefix[8];
    const auto [end, ec] = std::to_chars(prefix, prefix + sizeof prefix, atom, 16);
    std::string line = entries.torn ? "\n" : "";
    line.append(prefix, end);
    line += ' ';
    line += name;
    line += '\n';
    if (ec != std::errc() ||
        ::write(file.Fd(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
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
    if (atom < kFirst)
        return std::nullopt;
    LockedFile file(LOCK_SH);
    if (file.Fd() < 0)
        return std::nullopt;
    const Entries entries = ReadFile(file.Fd());
    const auto it = entries.byAtom.find(atom);
    if (it == entries.byAtom.end())
        return std::nullopt;
    Remember(it->second, atom);
    return it->second;
}

} // namespace platform

#include "registry/change_counter.h"

#include "registry/hive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The counter's file, created by a writer with the hive file's permissions,
// so that whoever may write the hive may count its writes.
int OpenCounterFile(const std::filesystem::path& dir, bool writable) {
    const auto path = dir / ChangeCounter::kFileName;
    if (!writable)
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    struct stat hive {};
    const mode_t mode = ::stat((dir / Hive::kFileName).c_str(), &hive) == 0 ? (hive.st_mode & 0777) : 0644;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) // another process created it meanwhile
        return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0)
        ::fchmod(fd, mode); // beyond the umask, as the hive file has it
    return fd;
}

} // namespace

bool ChangeCounter::Attach(const std::filesystem::path& dir, bool writable) {
    if (Attached())
        return true;
    const int fd = OpenCounterFile(dir, writable);
    if (fd < 0)
        return false;
    struct stat file {};
    // A writer that finds the file short grows it with zeros: two writers
    // doing so at once leave the same eight bytes.
    bool sized = ::fstat(fd, &file) == 0 && file.st_size >= static_cast<off_t>(sizeof(uint64_t));
    if (!sized && writable)
        sized = ::ftruncate(fd, sizeof(uint64_t)) == 0;
    void* map = sized ? ::mmap(nullptr, sizeof(uint64_t), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                               MAP_SHARED, fd, 0)
                      : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    m_writable = writable;
    m_word.store(static_cast<uint64_t*>(map), std::memory_order_release);
    return true;
}

uint64_t ChangeCounter::Read() const {
    return std::atomic_ref<uint64_t>(*m_word.load(std::memory_order_acquire)).load(std::memory_order_acquire);
}

void ChangeCounter::Add() {
    uint64_t* word = m_word.load(std::memory_order_acquire);
    if (word && m_writable)
        std::atomic_ref<uint64_t>(*word).fetch_add(1, std::memory_order_acq_rel);
}

} // namespace platform

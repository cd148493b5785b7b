#pragma once

// A count of the writes committed to a hive that every process sees at once:
// one word in a small file beside the hive, mapped shared by each process
// that uses the hive, to which each writer adds after each commit. Asking
// whether a hive changed is then a load from memory, where SQLite's
// data_version takes a read transaction with its file locks.

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace platform {

class ChangeCounter {
public:
    static constexpr const char* kFileName = "hive.changes";

    // Maps the counter of the hive in dir, once for the process's life (a
    // child of fork shares the mapping). A process that may write the hive
    // creates the file, with the hive file's permissions, and maps it
    // writable. False when it cannot be mapped: the hive then asks SQLite.
    bool Attach(const std::filesystem::path& dir, bool writable);
    bool Attached() const { return m_word.load(std::memory_order_acquire) != nullptr; }

    uint64_t Read() const;
    // After a commit: readers that see the new count see the commit.
    void Add();

private:
    std::atomic<uint64_t*> m_word{nullptr};
    bool m_writable = false;
};

} // namespace platform

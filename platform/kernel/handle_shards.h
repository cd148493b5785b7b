#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

// Objects by handle value (multiples of 4, never reused), split in shards
// with a lock each. Nearly every call of the platform looks a handle up: with
// one lock for the whole table, threads working on unrelated objects queued
// behind each other there.
template <class Object> class HandleShards {
public:
    void Insert(uintptr_t value, std::shared_ptr<Object> object) {
        Shard& shard = ShardOf(value);
        std::lock_guard lock(shard.mutex);
        shard.objects.emplace(value, std::move(object));
    }

    std::shared_ptr<Object> Find(uintptr_t value) {
        Shard& shard = ShardOf(value);
        std::lock_guard lock(shard.mutex);
        const auto found = shard.objects.find(value);
        return found == shard.objects.end() ? nullptr : found->second;
    }

    // The caller drops the reference after the shard's lock is released, so
    // that no destructor runs under it.
    std::shared_ptr<Object> Remove(uintptr_t value) {
        Shard& shard = ShardOf(value);
        std::lock_guard lock(shard.mutex);
        const auto found = shard.objects.find(value);
        if (found == shard.objects.end())
            return nullptr;
        auto object = std::move(found->second);
        shard.objects.erase(found);
        return object;
    }

private:
    static constexpr size_t kShards = 16;

    // A cache line each, so that the shards' locks do not share one.
    struct alignas(64) Shard {
        std::mutex mutex;
        std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    };

    // Consecutive handles fall in consecutive shards.
    Shard& ShardOf(uintptr_t value) { return m_shards[(value / 4) % kShards]; }

    std::array<Shard, kShards> m_shards;
};

} // namespace platform

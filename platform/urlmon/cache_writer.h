#pragma once

// Writes a response body into a new entry of the user's URL cache as it
// arrives and commits it with the response's head, its expiry (Cache-Control
// max-age, else Expires) and its Last-Modified time. An entry not committed
// is removed.

#include "urlmon/response_head.h"

#include <cstdio>
#include <string>

namespace platform {

class CacheWriter {
public:
    CacheWriter() = default;
    CacheWriter(const CacheWriter&) = delete;
    CacheWriter& operator=(const CacheWriter&) = delete;
    ~CacheWriter();

    // Whether a response may be kept: a 200 answer without "no-store".
    static bool MayKeep(const ResponseHead& head);
    // Reserves the entry's file; false when the cache refuses.
    bool Begin(const std::string& url, const ResponseHead& head);
    bool Write(const char* data, size_t size);
    // Commits the entry; false (and the file removed) when it fails.
    bool Commit();
    const std::string& File() const { return m_file; }

private:
    void Abandon();

    std::string m_url, m_file;
    ResponseHead m_head;
    std::FILE* m_stream = nullptr;
};

} // namespace platform

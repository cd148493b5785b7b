#pragma once

// What a channel has received and its user not yet read, taken without
// waiting (Read never blocks).

#include "comm/SyncEndPoint.h"

#include <string>

inline std::string ReadQueued(CSyncEndPoint* pEndPoint) {
    std::string out;
    char buf[4096];
    ULONG cb = 0;
    while (pEndPoint->Read(buf, sizeof(buf), &cb) == S_OK && cb)
        out.append(buf, cb);
    return out;
}

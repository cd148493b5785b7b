#include "sockets/socket_table.h"

#include <platform/errors.h>

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct SocketTable {
    std::mutex mutex;
    std::unordered_map<SOCKET, std::shared_ptr<NativeSocket>> sockets;
    // Multiples of 4 from 0x100, as the system's handles look.
    SOCKET next = 0x100;
};

SocketTable& Table() {
    // Never destroyed: sockets are closed by static destructors at exit too.
    static SocketTable* const table = new SocketTable;
    return *table;
}

} // namespace

SOCKET InsertSocket(std::shared_ptr<NativeSocket> socket) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    const SOCKET handle = table.next;
    table.next += 4;
    socket->SetHandle(handle);
    table.sockets.emplace(handle, std::move(socket));
    return handle;
}

namespace {

// The socket of a handle, taken out of the table when remove is set.
std::shared_ptr<NativeSocket> LookUp(SOCKET handle, bool remove) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.sockets.find(handle);
    if (found == table.sockets.end()) {
        SetLastError(WSAENOTSOCK);
        return nullptr;
    }
    auto socket = found->second;
    if (remove)
        table.sockets.erase(found);
    return socket;
}

} // namespace

std::shared_ptr<NativeSocket> FindSocket(SOCKET handle) {
    return LookUp(handle, false);
}

std::shared_ptr<NativeSocket> RemoveSocket(SOCKET handle) {
    return LookUp(handle, true);
}

} // namespace platform

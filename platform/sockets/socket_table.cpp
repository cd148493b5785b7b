#include "sockets/socket_table.h"

#include "kernel/handle_shards.h"

#include <platform/errors.h>

#include <atomic>

namespace platform {
namespace {

struct SocketTable {
    HandleShards<NativeSocket> sockets;
    // Multiples of 4 from 0x100, as the system's handles look.
    std::atomic<SOCKET> next = 0x100;
};

SocketTable& Table() {
    // Never destroyed: sockets are closed by static destructors at exit too.
    static SocketTable* const table = new SocketTable;
    return *table;
}

std::shared_ptr<NativeSocket> Found(std::shared_ptr<NativeSocket> socket) {
    if (!socket)
        SetLastError(WSAENOTSOCK);
    return socket;
}

} // namespace

SOCKET InsertSocket(std::shared_ptr<NativeSocket> socket) {
    const SOCKET handle = Table().next.fetch_add(4);
    socket->SetHandle(handle);
    Table().sockets.Insert(handle, std::move(socket));
    return handle;
}

std::shared_ptr<NativeSocket> FindSocket(SOCKET handle) {
    return Found(Table().sockets.Find(handle));
}

std::shared_ptr<NativeSocket> RemoveSocket(SOCKET handle) {
    return Found(Table().sockets.Remove(handle));
}

} // namespace platform

/*
 * Resolves host names and IPv4 addresses with the system's blocking resolver, but on a detached
 * helper thread, so that a terminated caller need not wait for it. The public functions wrap a
 * look-up in a lambda and hand it to RunLookup, which starts the thread, waits on an eventfd and
 * moves the answer out on success. The look-ups themselves return Winsock errors.
 */
#include "sockets/host_lookup.h"

#include "sockets/wsa_error.h"

#include "kernel/termination.h"

#include <platform/winsock_base.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>

namespace platform {
namespace {

// Must run on the thread that did the look-up, right after it: EAI_SYSTEM leaves its cause in
// errno, which each thread has for itself.
int WsaErrorFromLookup(int code) {
    switch (code) {
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_SYSTEM:
        return WsaErrorFromErrno(errno);
    default:
        return WSANO_RECOVERY;
    }
}

// Runs a look-up on a thread of its own and waits for it, so that a caller
// that TerminateThread marks leaves at once (WSAEINTR); the look-up then ends
// unobserved. It writes only into storage the two threads share.
template <class Answer> int RunLookup(std::function<int(Answer&)> lookup, Answer& answer) {
    if (CurrentThreadTerminated())
        return WSAEINTR;
    // Owned by both threads through a shared_ptr. Whichever lets go last closes the eventfd, so a
    // helper that finishes after the caller has left still writes to a valid descriptor.
    struct Shared {
        Answer answer{};
        std::atomic<int> result = 0;
        int doneFd = ::eventfd(0, EFD_CLOEXEC);
        ~Shared() {
            if (doneFd >= 0)
                ::close(doneFd);
        }
    };
    auto shared = std::make_shared<Shared>();
    if (shared->doneFd < 0)
        return WsaErrorFromErrno(errno);
    std::thread([shared, lookup = std::move(lookup)] {
        shared->result.store(lookup(shared->answer), std::memory_order_release);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(shared->doneFd, &one, sizeof one);
    }).detach();
    // The eventfd becomes readable once the helper has added 1 to it; -1 waits without a limit.
    pollfd done{shared->doneFd, POLLIN, 0};
    if (PollUnlessTerminated(&done, 1, -1) < 0)
        return errno == ECANCELED ? WSAEINTR : WsaErrorFromErrno(errno);
    // Pairs with the release store in the helper, so the answer is complete before it is read
    // here.
    const int result = shared->result.load(std::memory_order_acquire);
    if (result == 0)
        answer = std::move(shared->answer);
    return result;
}

struct HostAddresses {
    std::string canonical;
    std::vector<uint32_t> addresses;
};

int LookupAddresses(const std::string& name, HostAddresses& answer) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* results = nullptr;
    if (const int code = ::getaddrinfo(name.c_str(), nullptr, &hints, &results))
        return WsaErrorFromLookup(code);
    answer.canonical = results->ai_canonname ? results->ai_canonname : name;
    for (const addrinfo* result = results; result; result = result->ai_next) {
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
        // Keeps the first of equal addresses, and with it the resolver's order.
        if (std::find(answer.addresses.begin(), answer.addresses.end(), address) == answer.addresses.end())
            answer.addresses.push_back(address);
    }
    ::freeaddrinfo(results);
    return answer.addresses.empty() ? WSANO_DATA : 0;
}

int LookupName(uint32_t address, std::string& name) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name an error; otherwise its numeric form would come
    // back as if it were the name.
    if (const int code = ::getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, host, sizeof host,
                                       nullptr, 0, NI_NAMEREQD))
        return WsaErrorFromLookup(code);
    name = host;
    return 0;
}

} // namespace

int LookupHostAddresses(const char* name, std::string& canonical, std::vector<uint32_t>& addresses) {
    HostAddresses answer;
    // The lambda takes a copy of the name, because the helper may still be using it after this
    // call has returned.
    const int result = RunLookup<HostAddresses>(
        [host = std::string(name)](HostAddresses& out) { return LookupAddresses(host, out); }, answer);
    // After a failure answer is still empty, so both outputs are cleared.
    canonical = std::move(answer.canonical);
    addresses = std::move(answer.addresses);
    return result;
}

int LookupAddressName(uint32_t address, std::string& name) {
    return RunLookup<std::string>([address](std::string& out) { return LookupName(address, out); }, name);
}

} // namespace platform

/*
 * Translates errno values into Winsock error numbers with a single switch that keeps no state, so
 * a caller has to save errno before another call changes it.
 */
#include "sockets/wsa_error.h"

#include <platform/winsock_base.h>

#include <cerrno>

namespace platform {

int WsaErrorFromErrno(int err) {
    switch (err) {
    // Zero stays zero, so a stored "no error" value can be passed through without a test.
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAEBADF;
    case EACCES:
    // Both refusals become WSAEACCES, so the caller can no longer tell them apart.
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    // The process limit and the system-wide limit on open files share one Winsock number.
    case ENFILE:
        return WSAEMFILE;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this label covers both and a second
    // one would not compile.
    case EAGAIN:
    case EINPROGRESS: // a non-blocking connect under way
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
        return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: // the peer reset the connection; a send after our own shutdown is told apart by the caller
        return WSAECONNRESET;
    case ENOBUFS:
    // Lack of memory is reported as lack of buffer space.
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETOOMANYREFS:
        return WSAETOOMANYREFS;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ELOOP:
        return WSAELOOP;
    case ENAMETOOLONG:
        return WSAENAMETOOLONG;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    // Unlisted values still give a nonzero error, so a failure is not mistaken for success.
    default:
        return WSASYSCALLFAILURE;
    }
}

} // namespace platform

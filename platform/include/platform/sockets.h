#pragma once

// Windows Sockets 2, as far as the system uses it, on BSD sockets (IPv4, TCP
// and UDP). Numbers are Winsock's own: option levels and names, ioctl codes,
// interface flags, error numbers.
//
// The calls are C++ functions taking SOCKET handles (their link names are
// mangled, so send, recv, connect and the others never stand in for the C
// library's functions of the same name). This header must be the only socket
// header of a translation unit: it declares sockaddr, in_addr, hostent and the
// option constants with Winsock's layouts and values, so it cannot meet
// <sys/socket.h> or <netinet/in.h>. select() and fd_set are not offered (the C
// library declares them in nearly every unit); WSAPoll waits on sockets
// instead. See platform/sockets/README.md for where the emulation differs.

#include <platform/com.h>
#include <platform/errors.h>
#include <platform/winsock_base.h>

// --- Families, types, protocols, addresses -----------------------------------
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY 0x00000000u
#define INADDR_LOOPBACK 0x7F000001u
#define INADDR_BROADCAST 0xFFFFFFFFu
#define INADDR_NONE 0xFFFFFFFFu

using ADDRESS_FAMILY = USHORT;
using LPINT = int*;

struct in_addr {
    ULONG s_addr; // network byte order
};
using IN_ADDR = in_addr;

struct sockaddr {
    ADDRESS_FAMILY sa_family;
    char sa_data[14];
};
using SOCKADDR = sockaddr;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;

struct sockaddr_in {
    ADDRESS_FAMILY sin_family;
    USHORT sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
using SOCKADDR_IN = sockaddr_in;
using PSOCKADDR_IN = sockaddr_in*;
using LPSOCKADDR_IN = sockaddr_in*;
static_assert(sizeof(sockaddr_in) == 16);

struct sockaddr_in6_old {
    SHORT sin6_family;
    USHORT sin6_port;
    ULONG sin6_flowinfo;
    BYTE sin6_addr[16];
};

union sockaddr_gen {
    sockaddr Address;
    sockaddr_in AddressIn;
    sockaddr_in6_old AddressIn6;
};

// --- Byte order ----------------------------------------------------------------
inline USHORT htons(USHORT v) {
    return static_cast<USHORT>((v << 8) | (v >> 8));
}
inline USHORT ntohs(USHORT v) {
    return htons(v);
}
inline ULONG htonl(ULONG v) {
    return __builtin_bswap32(v);
}
inline ULONG ntohl(ULONG v) {
    return htonl(v);
}

// --- Start-up and the protocol catalogue --------------------------------------
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

#define MAX_PROTOCOL_CHAIN 7
#define BASE_PROTOCOL 1
#define WSAPROTOCOL_LEN 255
#define FROM_PROTOCOL_INFO (-1)

struct WSAPROTOCOLCHAIN {
    int ChainLen;
    DWORD ChainEntries[MAX_PROTOCOL_CHAIN];
};

struct WSAPROTOCOL_INFOA {
    DWORD dwServiceFlags1;
    DWORD dwServiceFlags2;
    DWORD dwServiceFlags3;
    DWORD dwServiceFlags4;
    DWORD dwProviderFlags;
    GUID ProviderId;
    DWORD dwCatalogEntryId;
    WSAPROTOCOLCHAIN ProtocolChain;
    int iVersion;
    int iAddressFamily;
    int iMaxSockAddr;
    int iMinSockAddr;
    int iSocketType;
    int iProtocol;
    int iProtocolMaxOffset;
    int iNetworkByteOrder;
    int iSecurityScheme;
    DWORD dwMessageSize;
    DWORD dwProviderReserved;
    CHAR szProtocol[WSAPROTOCOL_LEN + 1];
};
using LPWSAPROTOCOL_INFOA = WSAPROTOCOL_INFOA*;

// Returns 0, or an error number (also without WSASetLastError).
VXAPI int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
VXAPI int WSACleanup();
VXAPI int WSAGetLastError();
VXAPI void WSASetLastError(int iError);

// The installed protocols (TCP/IP and UDP/IP over IPv4). Without a buffer large
// enough: SOCKET_ERROR, WSAENOBUFS and *lpdwBufferLength = the size needed.
VXAPI int WSAEnumProtocolsA(LPINT lpiProtocols, LPWSAPROTOCOL_INFOA lpProtocolBuffer,
                            LPDWORD lpdwBufferLength);

// --- Sockets ---------------------------------------------------------------------
#define WSA_FLAG_OVERLAPPED 0x01
using GROUP = unsigned int;

struct WSABUF {
    ULONG len;
    char* buf;
};
using LPWSABUF = WSABUF*;

struct QOS; // quality of service is not offered: always null
using LPQOS = QOS*;
struct WSAOVERLAPPED; // overlapped I/O is not offered: always null
using LPWSAOVERLAPPED = WSAOVERLAPPED*;
using LPWSAOVERLAPPED_COMPLETION_ROUTINE = void(CALLBACK*)(DWORD dwError, DWORD cbTransferred,
                                                           LPWSAOVERLAPPED lpOverlapped, DWORD dwFlags);

// The condition of WSAAccept: sees the caller's address in lpCallerId and
// answers CF_ACCEPT or CF_REJECT (the caller then gets a reset).
#define CF_ACCEPT 0x0000
#define CF_REJECT 0x0001
#define CF_DEFER 0x0002
using LPCONDITIONPROC = int(CALLBACK*)(LPWSABUF lpCallerId, LPWSABUF lpCallerData, LPQOS lpSQOS, LPQOS lpGQOS,
                                       LPWSABUF lpCalleeId, LPWSABUF lpCalleeData, GROUP* g,
                                       DWORD_PTR dwCallbackData);

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4

#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

VXAPI SOCKET socket(int af, int type, int protocol);
// af, type and protocol may be FROM_PROTOCOL_INFO to take them from
// lpProtocolInfo; WSA_FLAG_OVERLAPPED is accepted (no overlapped I/O is issued).
VXAPI SOCKET WSASocketA(int af, int type, int protocol, LPWSAPROTOCOL_INFOA lpProtocolInfo, GROUP g,
                        DWORD dwFlags);
VXAPI int bind(SOCKET s, const sockaddr* name, int namelen);
// The backlog for "as many as the system allows" (Linux caps it at
// net.core.somaxconn).
#define SOMAXCONN 0x7FFFFFFF
VXAPI int listen(SOCKET s, int backlog);
VXAPI SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
VXAPI SOCKET WSAAccept(SOCKET s, sockaddr* addr, LPINT addrlen, LPCONDITIONPROC lpfnCondition,
                       DWORD_PTR dwCallbackData);
VXAPI int connect(SOCKET s, const sockaddr* name, int namelen);
// Connect data cannot travel on TCP/IP: lpCallerData is ignored and
// lpCalleeData, when given, receives 0 bytes.
VXAPI int WSAConnect(SOCKET s, const sockaddr* name, int namelen, LPWSABUF lpCallerData,
                     LPWSABUF lpCalleeData, LPQOS lpSQOS, LPQOS lpGQOS);
VXAPI int send(SOCKET s, const char* buf, int len, int flags);
VXAPI int recv(SOCKET s, char* buf, int len, int flags);
VXAPI int shutdown(SOCKET s, int how);
VXAPI int closesocket(SOCKET s);
VXAPI int getsockname(SOCKET s, sockaddr* name, int* namelen);
VXAPI int getpeername(SOCKET s, sockaddr* name, int* namelen);

// --- Options and control codes ------------------------------------------------------
#define SOL_SOCKET 0xFFFF
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_DONTROUTE 0x0010
#define SO_LINGER 0x0080
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005 // DWORD milliseconds, 0 = no limit
#define SO_RCVTIMEO 0x1006 // DWORD milliseconds, 0 = no limit
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define SO_PROTOCOL_INFOA 0x2004
#define SO_PROTOCOL_INFO SO_PROTOCOL_INFOA
#define TCP_NODELAY 0x0001

struct linger {
    USHORT l_onoff;
    USHORT l_linger; // seconds
};
using LINGER = linger;

#define FIONREAD static_cast<LONG>(0x4004667Fu)
#define FIONBIO static_cast<LONG>(0x8004667Eu)
#define SIO_GET_INTERFACE_LIST 0x4004747Fu

#define IFF_UP 0x00000001
#define IFF_BROADCAST 0x00000002
#define IFF_LOOPBACK 0x00000004
#define IFF_POINTTOPOINT 0x00000008
#define IFF_MULTICAST 0x00000010

// One entry of SIO_GET_INTERFACE_LIST (76 bytes).
struct INTERFACE_INFO {
    ULONG iiFlags;
    sockaddr_gen iiAddress;
    sockaddr_gen iiBroadcastAddress;
    sockaddr_gen iiNetmask;
};
using LPINTERFACE_INFO = INTERFACE_INFO*;
static_assert(sizeof(INTERFACE_INFO) == 76);

VXAPI int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
VXAPI int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
// FIONBIO (a socket with an event selection cannot be made blocking: WSAEINVAL)
// and FIONREAD.
VXAPI int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp);
// SIO_GET_INTERFACE_LIST, FIONBIO and FIONREAD; lpOverlapped and
// lpCompletionRoutine must be null.
VXAPI int WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
                   DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED lpOverlapped,
                   LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);

// --- Waiting on sockets ---------------------------------------------------------------
#define POLLRDNORM 0x0100
#define POLLRDBAND 0x0200
#define POLLIN (POLLRDNORM | POLLRDBAND)
#define POLLPRI 0x0400
#define POLLWRNORM 0x0010
#define POLLOUT POLLWRNORM
#define POLLWRBAND 0x0020
#define POLLERR 0x0001
#define POLLHUP 0x0002
#define POLLNVAL 0x0004

struct WSAPOLLFD {
    SOCKET fd;
    SHORT events;
    SHORT revents;
};
using LPWSAPOLLFD = WSAPOLLFD*;

// Waits up to timeout ms (negative: no limit) until one of the sockets is ready;
// returns the number of entries with revents, 0 on time-out, or SOCKET_ERROR.
// It leaves the sockets' network-event records alone.
VXAPI int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout);

// --- Event objects and network events ------------------------------------------------
#define WSA_INVALID_EVENT (static_cast<WSAEVENT>(nullptr))
#define WSA_MAXIMUM_WAIT_EVENTS 64
#define WSA_WAIT_EVENT_0 0u
#define WSA_WAIT_IO_COMPLETION 0xC0u
#define WSA_WAIT_TIMEOUT 258u
#define WSA_WAIT_FAILED 0xFFFFFFFFu
#define WSA_INFINITE INFINITE

// A manual-reset kernel event, not signalled (a HANDLE for the kernel's calls).
VXAPI WSAEVENT WSACreateEvent();
VXAPI BOOL WSACloseEvent(WSAEVENT hEvent);
VXAPI BOOL WSASetEvent(WSAEVENT hEvent);
VXAPI BOOL WSAResetEvent(WSAEVENT hEvent);
VXAPI DWORD WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll, DWORD dwTimeout,
                                     BOOL fAlertable);

// Records the network events of lNetworkEvents for s and signals hEventObject
// when one is recorded; the socket becomes non-blocking. lNetworkEvents 0
// cancels the selection (the socket stays non-blocking). Sockets accepted on a
// selected listener inherit its selection.
VXAPI int WSAEventSelect(SOCKET s, WSAEVENT hEventObject, LONG lNetworkEvents);
// Reads and clears the record; resets hEventObject when given.
VXAPI int WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents);

// --- Names -----------------------------------------------------------------------------
struct hostent {
    char* h_name;
    char** h_aliases;
    SHORT h_addrtype;
    SHORT h_length;
    char** h_addr_list;
};
#define h_addr h_addr_list[0]
using HOSTENT = hostent;
using LPHOSTENT = hostent*;

// The IPv4 addresses of a name. The answer lives in storage of the calling
// thread until its next look-up. Null with WSAHOST_NOT_FOUND, WSATRY_AGAIN,
// WSANO_RECOVERY or WSANO_DATA as the last error.
VXAPI hostent* gethostbyname(const char* name);
// The name of an IPv4 address (len 4, type AF_INET); storage as gethostbyname.
VXAPI hostent* gethostbyaddr(const char* addr, int len, int type);
// A dotted address ("a.b.c.d", also the short and hexadecimal forms) in network
// order, or INADDR_NONE; "255.255.255.255" also gives INADDR_NONE.
VXAPI ULONG inet_addr(const char* cp);
// The dotted form, in storage of the calling thread.
VXAPI char* inet_ntoa(in_addr in);

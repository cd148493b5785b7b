#pragma once

// VPSocket / VPSocketTCP: one Windows Sockets TCP socket with a state, one
// network-event object, a local and a remote address and an optional
// write-coalescing buffer. A socket is also a sequential stream (Read, Write),
// so it can be handed to anything that writes into a stream. Errors are the
// communication facility's HRESULTs (comm/CommErrors.h); no operation throws.
//
// A socket has no lock: one thread uses it at a time, except a server link
// whose receive thread reads while its send thread writes.

#include "comm/SocketAddress.h"
#include "runtime/VPUnknown.h"

#include <platform/sockets.h>

#include <memory>
#include <vector>

// States of a socket.
enum enSocketState {
    SS_NONE = -20, // constructed, closed or detached
    SS_CLOSING = -10,
    SS_CREATED = 0,
    SS_CONNECTPENDING = 2,
    SS_CONNECTED = 3,
    SS_BOUND = 4, // also an attached listening socket
    SS_LISTENING = 5,
    SS_ACCEPTPENDING = 6,
};

class VPSocket : public VPUnknownImpl<ISequentialStream> {
public:
    // Sockets are made by VPSocketFactory.
    explicit VPSocket(int nType);

    // Recv with flags 0; *pcbRead 0 means the peer closed.
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // With coalescing on, bytes collect in a buffer and leave in pieces of at
    // least the MTU; Commit sends the rest.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    // Closes the network event and the socket.
    ~VPSocket() override;

    virtual HRESULT Create();
    // Adopts a handle that Windows Sockets accepted (or a listening one).
    virtual HRESULT Attach(SOCKET hSocket);
    virtual HRESULT Detach(SOCKET* phSocket);
    virtual HRESULT Connect(const CSocketAddress& addrRemote, const void* pConnectData, DWORD dwDataLength);
    virtual HRESULT ConnectTo(const char* pszHost, USHORT nPort, const void* pConnectData,
                              DWORD dwDataLength);
    // Accepts a waiting caller of this listening socket into pSocket. Nothing
    // waiting: the state becomes accept-pending and the result is the failure
    // 0x83E80000 | WSAEWOULDBLOCK, since no connection was made.
    virtual HRESULT Accept(VPSocket* pSocket, LPCONDITIONPROC lpfnCondition, DWORD_PTR dwCallbackData);
    virtual HRESULT Listen(int nBacklog);
    virtual HRESULT Bind(const CSocketAddress& addrLocal);
    virtual HRESULT Bind(const sockaddr_in& addrLocal);
    virtual HRESULT Recv(void* pBuffer, DWORD* pdwCount, int nFlags);
    // Sends everything, waiting up to the send wait (10000 ms unless set) for
    // room whenever the socket would block (one time-out is tolerated);
    // *pdwCount becomes the bytes sent.
    virtual HRESULT Send(const void* pBuffer, DWORD* pdwCount, int nFlags);
    // One send that never waits, on a non-blocking socket: *pdwCount becomes
    // what the socket took at once (0 when it had no room); a failure otherwise.
    HRESULT SendNow(const void* pBuffer, DWORD* pdwCount);
    virtual HRESULT Shutdown(DWORD dwMilliseconds, int nHow);
    virtual HRESULT Close();
    // A duplicate of the network-event handle, for the caller's waits.
    virtual HRESULT GetEventHandle(HANDLE* phEvent);
    virtual HRESULT ResetNetworkEvent();
    // Reads and clears the network events recorded since the last call.
    virtual HRESULT GetNetworkEvents(LONG* plEvents);
    virtual HRESULT EventSelect(LONG lEvents);
    virtual HRESULT WaitForEvents(LONG* plEvents, DWORD dwMilliseconds);

    virtual int GetState();
    virtual void SetConnected();
    virtual int GetType();
    virtual BOOL IsOpen();
    virtual BOOL IsCreated();
    virtual BOOL IsConnected();
    // A byte waiting, a graceful close, or a broken connection.
    virtual BOOL IsPeerClosedOrReadable();
    virtual BOOL IsBound();
    virtual BOOL IsListening();
    virtual BOOL IsAcceptPending();
    virtual BOOL IsClosing();

    virtual CSocketAddress& RemoteAddress();
    virtual CSocketAddress& LocalAddress();
    virtual HRESULT GetRemoteAddress(CSocketAddress& addr);
    virtual HRESULT GetLocalAddress(CSocketAddress& addr);
    virtual HRESULT SetRemoteAddress(const CSocketAddress& addr);
    virtual HRESULT SetRemoteAddress(const sockaddr_in& addr);
    virtual HRESULT SetLocalAddress(const CSocketAddress& addr);
    virtual HRESULT SetLocalAddress(const sockaddr_in& addr);

    // Switching coalescing off first sends what the buffer holds.
    virtual HRESULT SetCoalescing(BOOL bCoalescing);
    virtual HRESULT SetSendTimeout(DWORD dwMilliseconds);
    virtual HRESULT SetReceiveTimeout(DWORD dwMilliseconds);
    virtual HRESULT SetSockOpt(int nOption, const void* pValue, int nLength, int nLevel = SOL_SOCKET);
    virtual HRESULT GetSockOpt(int nOption, void* pValue, int* pnLength, int nLevel = SOL_SOCKET);
    virtual HRESULT IoControl(DWORD dwControlCode, void* pInBuffer, DWORD cbInBuffer, void* pOutBuffer,
                              DWORD cbOutBuffer, DWORD* pcbReturned);
    virtual HRESULT SetBuffersSize(int nReceiveSize, int nSendSize);
    virtual HRESULT SetBuffersSize(int nSize);
    virtual HRESULT SetLinger(int nSeconds);
    virtual HRESULT SetNonBlocking(BOOL bNonBlocking);
    virtual HRESULT DiscardInput();
    virtual HRESULT Commit();
    virtual HRESULT BindOverlapped(const CSocketAddress& addrLocal);
    // Waits until the socket can take more bytes: 0, 1 when the connection
    // is closed or broken, 0x83E80005 on time-out. It leaves the network
    // events alone, so a thread waiting for them (a link's receive thread)
    // still sees every one.
    virtual HRESULT WaitWritable(DWORD dwMilliseconds);
    virtual HRESULT CreateOverlapped(DWORD dwFlags);
    virtual HRESULT ConnectFrom(const CSocketAddress& addrLocal, const CSocketAddress& addrRemote,
                                const void* pConnectData, DWORD dwDataLength);
    // Connects through the machine's point-to-point interfaces one by one,
    // then over the local network; pLocal is used in place.
    virtual HRESULT CreateConnectedWithInterfaceEnum(const CSocketAddress& addrRemote, CSocketAddress* pLocal,
                                                     const void* pConnectData, DWORD dwDataLength);
    virtual HRESULT GetEventMask(LONG* plEvents);

    // How long each wait of Send for room lasts.
    void SetSendWait(DWORD dwMilliseconds) { m_dwSendWait = dwMilliseconds; }

protected:
    // A socket just made (or INVALID_SOCKET with the Winsock error set).
    HRESULT TakeNewHandle(SOCKET hSocket);
    // Sends the coalescing buffer and frees it, whether or not the send
    // succeeds.
    HRESULT WriteData();

    SOCKET m_hSocket;
    WSAEVENT m_hNetworkEvent;
    int m_nState;
    int m_nType;
    CSocketAddress m_AddrLocal;
    CSocketAddress m_AddrRemote;
    BOOL m_bNonBlocking;
    std::vector<BYTE> m_ConnectData;
    BOOL m_bCoalescing;
    std::unique_ptr<BYTE[]> m_pCoalesceBuffer;
    DWORD m_dwCoalesceCapacity;
    DWORD m_dwCoalesceFill;
    DWORD m_dwMTU;
    LONG m_lEventMask;
    DWORD m_dwSendWait;
};

class VPSocketTCP : public VPSocket {
public:
    VPSocketTCP() : VPSocket(0) {}
};

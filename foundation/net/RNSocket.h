// CRNSocket, a thin blocking socket object (UDP, TCP or IPX datagram), and the process-wide start and stop.
#pragma once

#include "RNSocketAddress.h"

#include <cstdint>

// A system socket handle, wide enough for every platform's kind of handle.
typedef intptr_t RN_SOCKET_HANDLE;
#define RN_INVALID_SOCKET_HANDLE (static_cast<RN_SOCKET_HANDLE>(-1))

// Every failure is thrown: ERNCommunicationException with the Winsock error value (the
// same values on every platform) and the address concerned, ERNOpenException for a
// receive of 0 bytes, ERNTimeoutException from WaitReadable. The object does not own its
// handle: copies share it, the destructor leaves it open, and only Close closes it.
// One object is used by one thread at a time.
class CRNSocket
{
public:
    CRNSocket();
    CRNSocket(const CRNSocket& other);
    CRNSocket& operator=(const CRNSocket& other);

    // Copies the handle, the flags, the kind and both addresses.
    virtual CRNSocket& Assign(const CRNSocket& other);
    virtual ~CRNSocket();
    // Kinds 0 UDP, 1 TCP, 2 IPX datagram; any other kind creates nothing. Only UDP sockets
    // raise their buffers to the given minimums. Does nothing while a socket is held.
    virtual void Create(int nKind, int nMinRecvBuffer = 0, int nMinSendBuffer = 0);
    virtual bool IsValid() const;
    virtual int GetKind() const;
    // Shuts both directions down and closes; -1 when there was no socket.
    virtual int Close();
    // Binds once per Create; null binds to any address, port 0.
    virtual void Bind(const CRNSocketAddress* pAddress = nullptr);
    virtual CRNSocketAddress GetLocalAddress() const;
    // Sets the outgoing interface (when a text is given) and the multicast time to live.
    virtual void SetMulticast(int nTimeToLive, const char* szInterface);
    // Sets the broadcast switch and the IP time to live, both on every call.
    virtual void SetBroadcast(int nTimeToLive, bool bEnable);
    // Keeps the address as the peer, also when the connection fails. A destination without
    // a host (0.0.0.0, which an empty host text becomes) is refused with WSAEADDRNOTAVAIL,
    // as Winsock refuses it, on every platform; SendTo refuses it alike.
    virtual void Connect(const CRNSocketAddress& address);
    virtual void Listen(int nBacklog);
    // The accepted connection: a TCP socket that knows its peer's address.
    virtual CRNSocket Accept();
    virtual int Send(const char* pBuffer, int nLength);
    virtual int Recv(char* pBuffer, int nSize);
    virtual int SendTo(const char* pBuffer, int nLength, const CRNSocketAddress& destination);
    // Fills pSource (when given) with the sender's dotted host text and port, also before it
    // raises for an empty datagram (ERNOpenException) or one larger than nSize (WSAEMSGSIZE).
    virtual int RecvFrom(char* pBuffer, int nSize, CRNSocketAddress* pSource);
    // True when readable within nTimeout milliseconds (a negative time polls once);
    // szAddress names the peer in a failure.
    virtual bool WaitReadable(int nTimeout, const char* szAddress = nullptr);
    // A blocking send that can hand no byte to the connection for nMilliseconds fails with
    // WSAETIMEDOUT (0: no time-out, as after Create); a peer that keeps reading keeps it going.
    void SetSendTimeout(int nMilliseconds);

private:
    void raiseBuffer(int nOption, int nMinimum, int nLine);

    RN_SOCKET_HANDLE m_hSocket;
    bool m_bClosed;
    bool m_bBound;
    CRNSocketAddress m_localAddress;
    int m_nKind;
    CRNSocketAddress m_peerAddress;
};

// Starts the socket library once for the process and tests a UDP socket.
void RNSocketStartup();
// Stops the socket library when RNSocketStartup started it; answers the stop's result or 0.
int RNSocketCleanup();

// CRNSocket and the process-wide socket start and stop: the portable logic.
#include "RNSocket.h"

#include "RNException.h"
#include "RNSocketSystem.h"
#include "RNWinsockErrors.h"

namespace
{
// True only after both the system start and the test socket succeeded. RNSocketCleanup uses it to
// decide whether there is anything to stop.
bool g_bSocketStarted = false;

// Exceptions are thrown as pointers, so handlers must catch a pointer type, as Accept does. nLine
// comes from the caller so that the exception names the failing place and not this helper.
// szAddress is null where no address is concerned.
[[noreturn]] void throwCommunication(int nLine, RN_LONG nError, const char* szAddress)
{
    throw new ERNCommunicationException(RN_MODULE_STD, __FILE__, nLine, nError, szAddress, false);
}

// A destination without a host, 0.0.0.0: Winsock refuses it, while other systems take it
// for this computer and would hand a device's data, password and all, to whatever listens
// here. Every build refuses it; binding to it stays the wildcard it is.
void refuseUnspecified(const CRNSocketAddress& destination, int nLine)
{
    // Only UDP and TCP destinations are checked; an IPX address goes on to the system call
    // unexamined.
    const int nKind = destination.GetSocketKind();
    if (nKind != RN_SOCKET_KIND_UDP && nKind != RN_SOCKET_KIND_TCP)
        return;
    const unsigned char* pBytes = destination.GetAddressBytes();
    if (pBytes != nullptr && pBytes[0] == 0 && pBytes[1] == 0 && pBytes[2] == 0 && pBytes[3] == 0)
        throwCommunication(nLine, RN_WSAEADDRNOTAVAIL, destination.GetHost().GetBuffer());
}
} // namespace

void RNSocketStartup()
{
    if (g_bSocketStarted)
        return;
    RN_LONG nError = 0;
    if (!RNSysSocketStartup(&nError))
        throwCommunication(__LINE__, nError, nullptr);
    // Opening one UDP socket and closing it at once shows that sockets can really be created, not
    // merely that the library started.
    RN_SOCKET_HANDLE hTest = RNSysSocketOpen(RN_SOCKET_KIND_UDP, &nError);
    if (hTest == RN_INVALID_SOCKET_HANDLE)
        throwCommunication(__LINE__, nError, nullptr);
    RNSysSocketClose(hTest);
    // Set last, so that a throw above leaves it false and a later call tries again.
    g_bSocketStarted = true;
}

int RNSocketCleanup()
{
    if (!g_bSocketStarted)
        return 0;
    // Cleared before the stop and whatever its result, so a second cleanup answers 0 and a later
    // RNSocketStartup starts the library anew.
    g_bSocketStarted = false;
    return RNSysSocketCleanup();
}

CRNSocket::CRNSocket() : m_hSocket(RN_INVALID_SOCKET_HANDLE), m_bClosed(false), m_bBound(false), m_nKind(0) {}

// The default constructor runs first to give every member a value, then Assign copies over them.
CRNSocket::CRNSocket(const CRNSocket& other) : CRNSocket()
{
    Assign(other);
}

CRNSocket& CRNSocket::operator=(const CRNSocket& other)
{
    return Assign(other);
}

// The handle is copied as a plain value, so both objects stand for one system socket. Close resets
// only the object it is called on; another copy keeps the old value and still answers true from
// IsValid. Close through one copy and stop using the others.
CRNSocket& CRNSocket::Assign(const CRNSocket& other)
{
    if (&other == this)
        return *this;
    m_peerAddress.Assign(other.m_peerAddress);
    m_bClosed = other.m_bClosed;
    m_nKind = other.m_nKind;
    m_hSocket = other.m_hSocket;
    m_bBound = other.m_bBound;
    m_localAddress.Assign(other.m_localAddress);
    return *this;
}

CRNSocket::~CRNSocket() = default;

void CRNSocket::Create(int nKind, int nMinRecvBuffer, int nMinSendBuffer)
{
    if (m_hSocket != RN_INVALID_SOCKET_HANDLE)
        return;
    // Kept even for an unknown kind: GetKind then answers that number while IsValid stays false.
    // Bind and SetMulticast build their addresses from this kind.
    m_nKind = nKind;
    m_bClosed = false;
    // Close does not reset this flag, so it is cleared here; otherwise Bind would do nothing on a
    // socket created after a Close.
    m_bBound = false;
    if (nKind != RN_SOCKET_KIND_UDP && nKind != RN_SOCKET_KIND_TCP && nKind != RN_SOCKET_KIND_IPX)
        return;
    RN_LONG nError = 0;
    RN_SOCKET_HANDLE hSocket = RNSysSocketOpen(nKind, &nError);
    if (hSocket == RN_INVALID_SOCKET_HANDLE)
        throwCommunication(__LINE__, nError, nullptr);
    // Stored before the buffers are raised, because raiseBuffer works on m_hSocket. If raiseBuffer
    // throws, the object already holds the open socket and Close has to release it.
    m_hSocket = hSocket;
    if (nKind == RN_SOCKET_KIND_UDP)
    {
        raiseBuffer(RN_SOCKOPT_SEND_BUFFER, nMinSendBuffer, __LINE__);
        raiseBuffer(RN_SOCKOPT_RECV_BUFFER, nMinRecvBuffer, __LINE__);
    }
}

// Reads the current size and sets the option only when the minimum is larger, so a buffer is never
// made smaller. With a current size of 8192, a minimum of 65536 is set and the default of 0
// changes nothing.
void CRNSocket::raiseBuffer(int nOption, int nMinimum, int nLine)
{
    RNSocketOption eOption = static_cast<RNSocketOption>(nOption);
    RN_LONG nError = 0;
    int nCurrent = 0;
    if (!RNSysSocketGetOption(m_hSocket, eOption, &nCurrent, &nError))
        throwCommunication(nLine, nError, nullptr);
    if (nMinimum > nCurrent && !RNSysSocketSetOption(m_hSocket, eOption, nMinimum, &nError))
        throwCommunication(nLine, nError, nullptr);
}

bool CRNSocket::IsValid() const
{
    return m_hSocket != RN_INVALID_SOCKET_HANDLE;
}

int CRNSocket::GetKind() const
{
    return m_nKind;
}

int CRNSocket::Close()
{
    if (m_hSocket == RN_INVALID_SOCKET_HANDLE)
        return -1;
    m_bClosed = true;
    int nResult = RNSysSocketClose(m_hSocket);
    // Reset whatever the system answered, so a second Close gives -1 and Create can open a new
    // socket.
    m_hSocket = RN_INVALID_SOCKET_HANDLE;
    return nResult;
}

void CRNSocket::Bind(const CRNSocketAddress* pAddress)
{
    // A second call returns without an error even when it names another address; the first binding
    // stays.
    if (m_bBound)
        return;
    // The default address takes its kind from m_nKind, so Create has to come before Bind.
    CRNSocketAddress work(m_nKind, "", 0);
    if (pAddress != nullptr)
        work.Assign(*pAddress);
    RN_LONG nError = 0;
    if (!RNSysSocketBind(m_hSocket, work.GetSockAddr(), RN_SOCKADDR_LENGTH, &nError))
        throwCommunication(__LINE__, nError, work.GetHost().GetBuffer());
    // Kept only after the system accepted the binding. This is the address that was asked for; a
    // port of 0 is not replaced here by the one the system picked.
    m_localAddress.Assign(work);
    m_bBound = true;
}

CRNSocketAddress CRNSocket::GetLocalAddress() const
{
    return m_localAddress;
}

void CRNSocket::SetMulticast(int nTimeToLive, const char* szInterface)
{
    RN_LONG nError = 0;
    // A null or empty text leaves the outgoing interface as it is and only the time to live is
    // set. When the interface is refused, the throw comes before the time to live changes.
    if (szInterface != nullptr && *szInterface != '\0')
    {
        CRNSocketAddress work(m_nKind, szInterface, 0);
        if (!RNSysSocketSetMulticastInterface(m_hSocket, work.GetAddressBytes(), work.GetAddressLength(),
                                              &nError))
            throwCommunication(__LINE__, nError, szInterface);
    }
    if (!RNSysSocketSetOption(m_hSocket, RN_SOCKOPT_MULTICAST_TTL, nTimeToLive, &nError))
        throwCommunication(__LINE__, nError, szInterface);
}

void CRNSocket::SetBroadcast(int nTimeToLive, bool bEnable)
{
    RN_LONG nError = 0;
    if (!RNSysSocketSetOption(m_hSocket, RN_SOCKOPT_BROADCAST, bEnable ? 1 : 0, &nError))
        throwCommunication(__LINE__, nError, nullptr);
    // Set also when bEnable is false, but not reached when the broadcast switch fails.
    if (!RNSysSocketSetOption(m_hSocket, RN_SOCKOPT_IP_TTL, nTimeToLive, &nError))
        throwCommunication(__LINE__, nError, nullptr);
}

void CRNSocket::Connect(const CRNSocketAddress& address)
{
    // Copied before the check and the system call, so that a failure here, and later ones in Send
    // and Recv, can name the host.
    m_peerAddress.Assign(address);
    refuseUnspecified(m_peerAddress, __LINE__);
    RN_LONG nError = 0;
    if (!RNSysSocketConnect(m_hSocket, m_peerAddress.GetSockAddr(), m_peerAddress.GetSockAddrLength(),
                            &nError))
        throwCommunication(__LINE__, nError, m_peerAddress.GetHost().GetBuffer());
}

void CRNSocket::Listen(int nBacklog)
{
    RN_LONG nError = 0;
    if (!RNSysSocketListen(m_hSocket, nBacklog, &nError))
        throwCommunication(__LINE__, nError, nullptr);
}

CRNSocket CRNSocket::Accept()
{
    CRNSocket result;
    // The bytes are read as a sockaddr further down, so the array needs an alignment that suits
    // that type.
    alignas(8) unsigned char abPeer[RN_SOCKADDR_LENGTH] = {};
    RN_LONG nError = 0;
    RN_SOCKET_HANDLE hAccepted = RNSysSocketAccept(m_hSocket, abPeer, &nError);
    if (hAccepted == RN_INVALID_SOCKET_HANDLE)
        throwCommunication(__LINE__, nError, nullptr);
    // Until it is stored in result, no object holds the accepted handle. If taking over the peer
    // address throws, it has to be closed here or it would stay open.
    try
    {
        // The accepted connection is TCP and knows its peer, so that its failures name it.
        CRNSocketAddress peer(RN_SOCKET_KIND_TCP, "", 0);
        peer.SetSockAddr(reinterpret_cast<const sockaddr*>(abPeer));
        result.m_peerAddress.Assign(peer);
    }
    catch (ERNException*)
    {
        RNSysSocketClose(hAccepted);
        throw;
    }
    result.m_hSocket = hAccepted;
    result.m_nKind = RN_SOCKET_KIND_TCP;
    // Returning by value keeps the connection usable because the destructor does not close the
    // handle. The local address and the bound flag of the result keep their starting values.
    return result;
}

void CRNSocket::SetSendTimeout(int nMilliseconds)
{
    RN_LONG nError = 0;
    if (!RNSysSocketSetSendTimeout(m_hSocket, nMilliseconds, &nError))
        throwCommunication(__LINE__, nError, m_peerAddress.GetHost().GetBuffer());
}

int CRNSocket::Send(const char* pBuffer, int nLength)
{
    RN_LONG nError = 0;
    // The count is passed on as it comes; nothing here repeats the call until nLength is reached,
    // so the caller has to compare the two.
    int nSent = RNSysSocketSend(m_hSocket, pBuffer, nLength, &nError);
    if (nSent < 0)
        throwCommunication(__LINE__, nError, m_peerAddress.GetHost().GetBuffer());
    return nSent;
}

int CRNSocket::Recv(char* pBuffer, int nSize)
{
    RN_LONG nError = 0;
    int nReceived = RNSysSocketRecv(m_hSocket, pBuffer, nSize, &nError);
    if (nReceived < 0)
        throwCommunication(__LINE__, nError, m_peerAddress.GetHost().GetBuffer());
    // On a TCP connection 0 means that the peer has closed its side. It is raised as an exception,
    // so a normal return is always greater than 0.
    if (nReceived == 0)
        throw new ERNOpenException(RN_MODULE_STD, __FILE__, __LINE__, m_peerAddress.GetHost().GetBuffer(), 0);
    return nReceived;
}

int CRNSocket::SendTo(const char* pBuffer, int nLength, const CRNSocketAddress& destination)
{
    // Checked on every call, since each datagram carries its own destination. The stored peer
    // address is neither used nor changed.
    refuseUnspecified(destination, __LINE__);
    RN_LONG nError = 0;
    int nSent = RNSysSocketSendTo(m_hSocket, pBuffer, nLength, destination.GetSockAddr(),
                                  destination.GetSockAddrLength(), &nError);
    if (nSent < 0)
        throwCommunication(__LINE__, nError, destination.GetHost().GetBuffer());
    return nSent;
}

int CRNSocket::RecvFrom(char* pBuffer, int nSize, CRNSocketAddress* pSource)
{
    alignas(8) unsigned char abSource[RN_SOCKADDR_LENGTH] = {};
    RN_LONG nError = 0;
    int nReceived = RNSysSocketRecvFrom(m_hSocket, pBuffer, nSize, abSource, &nError);
    // The sender is known also of an empty or an oversized datagram, so that the caller
    // can tell whose it was; after any other failure it is the zero address.
    if (pSource != nullptr && (nReceived >= 0 || nError == RN_WSAEMSGSIZE))
        pSource->SetSockAddr(reinterpret_cast<const sockaddr*>(abSource));
    // The exception carries no address; a caller that wants the sender of an oversized datagram
    // reads it from pSource, filled just above.
    if (nReceived < 0)
        throwCommunication(__LINE__, nError, nullptr);
    if (nReceived == 0)
        throw new ERNOpenException(RN_MODULE_STD, __FILE__, __LINE__, nullptr, 0);
    return nReceived;
}

bool CRNSocket::WaitReadable(int nTimeout, const char* szAddress)
{
    RN_LONG nError = 0;
    // A negative time becomes 0, so the call looks once and returns. The result has three cases:
    // below 0 is a failure, 0 a time-out, and anything above means readable. Both others throw, so
    // this method never answers false.
    int nResult = RNSysSocketWaitReadable(m_hSocket, nTimeout < 0 ? 0 : nTimeout, &nError);
    if (nResult < 0)
        throwCommunication(__LINE__, nError, szAddress);
    if (nResult == 0)
        throw new ERNTimeoutException(RN_MODULE_STD, __FILE__, __LINE__, false);
    return true;
}

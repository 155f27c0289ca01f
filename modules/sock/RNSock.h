// CRNSock, the socket module instance: the UDP and TCP transport that the protocol modules use as a stream.
#pragma once

#include "RNCMTypes.h"
#include "RNLockableObject.h"
#include "RNModInstanceIF.h"
#include "RNSemaphore.h"
#include "RNSockTypes.h"
#include "RNStopWatch.h"
#include "RNStream.h"
#include "RNString.h"
#include "RNThreadSync.h"
#include "RNVariant.h"

#include <atomic>
#include <cstddef>
#include <list>

class CRNModuleController;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNProperty;
class CRNSockRecvThread;

// A protocol instance (RNPC, SLP, SNMP) runs one as its first child and uses the child's
// stream (CRNModuleInstance::GetSendStream or GetRecvStream, the same object): Open, then
// Write (one datagram to the destination its parameters name, from every socket) and Read
// (one datagram per call), then Close. The settings come from define constants, read at
// every Open of a closed stream, and from the call parameters, read at every Open, Write
// and Read, so a caller may change "toAddress", "toPort", "timeout" and "retry" between
// calls. In unicast use a UDP reply counts only when it comes from the address and port
// that the request went to; datagrams of any other sender are dropped.
//
// Read waits on the single socket itself, or, when it reads over several sockets (modes
// "multi" and "multiSelect" on a computer with more than one local IPv4 address), takes
// the oldest datagram that the receive threads (one per socket) have queued. A single-path
// Read raises the socket layer's ERNTimeoutException after "retry" waits of "timeout"
// milliseconds (retry 0: no time-out), dropped datagrams counting as quiet time; receives
// that keep failing with an error after which a socket usually goes on (WSAENETDOWN and its
// kin) end it with that error once they have failed for "timeout" milliseconds without a
// quiet wait between them. A multi-path Read answers 0 when nothing came within
// "timeout". Stop, from another thread, ends a waiting Read with ERNStopFunctionException
// within one receive interval ("recvInterval", 100 ms) and closes the stream. The stop is
// for good: an Open, Write or Read that a stop overlaps or follows raises the same
// exception, never the open error of a stream its user closed, and no socket is made again.
//
// A Read that returns a datagram writes its sender into the target at once, where the
// protocol instance may look at it, but only for the time being: a later Read that ends
// without a datagram (a time-out, an error, a stop), or the status
// RNCM_PACKET_STATUS_REJECTED, puts the sender properties back as they were before the
// first such Read, unless another writer has changed them since; a Write, or the status
// RNCM_PACKET_STATUS_ACCEPTED, makes them stay. The protocol instances give their verdict
// on each datagram through the module instance (CRNModuleInstance::SetLastPacketStatus),
// so the junk of a neighbour that a broadcast read returns, and which its protocol
// instance rejects, does not stay in the target.
//
// Locks: the instance lock (the lockable base, re-entrant) guards the socket list and is
// held by Open, Write and the socket work of Close and SetLastPacketStatus; the queue lock
// guards the packet queue; the thread-list lock the receive threads. No lock of the
// instance is held while a target's lock is taken, so that a thread that holds a target's
// lock may stop the instance. No thread uses a socket handle after another thread has
// closed it: Close and SetLastPacketStatus end the receive threads of a socket, and wait
// for the reader, before they close it.
class CRNSock : public IRNModInstanceIF, public IRNStream, public CRNLockableObject
{
public:
    CRNSock();
    // Closes the stream when it is still open; the queued datagrams go with the object.
    ~CRNSock() override;

    // The module instance interface.
    void CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    IRNStream* GetSendStream() override;
    IRNStream* GetRecvStream() override;
    // Always ERNUnsupportedException: the module serves only as a sub-instance's stream.
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // Sets the stop flag for good and closes the stream.
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // A protocol instance's verdict on the datagrams it read since the last one.
    // RNCM_PACKET_STATUS_REJECTED puts back the sender properties ("fromAddressPath",
    // "fromPortPath") as they were before those reads stored their senders (see the class
    // comment); other statuses than RNCM_PACKET_STATUS_ACCEPTED leave them pending. In mode
    // "multiSelect", RNCM_PACKET_STATUS_ACCEPTED for a datagram that a multi-path Read
    // returned keeps only the socket it arrived on, and writes that socket's local address
    // into the property "bindAddressPath" names.
    void SetLastPacketStatus(RNCM_PACKET_STATUS eStatus) override;
    virtual bool IsStopped();

    // The stream.
    CRNString GetClassName() const override;
    // The mode is not used. On a closed stream: reads the constants, applies the call's
    // parameters and makes the sockets; on an open one it only applies the parameters.
    // A failed Open leaves the stream closed.
    void Open(RN_OPEN_MODE eMode) override;
    bool IsOpen() const override;
    void Close() override;
    // One datagram into pBuffer; never more than nBufferSize bytes, and the answer is the
    // number of bytes placed there.
    RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    // Sends the bytes from every valid socket; ERNCommunicationException when no socket sent them.
    void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    void Flush() override;
    void Seek(RN_SIZE_T nPosition) override;
    RN_SIZE_T GetSize() override;
    void Clear() override;
    const char* GetTypeName() const override;
    // Only traces: the object belongs to its module library.
    void Destroy() override;

    // Queues a copy of a datagram that a receive thread took in; called on that thread.
    // The queue is bounded: when it is full, the datagrams of other senders than a unicast
    // destination make room first, then the oldest.
    virtual void pushPacket(const RNMDSOCK_RECV_PACKET& packet);

    // The bounds of the packet queue.
    static constexpr std::size_t kQueueLimit = 4096;
    static constexpr RN_SIZE_T kQueueByteLimit = 4 * 1024 * 1024;

    CRNSock(const CRNSock&) = delete;
    CRNSock& operator=(const CRNSock&) = delete;

protected:
    // How much of a Read's waiting is left: the waits that "retry" allows and the time
    // left of the current one.
    struct RNMDSOCK_WAIT
    {
        RN_LONG nWaitsLeft;
        RN_LONG nRemaining;
        // The last wait on a socket found it quiet for a while before it ended.
        bool bQuiet;
    };

    virtual void loadConfig(CRNModuleController* pController, CRNModuleInstance* pInstance);
    virtual void applyCallParams(CRNModuleParamCollection* pParams);
    virtual void setBindAddress(const CRNSocketAddress& bindAddress) const;
    virtual RN_SIZE_T readSingle(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize, CRNSocket* pSocket);
    virtual RN_SIZE_T readMulti(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize, RNMDSOCK_SOCKET_LIST& listSockets);
    // Waits on the socket until it is readable, or (pSocket null) on the packet semaphore,
    // within what is left of wait; the stop flag is looked at whenever a wait ends.
    virtual void waitRecv(CRNSocket* pSocket, RNMDSOCK_WAIT& wait);
    // The receive of the single path, on the reader's copy of its socket (CRNSocket::RecvFrom).
    virtual int recvFrom(CRNSocket& socket, char* pBuffer, int nSize, CRNSocketAddress* pSender);
    virtual void storeSender(const CRNSocketAddress& sender);
    virtual void startRecvThreads(RN_SIZE_T nBufferSize, RNMDSOCK_SOCKET_LIST& listSockets);
    virtual void stopRecvThreads();
    // Takes the oldest queued datagram out; false when the queue is empty.
    virtual bool popPacket(RNMDSOCK_RECV_PACKET& packet);

private:
    // A sender property before the first of the reads that no status has confirmed yet,
    // and what the last of them stored there (empty: nothing).
    struct RNMDSOCK_PRIOR_VALUE
    {
        bool bExisted = false;
        CRNVariant before;
        CRNVariant stored;
    };

    // Stores one sender value at the path, keeping what was there first when bFirst.
    void storeUnconfirmed(CRNProperty* pRoot, const CRNString& strPath, const CRNVariant& value,
                          RNMDSOCK_PRIOR_VALUE& prior, bool bFirst);
    // Puts the sender properties back as they were before the unconfirmed reads, if there
    // are such; a failure is destroyed.
    void putBackSenders();
    void restoreSender();
    void restoreUnconfirmed(CRNProperty* pRoot, const CRNString& strPath, const RNMDSOCK_PRIOR_VALUE& prior);
    // The sockets of one Open, made under the instance lock.
    void openSockets();
    // One pass over the local addresses; answers whether the retry script asked for another.
    bool openPass(const RN_SOCKET_ADDRESS_LIST& localAddresses);
    // Takes the time since the last wait ended (sinceWait) off the current wait; answers
    // whether the read's waits are used up, else begins the next wait when none is left of
    // the current one.
    bool waitUsedUp(RNMDSOCK_WAIT& wait, CRNStopWatch& sinceWait) const;
    // Runs a retry script with the error code; false without a controller or script.
    bool askRetry(const char* szScript, RN_LONG nErrorCode);
    // Five sleeps of the retry interval, each followed by the stop check.
    void retryWait();
    // Sends on one valid socket, retrying as "IsRetryForWriteError" says; false for a socket
    // that is not valid, which sends nothing.
    bool writeSocket(CRNSocket* pSocket, const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize);
    // Closes and deletes every socket of the list and marks the stream closed; the
    // caller holds the instance lock, and no reader or receive thread uses the sockets.
    void discardSockets();
    // The exception of a stream found closed: ERNStopFunctionException once stopped, else
    // ERNOpenException with path "CRNSock" and code 0.
    [[noreturn]] void raiseClosed(int nLine) const;
    // Whether a received datagram may reach the caller (see the class comment).
    bool isExpectedSender(const CRNSocketAddress& sender) const;
    // The end of every receive thread whose socket is in listSockets, or of all of them.
    void endRecvThreads(const RNMDSOCK_SOCKET_LIST* pListSockets);
    // Empties the packet queue and takes back the packet semaphore's counts.
    void discardPackets();

protected:
    CRNModuleController* m_pController;
    CRNModuleInstance* m_pInstance;
    CRNModuleParamCollection* m_pParams;
    RNMDSOCK_SOCKET_LIST m_listSockets;
    std::atomic<bool> m_bOpen;
    RNMDSOCK_PROTOCOL m_eProtocol;
    RNMDSOCK_CAST_TYPE m_eCastType;
    RNMDSOCK_SOCKET_MODE m_eSocketMode;
    RN_LONG m_nDefaultTTL;
    RN_LONG m_nTTL;
    CRNString m_strBindAddressPath;
    CRNString m_strBindAddress;
    CRNString m_strToAddressPath;
    CRNString m_strToAddress;
    CRNString m_strToPortPath;
    RN_LONG m_nToPort;
    RN_LONG m_nDefaultToPort;
    CRNSocketAddress m_toAddress;
    CRNString m_strFromAddressPath;
    CRNString m_strFromPortPath;
    RN_LONG m_nPort;
    RN_LONG m_nTimeout;
    RN_LONG m_nRetry;
    RN_LONG m_nDefaultTimeout;
    RN_LONG m_nDefaultRetry;
    RN_LONG m_nRecvInterval;
    CRNSemaphore m_semPacket;
    std::list<RNMDSOCK_RECV_PACKET> m_listPackets;
    CRNThreadSync m_syncPackets;
    // Under the queue lock: the bytes and the other senders' datagrams queued, and the
    // sender that a unicast stream's datagrams come from (bQueueFiltered) as the last
    // Write or Read set it.
    RN_SIZE_T m_nQueuedBytes;
    size_t m_nQueuedForeign;
    bool m_bQueueFiltered;
    CRNSocketAddress m_queueSender;
    std::atomic<bool> m_bRecvThreadsStarted;
    std::list<CRNSockRecvThread*> m_listRecvThreads;
    CRNThreadSync m_syncRecvThreads;
    // Written and read under the instance lock.
    CRNSocket* m_pLastPacketSocket;
    std::atomic<bool> m_bReading;
    std::atomic<bool> m_bStopped;
    RN_LONG m_nError65RetryCount;
    RN_LONG m_nError65RetryInterval;
    RN_LONG m_nDefaultError65RetryCount;
    RN_LONG m_nDefaultError65RetryInterval;
    // Used by the stream's user alone: a Read has stored a sender that neither a Write nor
    // a status has confirmed; the running Read has returned a datagram.
    bool m_bSenderUnconfirmed = false;
    bool m_bDelivered = false;
    RNMDSOCK_PRIOR_VALUE m_priorHost;
    RNMDSOCK_PRIOR_VALUE m_priorPort;
};

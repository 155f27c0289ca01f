// CRNSocketAddress, an IPv4 endpoint with its cached socket address, and the IPv4 text and local-address
// helpers.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

#include <list>

struct sockaddr;

// Address kinds.
#define RN_ADDRESS_KIND_IPV4 1
#define RN_ADDRESS_KIND_IPX 3

// Socket kinds, one numbering for sockets, addresses and the socket module.
#define RN_SOCKET_KIND_UDP 0
#define RN_SOCKET_KIND_TCP 1
#define RN_SOCKET_KIND_IPX 2

// Size of every socket address the framework builds or receives.
#define RN_SOCKADDR_LENGTH 16

// A host text (dotted IPv4 or a host name), a port in host byte order and the socket kind
// the address is meant for. The socket address is built on first use and cached, so a name
// is resolved once for many sends; every setter drops the cache. A host that neither parses
// nor resolves raises ERNCommunicationException naming the host whenever the socket address
// is built for use (sending, binding, masks), so that nothing goes to the all-ones address
// by mistake. One object is used by one thread at a time.
class CRNSocketAddress
{
public:
    CRNSocketAddress();
    CRNSocketAddress(const CRNSocketAddress& other);
    CRNSocketAddress(int nSocketKind, const char* szHost, int nPort);
    CRNSocketAddress& operator=(const CRNSocketAddress& other);

    virtual ~CRNSocketAddress();
    // Copies every field, the cache and its flag included.
    virtual CRNSocketAddress& Assign(const CRNSocketAddress& other);
    // An address kind of 0 is chosen from the socket kind: 3 for IPX, else 1.
    virtual void Set(int nKind, int nSocketKind, const char* szHost, int nPort);
    virtual void SetAddress(int nSocketKind, const char* szHost, int nPort);
    virtual int GetKind() const;
    virtual void SetKind(int nKind);
    virtual int GetSocketKind() const;
    virtual void SetSocketKind(int nSocketKind);
    virtual const CRNString& GetHost() const;
    // Null assigns an empty text, which becomes "0.0.0.0" for an IPv4 address.
    virtual void SetHost(const char* szHost);
    virtual int GetPort() const;
    virtual void SetPort(int nPort);
    // Builds the cache when needed; the pointer stays valid until the next change.
    virtual const sockaddr* GetSockAddr() const;
    // Takes a received socket address of RN_SOCKADDR_LENGTH bytes; null only drops the cache.
    virtual void SetSockAddr(const sockaddr* pAddress);
    virtual int GetSockAddrLength() const;
    // The 4 address bytes in network order (IPv4 kinds), null otherwise.
    virtual const unsigned char* GetAddressBytes() const;
    virtual int GetAddressLength() const;
    virtual void SetAddressBytes(const unsigned char* pBytes);
    // Turn this address into the broadcast or network address under the mask; the port
    // and the socket kind stay. A text mask may be a host name.
    virtual void ToBroadcastAddress(const CRNSocketAddress& mask);
    virtual void ToBroadcastAddressText(const char* szMask);
    virtual void ToNetworkAddress(const CRNSocketAddress& mask);
    virtual void ToNetworkAddressText(const char* szMask);
    // Same socket kind, port and resolved socket address; resolves both sides afresh.
    // Comparisons never fail on a host that does not resolve: it counts as 255.255.255.255.
    virtual bool IsEqual(const CRNSocketAddress& other) const;
    // Orders by address length, then by the address bytes; the port takes no part.
    virtual int Compare(const CRNSocketAddress& other) const;
    // The address bytes inside the cache without building it; null for non-IPv4 kinds.
    virtual const unsigned char* GetAddressPtr() const;
    // Sets the host text from 4 bytes (null gives "0.0.0.0"); the cache flag is not touched.
    virtual void SetAddressBytesNoReset(const unsigned char* pBytes);

private:
    unsigned char* addressPtr() const;
    void applyMask(const CRNSocketAddress& mask, bool bBroadcast);
    // RNBuildSockAddr, with the all-ones address for a host that does not resolve.
    static void buildForComparison(unsigned char* pOut, const CRNSocketAddress& address);

    int m_nKind;
    CRNString m_strHost;
    int m_nPort;
    int m_nSocketKind;
    mutable bool m_bCacheValid;
    alignas(8) mutable unsigned char m_abSockAddr[RN_SOCKADDR_LENGTH];
};

// True when Compare of the left against the right is 0 or more.
bool operator>=(const CRNSocketAddress& left, const CRNSocketAddress& right);

// A list of addresses held by value, as RNGetLocalAddresses fills it.
typedef std::list<CRNSocketAddress> RN_SOCKET_ADDRESS_LIST;

// Fills nSize (at least RN_SOCKADDR_LENGTH) bytes from the address's fields, resolving the host.
void RNBuildSockAddr(sockaddr* pOut, int nSize, const CRNSocketAddress& address);
// The whole text is four decimal parts 0-255 of one to three digits; false for null.
bool RNIsIPv4Text(const char* szText);
// The dotted text without leading zeros; "0.0.0.0" for a text that is not IPv4.
CRNString RNNormalizeIPv4Text(const char* szText);
CRNString RNGetNetworkAddressText(const char* szAddress, const char* szMask);
// Appends the machine's IPv4 addresses in table order (port 0, UDP kind), skipping
// "127.0.0.1", "0.0.0.0" and host texts already in the list.
void RNGetLocalAddresses(RN_SOCKET_ADDRESS_LIST& list);

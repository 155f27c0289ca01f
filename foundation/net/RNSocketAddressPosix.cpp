// Name resolution and the local IPv4 address table on POSIX (getaddrinfo, getifaddrs).
#include "RNSocketSystem.h"

#include "RNStd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>

#include "RNSocketBsd.h"
#include "RNWinsockErrors.h"

namespace
{
// The Winsock values of the resolver's failures, as Windows' getaddrinfo reports them.
RN_LONG mapResolverError(int nError)
{
    // The EAI numbers differ between systems, so they are matched by name and callers see the same
    // values as on Windows. Codes without a case of their own end as RN_WSANO_RECOVERY.
    switch (nError)
    {
        case EAI_NONAME:
            return RN_WSAHOST_NOT_FOUND;
        case EAI_AGAIN:
            return RN_WSATRY_AGAIN;
        case EAI_FAIL:
            return RN_WSANO_RECOVERY;
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            return RN_WSANO_DATA;
        case EAI_MEMORY:
            return RN_WSA_NOT_ENOUGH_MEMORY;
        default:
            return RN_WSANO_RECOVERY;
    }
}
} // namespace

bool RNSysParseIPv4(const char* szHost, unsigned char* pAddress)
{
    return RNBsdParseIPv4(szHost, pAddress);
}

bool RNSysLookupIPv4(const char* szHost, unsigned char* pAddress, RN_LONG* pnError)
{
    int nResult = RNBsdLookupIPv4(szHost, pAddress);
    // The error is written only on failure; on success the caller's value stays.
    if (nResult != 0)
        *pnError = mapResolverError(nResult);
    return nResult == 0;
}

RNAddressTableResult RNSysReadIPv4AddressTable(std::vector<RN_ULONG>& rows)
{
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0)
        return errno == ENOMEM ? RN_ADDRESS_TABLE_NO_MEMORY : RN_ADDRESS_TABLE_UNREADABLE;
    RNAddressTableResult eResult = RN_ADDRESS_TABLE_OK;
    try
    {
        for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next)
        {
            // An interface may have no address at all, and the cast below holds only for AF_INET
            // entries.
            if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET)
                continue;
            RN_ULONG nRow;
            // The four bytes are copied unswapped, since the reader takes them from the start of
            // the row in network order.
            RNStdMemcpy(&nRow, &reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr, 4);
            rows.push_back(nRow);
        }
    }
    catch (std::bad_alloc&)
    {
        // Catching this here lets control reach freeifaddrs; otherwise the system's list would
        // leak.
        eResult = RN_ADDRESS_TABLE_NO_MEMORY;
    }
    freeifaddrs(pList);
    return eResult;
}

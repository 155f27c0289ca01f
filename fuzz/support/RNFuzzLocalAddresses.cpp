// The system's table of local addresses as the socket target sees it: 127.0.0.1, 127.0.0.2 and 127.0.0.3, all on loopback.
//
// An instance over every local address (socket modes "multi" and "multiSelect") gets one socket
// per address other than 127.0.0.1, so it reads over two sockets through its receive threads
// on any machine, and every datagram stays within the fuzzing process. Linux routes the
// whole of 127.0.0.0/8 to loopback, so the two extra addresses are the machine's own; only
// the list of them is made here, at the lowest seam, getifaddrs.
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
const int kAddresses = 3;

struct CTable
{
    ifaddrs entries[kAddresses];
    sockaddr_in addresses[kAddresses];
    char szName[4];
};
} // namespace

extern "C" int getifaddrs(ifaddrs** ppList)
{
    CTable* pTable = static_cast<CTable*>(calloc(1, sizeof(CTable)));
    if (pTable == nullptr)
        return -1;
    strcpy(pTable->szName, "lo");
    for (int i = 0; i < kAddresses; ++i)
    {
        sockaddr_in& address = pTable->addresses[i];
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7F000001u + static_cast<unsigned>(i));
        ifaddrs& entry = pTable->entries[i];
        entry.ifa_next = i + 1 < kAddresses ? &pTable->entries[i + 1] : nullptr;
        entry.ifa_name = pTable->szName;
        entry.ifa_addr = reinterpret_cast<sockaddr*>(&address);
    }
    *ppList = pTable->entries;
    return 0;
}

extern "C" void freeifaddrs(ifaddrs* pList)
{
    // The list is the first member of its table.
    free(pList);
}

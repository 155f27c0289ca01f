// Name resolution of the host names that printer ports give instead of an address, and the
// test for an address that names no host.
// Winsock 2 before anything that pulls in windows.h, which would bring the old winsock.h.
#include <winsock2.h>

#include "HostName.h"

#include "AnsiText.h"

#include <cstring>

void ResolveHostName(const CString& strHostName, CString& strAddress)
{
    strAddress.Empty();
    int nNeeded = 0;
    CopyStringToBuffer(strHostName, nullptr, 0, &nNeeded);
    if (nNeeded <= 1)
    {
        return;
    }
    std::string strName(static_cast<size_t>(nNeeded), '\0');
    if (CopyStringToBuffer(strHostName, &strName[0], nNeeded, nullptr) != 0)
    {
        return;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    const hostent* pHost = gethostbyname(strName.c_str());
    if (pHost != nullptr && pHost->h_addrtype == AF_INET && pHost->h_addr_list[0] != nullptr)
    {
        in_addr address;
        memcpy(&address, pHost->h_addr_list[0], sizeof(address));
        strAddress = AnsiToString(inet_ntoa(address));
    }
    WSACleanup();
}

bool IsUnspecifiedAddress(const CString& strHost)
{
    const std::string strText = StringToAnsi(strHost);
    if (strText.empty())
    {
        return false;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    const bool bUnspecified = inet_addr(strText.c_str()) == htonl(INADDR_ANY);
    WSACleanup();
    return bUnspecified;
}

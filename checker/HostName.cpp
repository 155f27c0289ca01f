// Name resolution of the host names that printer ports give instead of an address, and the
// test for an address that names no host.
// Winsock 2 before anything that pulls in windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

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

namespace
{
bool isUnspecified(const sockaddr* pAddress)
{
    if (pAddress->sa_family == AF_INET)
    {
        return reinterpret_cast<const sockaddr_in*>(pAddress)->sin_addr.s_addr == htonl(INADDR_ANY);
    }
    if (pAddress->sa_family != AF_INET6)
    {
        return false;
    }
    // :: itself, or 0.0.0.0 mapped into IPv6 (::ffff:0.0.0.0).
    const unsigned char* pBytes = reinterpret_cast<const sockaddr_in6*>(pAddress)->sin6_addr.s6_addr;
    const unsigned char kZero[16] = {};
    const bool bMappedOrZero = (pBytes[10] == 0 && pBytes[11] == 0) || (pBytes[10] == 0xFF && pBytes[11] == 0xFF);
    return memcmp(pBytes, kZero, 10) == 0 && bMappedOrZero && memcmp(pBytes + 12, kZero, 4) == 0;
}
} // namespace

bool NamesNoHost(const CString& strHost)
{
    std::wstring strName = strHost.Str();
    if (strName.size() >= 2 && strName.front() == L'[' && strName.back() == L']')
    {
        strName = strName.substr(1, strName.size() - 2);
    }
    if (strName.empty())
    {
        return false;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
    {
        return false;
    }
    // Forms such as "0" or "0x0", which not every resolver reads as numbers.
    bool bNoHost = inet_addr(StringToAnsi(CString(strName)).c_str()) == htonl(INADDR_ANY);
    ADDRINFOW hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* pList = nullptr;
    if (!bNoHost && GetAddrInfoW(strName.c_str(), nullptr, &hints, &pList) == 0)
    {
        // Any of them may be the one connected to.
        for (const ADDRINFOW* pEntry = pList; pEntry != nullptr && !bNoHost; pEntry = pEntry->ai_next)
        {
            bNoHost = pEntry->ai_addr != nullptr && isUnspecified(pEntry->ai_addr);
        }
        FreeAddrInfoW(pList);
    }
    WSACleanup();
    return bNoHost;
}

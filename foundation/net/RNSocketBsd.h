// Code of the platform files over the BSD socket interface that every system offers.
#pragma once

#include "RNSocketSystem.h"
#include "RNStd.h"

// The names of the interface are the same on every platform, their values and headers
// are not: include this header after the system's socket headers.

inline bool RNSocketOptionLevelAndName(RNSocketOption eOption, int* pnLevel, int* pnName)
{
    switch (eOption)
    {
        case RN_SOCKOPT_SEND_BUFFER:
            *pnLevel = SOL_SOCKET;
            *pnName = SO_SNDBUF;
            return true;
        case RN_SOCKOPT_RECV_BUFFER:
            *pnLevel = SOL_SOCKET;
            *pnName = SO_RCVBUF;
            return true;
        case RN_SOCKOPT_BROADCAST:
            *pnLevel = SOL_SOCKET;
            *pnName = SO_BROADCAST;
            return true;
        case RN_SOCKOPT_IP_TTL:
            *pnLevel = IPPROTO_IP;
            *pnName = IP_TTL;
            return true;
        case RN_SOCKOPT_MULTICAST_TTL:
            *pnLevel = IPPROTO_IP;
            *pnName = IP_MULTICAST_TTL;
            return true;
    }
    return false;
}

// The address bytes of a dotted text, as inet_addr reads it.
inline bool RNBsdParseIPv4(const char* szHost, unsigned char* pAddress)
{
    auto nAddress = inet_addr(szHost);
    if (nAddress == INADDR_NONE)
        return false;
    RNStdMemcpy(pAddress, &nAddress, 4);
    return true;
}

// The first IPv4 address of a name; answers 0 or the resolver's own error code.
inline int RNBsdLookupIPv4(const char* szHost, unsigned char* pAddress)
{
    // getaddrinfo, unlike gethostbyname, may be called from several threads at once.
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* pResult = nullptr;
    int nResult = getaddrinfo(szHost, nullptr, &hints, &pResult);
    if (nResult != 0)
        return nResult;
    RNStdMemcpy(pAddress, &reinterpret_cast<const sockaddr_in*>(pResult->ai_addr)->sin_addr, 4);
    freeaddrinfo(pResult);
    return 0;
}

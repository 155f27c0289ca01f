// Name resolution and the local IPv4 address table on Windows (Winsock, IP Helper).
#include "RNSocketSystem.h"

#include "RNStd.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "RNSocketBsd.h"

#include <new>

bool RNSysParseIPv4(const char* szHost, unsigned char* pAddress)
{
    return RNBsdParseIPv4(szHost, pAddress);
}

bool RNSysLookupIPv4(const char* szHost, unsigned char* pAddress, RN_LONG* pnError)
{
    int nResult = RNBsdLookupIPv4(szHost, pAddress);
    // No mapping is needed here, because Windows defines the EAI codes as the Winsock error values
    // themselves.
    if (nResult != 0)
        *pnError = nResult;
    return nResult == 0;
}

RNAddressTableResult RNSysReadIPv4AddressTable(std::vector<RN_ULONG>& rows)
{
    ULONG nSize = 0;
    // With no buffer this call can only report the size needed, so its result is not looked at.
    GetIpAddrTable(nullptr, &nSize, FALSE);
    unsigned char* pBuffer = new (std::nothrow) unsigned char[nSize > 0 ? nSize : 1];
    if (pBuffer == nullptr)
        return RN_ADDRESS_TABLE_NO_MEMORY;
    RNStdMemset(pBuffer, 0, nSize);
    RNAddressTableResult eResult = RN_ADDRESS_TABLE_UNREADABLE;
    MIB_IPADDRTABLE* pTable = reinterpret_cast<MIB_IPADDRTABLE*>(pBuffer);
    // If no size was reported, or the table outgrew the buffer between the two calls, the result
    // stays RN_ADDRESS_TABLE_UNREADABLE and no entry is read.
    if (nSize >= sizeof(DWORD) && GetIpAddrTable(pTable, &nSize, FALSE) == NO_ERROR)
    {
        eResult = RN_ADDRESS_TABLE_OK;
        try
        {
            for (DWORD i = 0; i < pTable->dwNumEntries; ++i)
                rows.push_back(static_cast<RN_ULONG>(pTable->table[i].dwAddr));
        }
        catch (std::bad_alloc&)
        {
            // The exception stops here so that the buffer is still deleted below; rows may then
            // hold part of the table.
            eResult = RN_ADDRESS_TABLE_NO_MEMORY;
        }
    }
    delete[] pBuffer;
    return eResult;
}

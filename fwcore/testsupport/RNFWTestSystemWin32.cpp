// The core tests' system bits with the tool-help snapshot and a start of Winsock of their own.
#include "RNFWTestSystem.h"

#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

namespace rnfwtest
{

int ThreadCount()
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return -1;
    int nCount = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore; bMore = Thread32Next(hSnapshot, &entry))
        nCount += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(hSnapshot);
    return nCount;
}

void HoldSocketLibrary()
{
    // One start of the socket library of our own, never ended, outlives the stops that the
    // core's module libraries make when a core object ends.
    static const bool s_bHeld = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)s_bHeld;
}

} // namespace rnfwtest

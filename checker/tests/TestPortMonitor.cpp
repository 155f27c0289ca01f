// A print monitor for the tests: each monitor name it is registered under lists the ports
// below its registry key ("Ports\<name>"), each with the text of its value "Description".
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <string>
#include <vector>

namespace
{
// Serves a print spooler with a list of ports that is read from the registry.
// InitializePrintMonitor2 opens a key for the instance and hands it back as the monitor handle;
// enumPorts reads the ports below that key afresh at each call, so a port added to the registry
// shows up without a restart; shutdown closes the key and frees the handle. The MONITOR2 table is
// shared by all instances, and its functions other than these two stay null.
struct Port
{
    std::wstring strName;
    std::wstring strDescription;
};

// One monitor instance: its own handle on the monitor's registry key, which the spooler
// closes after the initialisation.
struct Monitor
{
    HKEY hKey;
};

std::vector<Port> readPorts(HKEY hMonitorKey)
{
    std::vector<Port> arrPorts;
    HKEY hPorts = nullptr;
    if (RegOpenKeyExW(hMonitorKey, L"Ports", 0, KEY_READ, &hPorts) != ERROR_SUCCESS)
    {
        return arrPorts;
    }
    for (DWORD i = 0;; i++)
    {
        wchar_t szName[256];
        // The call below takes the room in characters and overwrites it with the length of the
        // name, so it is set again for each key.
        DWORD nName = 256;
        if (RegEnumKeyExW(hPorts, i, szName, &nName, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            break;
        }
        Port port = {szName, L""};
        wchar_t szDescription[256] = {};
        DWORD nBytes = sizeof(szDescription) - sizeof(wchar_t);
        // A port whose Description is missing or no string is still listed, with an empty
        // description.
        if (RegGetValueW(hPorts, szName, L"Description", RRF_RT_REG_SZ, nullptr, szDescription, &nBytes) ==
            ERROR_SUCCESS)
        {
            port.strDescription = szDescription;
        }
        arrPorts.push_back(port);
    }
    RegCloseKey(hPorts);
    return arrPorts;
}

const wchar_t kMonitorName[] = L"RN Test Monitor";

BOOL WINAPI enumPorts(HANDLE hMonitor, LPWSTR, DWORD nLevel, LPBYTE pPorts, DWORD nBuffer, LPDWORD pnNeeded,
                      LPDWORD pnReturned)
{
    std::vector<Port> arrPorts = readPorts(static_cast<Monitor*>(hMonitor)->hKey);
    // The size is fixed records first, then all texts with their terminators. At level 1, ports
    // "A" and "BC" need two records and (2 + 3) * 2 = 10 bytes of text. Any level but 1 is laid
    // out as level 2.
    DWORD nRecord = nLevel == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
    DWORD nNeeded = nRecord * static_cast<DWORD>(arrPorts.size());
    for (const Port& port : arrPorts)
    {
        nNeeded += static_cast<DWORD>((port.strName.size() + 1) * sizeof(wchar_t));
        if (nLevel != 1)
        {
            nNeeded += static_cast<DWORD>((port.strDescription.size() + 1 + wcslen(kMonitorName) + 1) * sizeof(wchar_t));
        }
    }
    *pnNeeded = nNeeded;
    *pnReturned = 0;
    // A caller may ask with no buffer first to learn the size, so pnNeeded is already set when
    // this fails.
    if (nBuffer < nNeeded || pPorts == nullptr)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The texts start right behind the last record; copy moves pText on past each terminator and
    // returns where the text began. It checks no room, so it must copy exactly the texts counted
    // above.
    wchar_t* pText = reinterpret_cast<wchar_t*>(pPorts + nRecord * arrPorts.size());
    auto copy = [&pText](const std::wstring& str) {
        wchar_t* pStart = pText;
        wcscpy(pText, str.c_str());
        pText += str.size() + 1;
        return pStart;
    };
    for (size_t i = 0; i < arrPorts.size(); i++)
    {
        if (nLevel == 1)
        {
            reinterpret_cast<PORT_INFO_1W*>(pPorts)[i].pName = copy(arrPorts[i].strName);
        }
        else
        {
            PORT_INFO_2W& record = reinterpret_cast<PORT_INFO_2W*>(pPorts)[i];
            record.pPortName = copy(arrPorts[i].strName);
            record.pMonitorName = copy(kMonitorName);
            record.pDescription = copy(arrPorts[i].strDescription);
            record.fPortType = PORT_TYPE_WRITE;
            record.Reserved = 0;
        }
    }
    *pnReturned = static_cast<DWORD>(arrPorts.size());
    return TRUE;
}

void WINAPI shutdown(HANDLE hMonitor)
{
    Monitor* pMonitor = static_cast<Monitor*>(hMonitor);
    RegCloseKey(pMonitor->hKey);
    delete pMonitor;
}

MONITOR2 g_monitor;
} // namespace

extern "C" __declspec(dllexport) LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pInit, PHANDLE phMonitor)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(reinterpret_cast<HKEY>(pInit->hckRegistryRoot), L"", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    {
        return nullptr;
    }
    *phMonitor = new Monitor{hKey};
    g_monitor.cbSize = sizeof(g_monitor);
    g_monitor.pfnEnumPorts = enumPorts;
    g_monitor.pfnShutdown = shutdown;
    return &g_monitor;
}

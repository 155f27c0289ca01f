// CFirmWareUpdateCoreApp, printer port resolution: printer to port, port to description,
// description and the port monitor's registry data to a device address; registry readers.
#include "FirmWareUpdateCoreApp.h"

#include "HostName.h"

#include <winspool.h>

#include <vector>

namespace
{
// Leads from a printer name to the address of its device. GetPrinterPortName gives the port, and
// ResolvePortTarget looks up that port's description, which decides whether the address comes from
// a port monitor's registry key or is the port name itself. Results travel through reference
// parameters, and an empty text means that nothing was found. The registry readers share the
// bitness that Is64BitOS works out once and keeps in m_strWordSize. Both key prefixes end in a
// backslash so that a port name can be appended directly as the subkey.
const wchar_t kKorvaNetPortKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KorvaNet Print Port\\Ports\\";
const wchar_t kStandardTcpIpPortKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

// PrinterAddressType of a KorvaNet port.
const DWORD kAddressByIp = 1;
const DWORD kAddressByIpOrHostName = 2;
const DWORD kAddressByMac = 4;

// The registry buffer of a string value: 260 UTF-16 units, terminator included.
const DWORD kRegistryTextUnits = 260;

const unsigned short kArchitectureAmd64 = 9;
} // namespace

void CFirmWareUpdateCoreApp::GetPrinterPortName(const CString& strPrinterName, CString& strPortName)
{
    strPortName.Empty();
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(static_cast<LPCWSTR>(strPrinterName)), &hPrinter, nullptr))
    {
        return;
    }
    DWORD nNeeded = 0;
    // This call passes no buffer and serves only to learn the size, so its return value is ignored
    // and nNeeded tells whether there is anything to read.
    GetPrinterW(hPrinter, 2, nullptr, 0, &nNeeded);
    if (nNeeded != 0)
    {
        std::vector<BYTE> buffer(nNeeded);
        if (GetPrinterW(hPrinter, 2, buffer.data(), nNeeded, &nNeeded))
        {
            // pPortName points into the buffer, so the text must be copied before the buffer goes
            // out of scope.
            strPortName = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pPortName;
        }
    }
    ClosePrinter(hPrinter);
}

void CFirmWareUpdateCoreApp::GetPortDescription(const CString& strPortName, CString& strDescription)
{
    strDescription.Empty();
    DWORD nNeeded = 0;
    DWORD nReturned = 0;
    EnumPortsW(nullptr, 2, nullptr, 0, &nNeeded, &nReturned);
    if (nNeeded == 0)
    {
        return;
    }
    std::vector<BYTE> buffer(nNeeded);
    // If the port list has grown since the size was asked for, this call fails and the description
    // stays empty.
    if (!EnumPortsW(nullptr, 2, buffer.data(), nNeeded, &nNeeded, &nReturned))
    {
        return;
    }
    const PORT_INFO_2W* pPorts = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < nReturned; i++)
    {
        if (pPorts[i].pPortName != nullptr && strPortName == pPorts[i].pPortName)
        {
            strDescription = pPorts[i].pDescription;
            return;
        }
    }
}

// nKind is written only together with a non-empty address, so a caller has to test strAddress
// before relying on it. The order of the description tests matters: a description with both
// "KorvaNet" and "TCP/IP" is handled as a KorvaNet port and never reaches the later branches.
void CFirmWareUpdateCoreApp::ResolvePortTarget(const CString& strPortName, CString& strAddress, int& nKind)
{
    strAddress.Empty();
    // The port's IPAddress, else the address its host-name value resolves to (when it has one).
    auto readAddress = [this](const CString& strKey, LPCWSTR pszHostValue) {
        CString strValue;
        ReadRegistryString(HKEY_LOCAL_MACHINE, strKey, L"IPAddress", strValue);
        if (strValue.IsEmpty() && pszHostValue != nullptr)
        {
            CString strHostName;
            ReadRegistryString(HKEY_LOCAL_MACHINE, strKey, pszHostValue, strHostName);
            if (!strHostName.IsEmpty())
            {
                ResolveHostName(strHostName, strValue);
            }
        }
        return strValue;
    };
    CString strDescription;
    GetPortDescription(strPortName, strDescription);
    if (strDescription.IsEmpty())
    {
        return;
    }
    if (strDescription.Find(L"KorvaNet") >= 0)
    {
        CString strKey = CString(kKorvaNetPortKey) + strPortName;
        // Zero matches none of the address types, so a missing PrinterAddressType ends with an
        // empty address.
        DWORD nType = 0;
        ReadRegistryDword(HKEY_LOCAL_MACHINE, strKey, L"PrinterAddressType", nType);
        CString strValue;
        if (nType == kAddressByMac)
        {
            ReadRegistryString(HKEY_LOCAL_MACHINE, strKey, L"MacAddress", strValue);
            if (!strValue.IsEmpty())
            {
                strAddress = strValue;
                nKind = CONNECTION_MAC;
            }
        }
        else if (nType == kAddressByIp || nType == kAddressByIpOrHostName)
        {
            // The null host value keeps a port of type 1 from falling back to name resolution;
            // type 2 may use PrinterAddress when IPAddress is empty.
            strValue = readAddress(strKey, nType == kAddressByIpOrHostName ? L"PrinterAddress" : nullptr);
            if (!strValue.IsEmpty())
            {
                strAddress = strValue;
                nKind = CONNECTION_IP;
            }
        }
        return;
    }
    if (strDescription.Find(L"TCP/IP") >= 0)
    {
        CString strValue = readAddress(CString(kStandardTcpIpPortKey) + strPortName, L"HostName");
        if (!strValue.IsEmpty())
        {
            strAddress = strValue;
            nKind = CONNECTION_IP;
        }
        return;
    }
    if (strDescription.Find(L"USB") >= 0)
    {
        // A USB port has no registry lookup; its port name serves as the address.
        strAddress = strPortName;
        nKind = CONNECTION_USB;
    }
}

// A key that cannot be opened empties strText, but a missing, empty or non-text value leaves it
// unchanged. Callers that take empty to mean "not set" must therefore pass in an empty string.
void CFirmWareUpdateCoreApp::ReadRegistryString(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                                                CString& strText)
{
    HKEY hKey = nullptr;
    // Asks for the 64-bit registry view even when this process is a 32-bit one.
    REGSAM nAccess = KEY_READ | (Is64BitOS() ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExW(hRoot, pszSubKey, 0, nAccess, &hKey) != ERROR_SUCCESS)
    {
        strText.Empty();
        return;
    }
    DWORD nType = 0;
    DWORD nSize = 0;
    // REG_EXPAND_SZ is accepted, but its environment variables stay unexpanded in the result.
    if (RegQueryValueExW(hKey, pszValueName, nullptr, &nType, nullptr, &nSize) == ERROR_SUCCESS && nSize != 0 &&
        (nType == REG_SZ || nType == REG_EXPAND_SZ))
    {
        // A value longer than the buffer fails to read, or (stored without its terminator)
        // fills it to the last unit, and leaves the text as it was.
        wchar_t szValue[kRegistryTextUnits] = {};
        DWORD nBytes = sizeof(szValue);
        // The zero-filled buffer terminates a short value that was stored without its terminator.
        // As the last of the 260 units must still be zero, the longest text accepted is 259 units.
        if (RegQueryValueExW(hKey, pszValueName, nullptr, &nType, reinterpret_cast<BYTE*>(szValue), &nBytes) ==
                ERROR_SUCCESS &&
            szValue[kRegistryTextUnits - 1] == L'\0' && szValue[0] != L'\0')
        {
            strText = szValue;
        }
    }
    RegCloseKey(hKey);
}

// Works like the string reader: an unopened key sets nValue to 0, while a missing value, another
// type or a stored 0 leaves it alone. The caller's starting value is thus the default.
void CFirmWareUpdateCoreApp::ReadRegistryDword(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD& nValue)
{
    HKEY hKey = nullptr;
    REGSAM nAccess = KEY_READ | (Is64BitOS() ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExW(hRoot, pszSubKey, 0, nAccess, &hKey) != ERROR_SUCCESS)
    {
        nValue = 0;
        return;
    }
    DWORD nType = 0;
    DWORD nSize = 0;
    if (RegQueryValueExW(hKey, pszValueName, nullptr, &nType, nullptr, &nSize) == ERROR_SUCCESS && nSize != 0 &&
        nType == REG_DWORD)
    {
        DWORD nRead = 0;
        // nSize held the stored size from the first query; it must now state the room in nRead.
        nSize = sizeof(nRead);
        if (RegQueryValueExW(hKey, pszValueName, nullptr, &nType, reinterpret_cast<BYTE*>(&nRead), &nSize) ==
                ERROR_SUCCESS &&
            nRead != 0)
        {
            nValue = nRead;
        }
    }
    RegCloseKey(hKey);
}

BOOL CFirmWareUpdateCoreApp::Is64BitOS()
{
    // A non-empty m_strWordSize settles the answer without asking the system again.
    if (!m_strWordSize.IsEmpty())
    {
        return m_strWordSize == L"64";
    }
    typedef void(WINAPI * GetNativeSystemInfoFunction)(LPSYSTEM_INFO);
    // Looked up at run time, so a kernel without this function is handled as 32-bit and does not
    // stop the program from loading.
    GetNativeSystemInfoFunction pGetNativeSystemInfo = reinterpret_cast<GetNativeSystemInfoFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"KERNEL32.DLL"), "GetNativeSystemInfo")));
    bool b64Bit = false;
    if (pGetNativeSystemInfo != nullptr)
    {
        SYSTEM_INFO info = {};
        pGetNativeSystemInfo(&info);
        b64Bit = info.wProcessorArchitecture == kArchitectureAmd64;
    }
    m_strWordSize = b64Bit ? L"64" : L"32";
    return b64Bit;
}

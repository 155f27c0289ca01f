// CRNUSBDeviceAccess on Windows: SetupAPI interface enumeration, the registry, CreateFile and the 1284 ID request.
#include "RNUSBDeviceAccess.h"

#include <windows.h>

#include <rpc.h>
#include <setupapi.h>
#include <winioctl.h>

#include <usbprint.h>

#include <vector>

namespace
{

// Finds the present USB printing interfaces through SetupAPI, reads their port numbers from the
// registry and does blocking I/O on device handles. An enumeration runs from BeginEnumeration
// through GetInterfacePath with rising indexes to EndEnumeration, and shares the registry key,
// device set and class GUID held in State. The device calls use none of that state and work on the
// handle the caller passes in, which the caller must close.
const wchar_t s_deviceClassesKey[] = L"System\\CurrentControlSet\\Control\\DeviceClasses";

// RN_USB_HANDLE is an integer wide enough for a pointer, so the cast loses nothing.
HANDLE toHandle(RN_USB_HANDLE hDevice)
{
    return reinterpret_cast<HANDLE>(hDevice);
}

} // namespace

// A null key and INVALID_HANDLE_VALUE for the device set mean "not held"; EndEnumeration relies on
// these two values to know what to release.
struct CRNUSBDeviceAccess::State
{
    HKEY hClassesKey = nullptr;
    HDEVINFO hDevices = INVALID_HANDLE_VALUE;
    GUID classGuid = {};
};

CRNUSBDeviceAccess::CRNUSBDeviceAccess() : m_pState(new State()) {}

CRNUSBDeviceAccess::~CRNUSBDeviceAccess()
{
    EndEnumeration();
    delete m_pState;
}

bool CRNUSBDeviceAccess::BeginEnumeration(const RN_WCHAR* szClassGuid)
{
    // Releases what an earlier enumeration still holds; the assignments below would otherwise
    // overwrite its handles and leak them.
    EndEnumeration();
    // The branch is only proved readable; it stays open until the end of the enumeration.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_deviceClassesKey, 0, KEY_READ, &m_pState->hClassesKey) != ERROR_SUCCESS)
    {
        m_pState->hClassesKey = nullptr;
        return false;
    }
    // UuidFromStringW takes a non-const string, so it gets a writable copy; the + 1 includes the
    // terminating zero.
    std::vector<wchar_t> guidText(szClassGuid, szClassGuid + wcslen(szClassGuid) + 1);
    if (UuidFromStringW(reinterpret_cast<RPC_WSTR>(guidText.data()), &m_pState->classGuid) != RPC_S_OK)
    {
        EndEnumeration();
        return false;
    }
    // DIGCF_DEVICEINTERFACE makes the GUID count as an interface class, and DIGCF_PRESENT leaves
    // out devices that are not connected now.
    m_pState->hDevices =
        SetupDiGetClassDevsW(&m_pState->classGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (m_pState->hDevices == INVALID_HANDLE_VALUE)
    {
        EndEnumeration();
        return false;
    }
    return true;
}

IRNUSBDeviceAccessIF::INTERFACE_RESULT CRNUSBDeviceAccess::GetInterfacePath(RN_ULONG nIndex, RNWideText& strPath)
{
    if (m_pState->hDevices == INVALID_HANDLE_VALUE)
        return INTERFACE_END;
    SP_DEVICE_INTERFACE_DATA interfaceData = {};
    interfaceData.cbSize = sizeof(interfaceData);
    if (!SetupDiEnumDeviceInterfaces(m_pState->hDevices, nullptr, &m_pState->classGuid, nIndex, &interfaceData))
        return INTERFACE_END;
    DWORD nSize = 0;
    // This call only asks for the size and is expected to fail for want of a buffer, so its result
    // is ignored. If it fails otherwise, nSize stays 0 and the interface is skipped.
    SetupDiGetDeviceInterfaceDetailW(m_pState->hDevices, &interfaceData, nullptr, 0, &nSize, nullptr);
    if (nSize < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return INTERFACE_SKIP;
    std::vector<BYTE> detail(nSize);
    SP_DEVICE_INTERFACE_DETAIL_DATA_W* pDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detail.data());
    // SetupAPI wants the size of the fixed structure here, not the nSize bytes allocated for it
    // and the path behind it.
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA deviceData = {};
    deviceData.cbSize = sizeof(deviceData);
    if (!SetupDiGetDeviceInterfaceDetailW(m_pState->hDevices, &interfaceData, pDetail, nSize, nullptr, &deviceData))
        return INTERFACE_SKIP;
    strPath.assign(pDetail->DevicePath);
    return INTERFACE_FOUND;
}

bool CRNUSBDeviceAccess::ReadPortNumber(const RNWideText& strKey, RN_LONG* pnPort)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    DWORD nValue = 0;
    // Holds the buffer's size on entry and the stored size on return. A longer value makes the
    // query fail, and a shorter one is caught by the size comparison below.
    DWORD nSize = sizeof(nValue);
    DWORD nType = 0;
    LONG nResult =
        RegQueryValueExW(hKey, L"Port Number", nullptr, &nType, reinterpret_cast<BYTE*>(&nValue), &nSize);
    RegCloseKey(hKey);
    if (nResult != ERROR_SUCCESS || nSize != sizeof(nValue))
        return false;
    *pnPort = static_cast<RN_LONG>(nValue);
    return true;
}

// Each handle is reset once released, so repeated calls do nothing. BeginEnumeration's failure
// paths and the destructor depend on that.
void CRNUSBDeviceAccess::EndEnumeration()
{
    if (m_pState->hDevices != INVALID_HANDLE_VALUE)
    {
        SetupDiDestroyDeviceInfoList(m_pState->hDevices);
        m_pState->hDevices = INVALID_HANDLE_VALUE;
    }
    if (m_pState->hClassesKey != nullptr)
    {
        RegCloseKey(m_pState->hClassesKey);
        m_pState->hClassesKey = nullptr;
    }
}

RN_USB_HANDLE CRNUSBDeviceAccess::OpenDevice(const RNWideText& strPath)
{
    HANDLE hDevice = CreateFileW(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hDevice == INVALID_HANDLE_VALUE)
        return RN_USB_INVALID_HANDLE;
    return reinterpret_cast<RN_USB_HANDLE>(hDevice);
}

bool CRNUSBDeviceAccess::GetDeviceId(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nSize, int* pnReturned)
{
    // The count handed out is capped at nSize, so the caller can scan that many bytes of its
    // buffer: 1100 reported for a 1024-byte buffer gives 1024.
    DWORD nReturned = 0;
    if (!DeviceIoControl(toHandle(hDevice), IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, pBuffer,
                         static_cast<DWORD>(nSize), &nReturned, nullptr))
        return false;
    *pnReturned = nReturned > static_cast<DWORD>(nSize) ? nSize : static_cast<int>(nReturned);
    return true;
}

bool CRNUSBDeviceAccess::SetTimeouts(RN_USB_HANDLE hDevice, RN_ULONG nReadInterval, RN_ULONG nReadTotal,
                                     RN_ULONG nWriteTotal)
{
    COMMTIMEOUTS timeouts = {};
    // The current values are read first because SetCommTimeouts replaces the whole structure.
    if (!GetCommTimeouts(toHandle(hDevice), &timeouts))
        return false;
    // The multipliers keep the values the handle had.
    timeouts.ReadIntervalTimeout = nReadInterval;
    timeouts.ReadTotalTimeoutConstant = nReadTotal;
    timeouts.WriteTotalTimeoutConstant = nWriteTotal;
    return SetCommTimeouts(toHandle(hDevice), &timeouts) != FALSE;
}

int CRNUSBDeviceAccess::ReadDevice(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nLength)
{
    // A successful call that moved no bytes gives 0, which callers can tell from the -1 of a
    // failed one.
    DWORD nRead = 0;
    if (!ReadFile(toHandle(hDevice), pBuffer, static_cast<DWORD>(nLength), &nRead, nullptr))
        return -1;
    return static_cast<int>(nRead);
}

int CRNUSBDeviceAccess::WriteDevice(RN_USB_HANDLE hDevice, const RN_BYTE* pData, int nLength)
{
    DWORD nWritten = 0;
    if (!WriteFile(toHandle(hDevice), pData, static_cast<DWORD>(nLength), &nWritten, nullptr))
        return -1;
    return static_cast<int>(nWritten);
}

void CRNUSBDeviceAccess::CloseDevice(RN_USB_HANDLE hDevice)
{
    CloseHandle(toHandle(hDevice));
}

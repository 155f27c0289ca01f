// CRNUSBDeviceAccess without a USB printing class: nothing is found and no device opens.
#include "RNUSBDeviceAccess.h"

// Satisfies the device-access interface where there is no USB printing class by answering each
// request with its failure value, so the USB host needs no platform checks of its own.
// BeginEnumeration fails first, which ends the host's enumeration before it asks for a path. State
// is empty because there are no system objects to hold.
struct CRNUSBDeviceAccess::State
{
};

CRNUSBDeviceAccess::CRNUSBDeviceAccess() : m_pState(nullptr) {}

CRNUSBDeviceAccess::~CRNUSBDeviceAccess()
{
    delete m_pState;
}

bool CRNUSBDeviceAccess::BeginEnumeration(const RN_WCHAR* szClassGuid)
{
    return false;
}

IRNUSBDeviceAccessIF::INTERFACE_RESULT CRNUSBDeviceAccess::GetInterfacePath(RN_ULONG nIndex, RNWideText& strPath)
{
    // Ends a loop over the indexes at once; INTERFACE_SKIP would make the host go on to the next
    // index forever.
    return INTERFACE_END;
}

bool CRNUSBDeviceAccess::ReadPortNumber(const RNWideText& strKey, RN_LONG* pnPort)
{
    return false;
}

void CRNUSBDeviceAccess::EndEnumeration() {}

RN_USB_HANDLE CRNUSBDeviceAccess::OpenDevice(const RNWideText& strPath)
{
    return RN_USB_INVALID_HANDLE;
}

bool CRNUSBDeviceAccess::GetDeviceId(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nSize, int* pnReturned)
{
    return false;
}

bool CRNUSBDeviceAccess::SetTimeouts(RN_USB_HANDLE hDevice, RN_ULONG nReadInterval, RN_ULONG nReadTotal,
                                     RN_ULONG nWriteTotal)
{
    return false;
}

int CRNUSBDeviceAccess::ReadDevice(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nLength)
{
    return -1;
}

int CRNUSBDeviceAccess::WriteDevice(RN_USB_HANDLE hDevice, const RN_BYTE* pData, int nLength)
{
    return -1;
}

void CRNUSBDeviceAccess::CloseDevice(RN_USB_HANDLE hDevice) {}

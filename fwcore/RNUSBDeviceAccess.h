// CRNUSBDeviceAccess, the platform's USB printing interfaces: SetupAPI, the registry and device handles.
#pragma once

#include "RNUSBDeviceAccessIF.h"

// On Windows the calls go to SetupAPI, the registry and the USB printing class driver.
// Elsewhere there is no USB printing class: the enumeration finds nothing and every
// device call fails.
class CRNUSBDeviceAccess : public IRNUSBDeviceAccessIF
{
public:
    CRNUSBDeviceAccess();
    ~CRNUSBDeviceAccess() override;

    bool BeginEnumeration(const RN_WCHAR* szClassGuid) override;
    INTERFACE_RESULT GetInterfacePath(RN_ULONG nIndex, RNWideText& strPath) override;
    bool ReadPortNumber(const RNWideText& strKey, RN_LONG* pnPort) override;
    void EndEnumeration() override;
    RN_USB_HANDLE OpenDevice(const RNWideText& strPath) override;
    bool GetDeviceId(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nSize, int* pnReturned) override;
    bool SetTimeouts(RN_USB_HANDLE hDevice, RN_ULONG nReadInterval, RN_ULONG nReadTotal, RN_ULONG nWriteTotal) override;
    int ReadDevice(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nLength) override;
    int WriteDevice(RN_USB_HANDLE hDevice, const RN_BYTE* pData, int nLength) override;
    void CloseDevice(RN_USB_HANDLE hDevice) override;

    CRNUSBDeviceAccess(const CRNUSBDeviceAccess&) = delete;
    CRNUSBDeviceAccess& operator=(const CRNUSBDeviceAccess&) = delete;

private:
    // The enumeration's system objects (registry key, device information set, class GUID).
    struct State;
    State* m_pState;
};

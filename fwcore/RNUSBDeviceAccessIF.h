// IRNUSBDeviceAccessIF, the system side of the USB printer host: interface enumeration and handle-based I/O.
#pragma once

#include "RNTypes.h"

#include <cstdint>
#include <string>

// A device handle of the system; RN_USB_INVALID_HANDLE while closed.
typedef intptr_t RN_USB_HANDLE;
#define RN_USB_INVALID_HANDLE (static_cast<RN_USB_HANDLE>(-1))

typedef std::basic_string<RN_WCHAR> RNWideText;

// The USB printer host runs all of its logic over this seam: the platform's own
// implementation (CRNUSBDeviceAccess) makes the system calls, and any other
// implementation (a simulated bus, say) sees exactly the calls the host makes.
class IRNUSBDeviceAccessIF
{
public:
    enum INTERFACE_RESULT
    {
        INTERFACE_END = -1,  // the enumeration call failed: no more interfaces
        INTERFACE_SKIP = 0,  // this interface's details could not be read
        INTERFACE_FOUND = 1, // the path was read
    };

    virtual ~IRNUSBDeviceAccessIF() {}
    // Opens the registry branch of the device classes, converts the printing interface
    // class and asks for its present interfaces; false when any of these fails.
    virtual bool BeginEnumeration(const RN_WCHAR* szClassGuid) = 0;
    virtual INTERFACE_RESULT GetInterfacePath(RN_ULONG nIndex, RNWideText& strPath) = 0;
    // Reads the 4-byte value "Port Number" of the key below HKEY_LOCAL_MACHINE.
    virtual bool ReadPortNumber(const RNWideText& strKey, RN_LONG* pnPort) = 0;
    // Releases what BeginEnumeration took.
    virtual void EndEnumeration() = 0;

    // Read and write access, read sharing, open-always disposition.
    virtual RN_USB_HANDLE OpenDevice(const RNWideText& strPath) = 0;
    // The IEEE 1284 device-ID request; *pnReturned gets the bytes the driver delivered.
    virtual bool GetDeviceId(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nSize, int* pnReturned) = 0;
    // Reads the handle's time-outs and, when that works, writes them back with the read
    // interval, total read constant and total write constant replaced (milliseconds).
    virtual bool SetTimeouts(RN_USB_HANDLE hDevice, RN_ULONG nReadInterval, RN_ULONG nReadTotal,
                             RN_ULONG nWriteTotal) = 0;
    // Bytes transferred, or -1 when the call fails.
    virtual int ReadDevice(RN_USB_HANDLE hDevice, RN_BYTE* pBuffer, int nLength) = 0;
    virtual int WriteDevice(RN_USB_HANDLE hDevice, const RN_BYTE* pData, int nLength) = 0;
    virtual void CloseDevice(RN_USB_HANDLE hDevice) = 0;
};

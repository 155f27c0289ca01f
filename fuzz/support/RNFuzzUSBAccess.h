// CRNFuzzUSBAccess, the USB printer host's system side for the fuzz targets: interfaces and device bytes that an input gives.
#pragma once

#include "RNUSBDeviceAccessIF.h"

#include <cstddef>
#include <deque>
#include <map>
#include <vector>

// A device that answers what the host writes: each write is handed to it, and a read that
// finds no piece of the script left takes the device's next piece.
class IRNFuzzUSBDevice
{
public:
    virtual ~IRNFuzzUSBDevice() = default;
    virtual void Written(const std::vector<RN_BYTE>& bytes) = 0;
    // False when the device has nothing to send at the moment.
    virtual bool Next(std::vector<RN_BYTE>& piece) = 0;
};

// Answers the host's calls from what the target put in: the interfaces with their port
// numbers and device IDs, and the device's bytes, one piece per read: the script's pieces
// first, then a device's. A read after the last piece fails, so that no wait of the host
// outlasts the input; with a device, a few reads in a row may find it with nothing to send
// (they read nothing) before one fails. Every handle call is checked: a handle used or
// closed after its close, or left open, is a fault of the caller.
class CRNFuzzUSBAccess : public IRNUSBDeviceAccessIF
{
public:
    // Reads in a row that find the device with nothing to send before one fails.
    static const int kIdleReads = 3;

    struct Interface
    {
        RNWideText strPath;
        bool bPath = true;
        bool bPort = true;
        RN_LONG nPort = 1;
        bool bOpens = true;
        bool bId = true;
        std::vector<RN_BYTE> id;
    };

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

    // A piece the device sends; bFail makes that read fail instead.
    void AddRead(const std::vector<RN_BYTE>& bytes, bool bFail = false);
    size_t OpenHandles() const { return m_open.size(); }

    std::vector<Interface> interfaces;
    bool bEnumerates = true;
    IRNFuzzUSBDevice* pDevice = nullptr;
    // Every write of the host, whole, in order.
    std::vector<std::vector<RN_BYTE>> writes;
    // Every piece handed to a read, as the host got it.
    std::vector<std::vector<RN_BYTE>> delivered;
    // A handle that was not open was used, or a class other than the printing class was asked for.
    bool bMisuse = false;

private:
    struct Piece
    {
        bool bFail;
        std::vector<RN_BYTE> bytes;
    };
    const Interface* interfaceOf(RN_USB_HANDLE hDevice);

    std::deque<Piece> m_reads;
    std::map<RN_USB_HANDLE, size_t> m_open;
    RN_USB_HANDLE m_nNextHandle = 100;
    size_t m_nLastPath = 0;
    bool m_bEnumerating = false;
    int m_nIdle = 0;
};

// CRNUSBHost, the USB printer host over the system's USB printing interfaces.
#pragma once

#include "RNUSBDeviceAccessIF.h"
#include "RNUSBHostIF.h"

#include <string>

class CRNUSBHost : public IRNUSBHostIF
{
public:
    // Without an access object the host makes the platform's own calls; a given one is
    // borrowed and must outlive the host.
    explicit CRNUSBHost(IRNUSBDeviceAccessIF* pAccess = nullptr);
    ~CRNUSBHost() override;

    bool IsInitialized() override;
    void Refresh() override;
    int NextPort(int nPort) override;
    bool GetDeviceRecord(int nPort, RN_USB_DEVICE_RECORD* pRecord) override;
    bool Open(int nPort) override;
    int Write(int nPort, const RN_BYTE* pData, int nLength) override;
    int Read(int nPort, RN_BYTE* pBuffer, int nLength) override;
    void Close(int nPort) override;

    // The device-ID decision: the maker's name behind "MFG:" and a command set the core
    // speaks behind "CMD:"; sets *pbIEEE1284_4 for an accepted ID. The bytes are searched
    // as the driver delivered them, a length field in front included.
    static bool ClassifyDeviceId(const RN_BYTE* pId, int nLength, RN_BYTE* pbIEEE1284_4);
    // The text behind szKey up to the next ";"; false when either is missing.
    static bool FindDeviceIdField(const RN_BYTE* pId, int nLength, const char* szKey, std::string& strValue);
    // The device-instance part of an interface path (prefix#vendor-product#instance#{class}).
    static std::string ExtractPortText(const RNWideText& strPath);
    // The registry key of an interface's device parameters.
    static RNWideText MakeParametersKey(const RNWideText& strPath);

    CRNUSBHost(const CRNUSBHost&) = delete;
    CRNUSBHost& operator=(const CRNUSBHost&) = delete;

private:
    struct Record
    {
        RN_USB_DEVICE_RECORD device;
        RN_USB_HANDLE hDevice;
        RNWideText strPath;
        Record* pNext;
    };
    struct List
    {
        RN_LONG nCount;
        Record* pFirst;
        Record* pLast;
    };

    List* enumerate();
    static void freeList(List* pList);
    Record* find(int nPort);

    bool m_bInitialized;
    List* m_pList;
    // The record the last NextPort answered, null once a walk is over. Interfaces may share a
    // port number: such a number names this record while the walk stands on it, else the
    // first record with it, so that a walk meets every record once and ends.
    Record* m_pWalk;
    IRNUSBDeviceAccessIF* m_pAccess;
    IRNUSBDeviceAccessIF* m_pOwnAccess;
};

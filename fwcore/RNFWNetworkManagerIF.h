// IRNFWNetworkManagerIF, the core's network side: probes, password operations, waits and the firmware sends.
#pragma once

#include "RNECMTypes.h"
#include "RNString.h"

class CRNFWResultRow;
class CRNFWSearchSettings;
struct CRNFWTargetEntry;

// The slot order is fixed. Devices are named by their MAC address text; the HTTP and
// port-9100 steps use the result row's IP address.
class IRNFWNetworkManagerIF
{
public:
    virtual ~IRNFWNetworkManagerIF() {}
    virtual bool IsInitialized() = 0;
    virtual RNECM_RESULT Probe() = 0;
    virtual RNECM_RESULT StopProbe() = 0;
    // 1 ready, -1 time-out, -2 communication error.
    virtual int WaitIdle(const CRNString& strMacAddress, unsigned nMilliseconds) = 0;
    virtual bool WaitUpdating(unsigned nMilliseconds) = 0;
    virtual bool RebootPolling(CRNFWResultRow* pRow, unsigned nMilliseconds) = 0;
    // True when the device now has the package's versions.
    virtual bool CheckVersion(CRNFWResultRow* pRow) = 0;
    // 0 success, 1 does not match, 2 locked, 3 busy, 4 not supported, -1 other.
    virtual int CheckPassword(const CRNString& strMacAddress, const CRNString& strPassword) = 0;
    // As CheckPassword, and 5 for a time-out.
    virtual int Unlock(const CRNString& strMacAddress, const CRNString& strPassword, unsigned nUnlockTimeout) = 0;
    virtual int Lock(const CRNString& strMacAddress, const CRNString& strPassword) = 0;
    virtual void ApplySearchSettings(CRNFWSearchSettings* pSettings) = 0;
    // Makes the entries' ranges the unicast ranges (all entries for index -1).
    virtual void SetUnicastTargets(CRNFWSearchSettings* pSettings, CRNFWTargetEntry* pEntries, int nIndex) = 0;
    virtual bool SetTimeout(unsigned nMilliseconds) = 0;
    // The HTTP steps answer the status of their last request (0 without an answer or row).
    virtual int Connect_Http_PS(CRNFWResultRow* pRow) = 0;
    virtual int Connect_Http_IJP(CRNFWResultRow* pRow) = 0;
    virtual int Send_Http_PS(CRNFWResultRow* pRow, int nPart) = 0;
    virtual int Send_Http_Web(CRNFWResultRow* pRow, int nPart) = 0;
    virtual int Send_Http_Net(CRNFWResultRow* pRow, int nPart) = 0;
    virtual int Send_Http_Main(CRNFWResultRow* pRow, int nPart) = 0;
    virtual int Send_Http_Rom1(CRNFWResultRow* pRow, int nPart) = 0;
    virtual int Send_Http_Rom2(CRNFWResultRow* pRow, int nPart) = 0;
    virtual bool Send_P9100(CRNFWResultRow* pRow, int nPart) = 0;
};

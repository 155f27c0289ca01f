// CRNZCLHost, inquiries, status sheet and firmware transfer for a USB device driven through ZCL commands.
#pragma once

#include "RNZCLHostIF.h"

#include <string>

class IRNFWApplicationIF;
class IRNFWFileManagerIF;
class IRNUSBHostIF;

class CRNZCLHost : public IRNZCLHostIF
{
public:
    CRNZCLHost(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager, IRNUSBHostIF* pUSBHost);

    bool IsInitialized() override;
    bool SelectPort(int nPort) override;
    void SetTimeout(int nMilliseconds) override;
    bool IsConnected() override;
    bool Open(int nPort) override;
    int Write(int nPort, const RN_BYTE* pData, int nLength) override;
    int Read(int nPort, RN_BYTE* pBuffer, int nLength) override;
    void Close(int nPort) override;
    CRNString Inquire(const CRNString& strKey) override;
    bool GetStatus(CRNString* pStatus) override;
    int PrintStatusSheet() override;
    bool SendFirmwarePart(int nPart) override;

    // The value for the key in one read reply; false when the reply carries none.
    static bool AnswerValue(const std::string& strReply, const std::string& strKey, std::string& strValue);
    // Keys are inserted into a device command: printable ASCII only, so no ESC or SOH.
    static bool IsSafeKey(const std::string& strKey);

protected:
    // The pause before each read of an inquiry's answer.
    virtual void pause(RN_LONG nMilliseconds);

private:
    // The inquiry procedure shared by Inquire and GetStatus; false when no value came.
    bool inquire(const std::string& strKey, std::string& strValue);

    IRNFWApplicationIF* m_pApplication;
    IRNFWFileManagerIF* m_pFileManager;
    IRNUSBHostIF* m_pUSBHost;
    bool m_bInitialized;
    bool m_bConnected;
    RN_LONG m_nPort;
    RN_LONG m_nTimeout;
};

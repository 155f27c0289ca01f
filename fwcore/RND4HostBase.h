// CRND4HostBase, the maker's service commands over IEEE 1284.4 channels "KORVA-CTRL" and "KORVA-DATA".
#pragma once

#include "RND4HostIF.h"

#include <string>

class IRNFWApplicationIF;
class IRNFWFileManagerIF;

// Implements the service commands on top of the channel operations of a derived transport.
class CRND4HostBase : public IRND4HostIF
{
public:
    CRND4HostBase(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager);

    CRNString GetVersion() override;
    bool GetStatus(CRNString* pStatus) override;
    int PrintStatusSheet() override;
    bool OpenControl() override;
    bool CloseControl() override;
    bool SendFl1() override;
    bool SendFl3() override;
    bool OpenData() override;
    bool SendFirmwarePart(bool bIPL, int nPart) override;
    bool CloseData() override;

    // The values of the service replies, read as text.
    static std::string VersionValue(const std::string& strReply);
    static std::string FlValue(const std::string& strReply);
    static std::string StatusValue(const std::string& strReply);

protected:
    IRNFWApplicationIF* m_pApplication;
    IRNFWFileManagerIF* m_pFileManager;
    RN_BYTE m_bDataSocket;
    RN_BYTE m_bControlSocket;

private:
    // Sends one service command on the channel and reads the reply (at most 512 bytes).
    bool serviceExchange(RN_BYTE bSocket, const RN_BYTE* pCommand, std::string& strReply);
    bool sendFl(RN_BYTE bParameter);
    bool openKept(const char* szService, RN_BYTE* pbSocket);
    bool closeKept(const char* szService, RN_BYTE* pbSocket);
};

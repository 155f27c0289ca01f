// CRNSLP, the SLP module instance: runs a packet list of Attribute Requests and receives the replies.
#pragma once

#include "RNModInstanceIF.h"
#include "RNSLPPacket.h"
#include "RNSLPRplyData.h"

#include <cstdint>

class CRNMDSLP;
class CRNSLPAttr;
class CRNSLPAttrRqst;

// Sends and receives only through its first child instance, a socket instance that the
// module mapping nests under it. The send packet keeps the request last written, so a later
// "AttrRply" call of the same instance receives replies to it (the probe sends and receives
// so). The settings are read anew by every call that finds its packet list. Runs on its
// caller's thread; Stop from another thread only traces: the framework stops the child.
class CRNSLP : public IRNModInstanceIF
{
public:
    explicit CRNSLP(CRNMDSLP* pModule);
    ~CRNSLP() override;

    // The nested instances, then both packets allocated to the module's packet size.
    void CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // "AttrRqst" sends the packet list's requests, "AttrRply" receives one reply to the last
    // request, "Request" does both; the list is "packetListName", else the method's name.
    // No such list: nothing happens. Another method: ERNUnsupportedException.
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;

    virtual CRNSLPAttrRqst* findAttrRqst(const CRNString& strName);
    virtual CRNSLPAttr* findAttr(const CRNString& strTag);
    virtual uint16_t nextXID();
    virtual CRNSLPPacket* GetSendPacket();
    virtual CRNSLPPacket* GetRecvPacket();
    virtual int GetPacketSize();
    virtual int GetRetry();
    virtual int GetTimeout();
    virtual bool IsUseSubnet();
    virtual double GetVersion();
    // retry, timeout, useSubnet and version from their defaults, the constants and the parameters.
    virtual void getConsts(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);

    CRNSLP(const CRNSLP&) = delete;
    CRNSLP& operator=(const CRNSLP&) = delete;

private:
    CRNSLPPacket m_sendPacket;
    CRNSLPPacket m_recvPacket;
    CRNSLPRplyData m_replyData;
    int m_nRetry;
    int m_nTimeout;
    bool m_bUseSubnet;
    double m_dVersion;
    CRNMDSLP* m_pModule;
};

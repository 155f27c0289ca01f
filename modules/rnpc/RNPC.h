// CRNPC, the RNPC module instance: runs a packet list of requests against a target through its socket sub-instance.
#pragma once

#include "RNCMTypes.h"
#include "RNMACAddress.h"
#include "RNModInstanceIF.h"
#include "RNPCPacket.h"
#include "RNString.h"

#include <utility>
#include <vector>

class CRNMDRNPC;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNPCFunction;
class CRNPCPacketDataFormat;
class CRNPCPacketFormat;
class CRNPCPacketList;
class CRNPCProtectionSettings;
class CRNProperty;
class CRNTarget;

// One per module instance, driven by one thread at a time; no lock of its own. The
// target's lock is held only while key properties are read, a result is written or a
// payload is built or decoded. "Send" leaves the request and its definitions behind, so
// that a later "Recv" on the same instance waits for its reply.
class CRNPC : public IRNModInstanceIF
{
public:
    CRNPC();
    ~CRNPC() override;

    void CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // Runs the packet list that "packetListName" (else the method name) and the suffix
    // name, for the method "Send", "Recv" or "Request".
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    virtual void Request(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                         CRNPCPacketList* pPacketList, bool bRecv);
    // Waits for the reply to the request last sent; sends nothing.
    virtual void Recv(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);
    virtual bool IsUseSubnet();
    virtual int GetRetry();
    virtual int GetTimeout();
    virtual CRNPCPacket* GetSendPacket();
    virtual CRNPCPacket* GetRecvPacket();
    virtual int GetVersion();
    virtual bool IsUnicast();
    virtual RN_BYTE GetEncryptionMode();
    virtual RN_BYTE GetEncryptionType();
    virtual RN_BYTE GetDeviceNumber();
    virtual CRNMACAddress& GetMACAddress();
    // The target's property that the key property names; null without a target or a
    // mapping, or when it is missing and bCreate is false.
    virtual CRNProperty* findTargetProperty(CRNTarget* pTarget, RN_CONST_STR szKeyName, bool bCreate);
    virtual void readDefineParams(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);
    virtual void readTargetProperties(CRNModuleParamCollection* pParams);
    virtual void requestOneFunction(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                    CRNPCPacketList* pPacketList, CRNPCFunction* pFunction,
                                    CRNPCPacketFormat* pFormat, bool bRecv);
    virtual void sendPacket(CRNModuleParamCollection* pParams, CRNModuleInstance* pChild, CRNPCFunction* pFunction,
                            CRNPCPacketDataFormat* pSendDataFormat, CRNPCPacket* pPacket);
    virtual void recvReply(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNPCFunction* pFunction,
                           CRNPCPacketFormat* pFormat, CRNPCPacketDataFormat* pSendDataFormat,
                           CRNPCPacket* pRequest);
    virtual CRNPCPacketFormat* findPacketFormat(CRNString& strKey);
    // 0 accepted, 1 not a reply to the request, 2 not this request's device, 3 an error
    // result ended quietly; ERNErrorResultException for an error result whose flag is set.
    virtual int checkReply(CRNTarget* pTarget, CRNPCPacket* pReply, CRNPCPacket* pRequest, CRNPCFunction* pFunction,
                           CRNPCPacketFormat* pFormat, CRNPCPacketDataFormat* pSendDataFormat);
    // "RNPC(" device type "-" function " " request type ")", or "RNPC" without a format.
    virtual void makeFunctionName(CRNString& strName, char cReplyType, CRNPCPacketFormat* pFormat);

    // The result code of the format into its property (bHasResult), or the property emptied.
    void setFunctionResult(CRNTarget* pTarget, CRNPCPacketFormat* pFormat, bool bHasResult, unsigned short nResult);
    // Whether the payload reads in full by the receive data format (on a copy of the target's tree).
    bool payloadFits(CRNTarget* pTarget, CRNPCPacket* pReply, CRNPCFunction* pFunction,
                     CRNPCPacketDataFormat* pRecvDataFormat);
    bool checkMACAddress(CRNPCPacket* pReply, CRNPCPacket* pRequest, CRNPCPacketFormat* pFormat,
                         CRNPCPacketDataFormat* pSendDataFormat, CRNPCPacketDataFormat* pRecvDataFormat);

    // A Password field of the request being built wrote nLength bytes (its length field
    // included) at the packet offset lOffset.
    void NotePasswordBytes(RN_LONG lOffset, RN_LONG nLength);

    // Set by the module library that creates the instance.
    void SetModule(CRNMDRNPC* pModule);
    // The library's protection settings, or the factory ones without a library.
    const CRNPCProtectionSettings* GetProtectionSettings();

    CRNPC(const CRNPC&) = delete;
    CRNPC& operator=(const CRNPC&) = delete;

private:
    // Throws unless every password byte of the request just built travels inside the
    // protection it gets.
    void checkPasswordProtected(int nProtection, CRNPCFunction* pFunction, CRNPCPacketFormat* pFormat,
                                CRNPCPacketDataFormat* pSendDataFormat);

    int m_nVersion;
    RN_BYTE m_nEncryptionMode;
    RN_BYTE m_nEncryptionType;
    RN_BYTE m_nDeviceNumber;
    CRNMACAddress m_macAddress;
    CRNPCPacket m_sendPacket;
    // The plain form of the request last sent completely, which "Recv" matches replies to.
    CRNPCPacket m_lastRequest;
    CRNPCPacket m_recvPacket;
    bool m_bUseSubnet;
    int m_nRetry;
    int m_nTimeout;
    bool m_bUnicast;
    CRNString m_strPacketListSuffix;
    CRNPCPacketFormat* m_pLastFormat;
    CRNPCPacketDataFormat* m_pLastSendDataFormat;
    CRNPCFunction* m_pLastFunction;
    CRNMDRNPC* m_pModule;
    // Where the Password fields of the request being built lie: packet offset and length.
    std::vector<std::pair<RN_LONG, RN_LONG>> m_passwordSpans;
};

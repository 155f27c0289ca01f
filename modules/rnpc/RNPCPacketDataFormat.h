// CRNPCPacketDataFormat, one <SendDataFormat> or <RecvDataFormat>: a payload layout with the version, result and packet types it applies to.
#pragma once

#include "RNPCFieldList.h"
#include "RNString.h"

class CRNMDRNPC;

// A definition, read-only once loaded.
class CRNPCPacketDataFormat : public CRNPCFieldList
{
public:
    CRNPCPacketDataFormat();
    ~CRNPCPacketDataFormat() override;

    // Reads the element: version through the module's version map, result, packetType,
    // the fields, then the payload offset of the first top-level MACAddress field.
    virtual void Analyzes(CRNModuleController* pContext, CRNMDRNPC* pVersionMap, IRNXmlNode* pElement);
    virtual int GetVersion() const;
    virtual CRNString& GetPacketType();
    virtual CRNString& GetResult();
    virtual const RN_BYTE* GetResultBytes() const;
    virtual int GetMACOffset() const;
    // Whether the layout applies to a device of that version, a reply of that result
    // (null: any) and that packet type (0: any). The module is not used.
    virtual bool IsMatch(CRNMDRNPC* pModule, int nVersion, const RN_BYTE* pResult, char cPacketType) const;
    // Builds the payload from offset 14 under the target's lock; true when a value sent
    // is modified.
    virtual bool MakePayload(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pSendPacket, CRNTarget* pTarget);
    // Decodes the payload from offset 14 under the target's lock.
    virtual void ExpandPayload(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket, CRNTarget* pTarget);

private:
    using CRNPCFieldList::Analyzes;

    int m_nVersion;
    CRNString m_strResult;
    RN_BYTE m_abResult[2];
    CRNString m_strPacketType;
    int m_nMACOffset;
};

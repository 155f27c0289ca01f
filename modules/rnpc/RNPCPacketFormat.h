// CRNPCPacketFormat, one <PacketFormat> of the "RNPC" define node: the send and receive layouts of one device type and function code.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

#include <vector>

class CRNMDRNPC;
class CRNModuleController;
class CRNPCPacketDataFormat;
class IRNXmlNode;

// A definition keyed by device type text + function text; owns its data formats.
class CRNPCPacketFormat
{
public:
    CRNPCPacketFormat();
    virtual ~CRNPCPacketFormat();

    // Reads the element; ERNDefineFormatException for an empty deviceType or function.
    virtual void Analyzes(CRNModuleController* pContext, CRNMDRNPC* pVersionMap, IRNXmlNode* pElement);
    virtual CRNString& GetKey();
    virtual CRNString& GetDeviceType();
    virtual CRNString& GetFunction();
    virtual CRNString& GetPropertyPath();
    virtual bool IsForceEncrypts() const;
    // The applying data format of the highest version (the later one on a tie), or null.
    virtual CRNPCPacketDataFormat* findDataFormat(CRNMDRNPC* pModule, bool bRecv, int nVersion, const RN_BYTE* pResult,
                                                  char cPacketType);
    virtual CRNPCPacketDataFormat* findSendDataFormat(CRNMDRNPC* pModule, int nVersion, char cPacketType);
    virtual CRNPCPacketDataFormat* findRecvDataFormat(CRNMDRNPC* pModule, int nVersion, const RN_BYTE* pResult,
                                                      char cPacketType);
    virtual int GetSendDataFormatCount() const;
    virtual int GetVersion() const;
    // A new data format that has read the element; deleted again when reading fails.
    virtual CRNPCPacketDataFormat* createDataFormat(CRNModuleController* pContext, CRNMDRNPC* pVersionMap,
                                                    IRNXmlNode* pElement);

    // Whether a send layout carries a password field.
    bool SendsPassword() const;

    CRNPCPacketFormat(const CRNPCPacketFormat&) = delete;
    CRNPCPacketFormat& operator=(const CRNPCPacketFormat&) = delete;

private:
    CRNString m_strKey;
    CRNString m_strDeviceType;
    CRNString m_strFunction;
    CRNString m_strPropertyPath;
    int m_nVersion;
    bool m_bForceEncrypts;
    std::vector<CRNPCPacketDataFormat*> m_sendFormats;
    std::vector<CRNPCPacketDataFormat*> m_recvFormats;
};

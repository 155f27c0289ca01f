// CRNPCFunction, one request of a packet list as a <Function> element of the "RNPC" define node gives it.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"
#include "TRNStringKeyCollection.h"

#include <map>

class CRNModuleController;
class IRNXmlNode;

// A definition: read once while the define node loads, read-only afterwards. Its key
// (device type text + function text) names its packet format.
class CRNPCFunction
{
public:
    CRNPCFunction();
    virtual ~CRNPCFunction();

    // Reads the element; ERNDefineFormatException naming a missing or malformed
    // deviceType, function or packetType.
    virtual void Analyzes(CRNModuleController* pContext, IRNXmlNode* pElement);
    // True when the mapping is empty or names the field.
    virtual bool HasFieldName(RN_CONST_STR szFieldName) const;
    // The mapped property path; empty when the field has no entry.
    virtual CRNString GetFieldName(RN_CONST_STR szFieldName) const;
    virtual CRNString& GetKey();
    virtual CRNString& GetDeviceTypeText();
    virtual CRNString& GetFunctionText();
    virtual char GetPacketType() const;
    virtual RN_BYTE GetDeviceType() const;
    virtual const RN_BYTE* GetFunctionCode() const;
    virtual bool IsOnTimeout() const;
    virtual bool IsOnError() const;
    virtual bool IsOnErrorWithData() const;
    virtual bool IsErrorWithDataOK() const;
    virtual bool IsOnUnsupported() const;
    virtual bool IsForceSetup() const;
    virtual bool IsSaveDeviceNumber() const;
    virtual bool IsSendUnencryption() const;
    virtual CRNString& GetCondition();
    virtual CRNString& GetDeviceNumber();

    // Whether the Function maps any field name to a path of its own.
    bool HasFieldMapping() const;
    // The element as written without its children, for load errors found later.
    const CRNString& GetTagText() const;

    CRNPCFunction(const CRNPCFunction&) = delete;
    CRNPCFunction& operator=(const CRNPCFunction&) = delete;

private:
    CRNString m_strKey;
    CRNString m_strDeviceType;
    CRNString m_strFunction;
    CRNString m_strDeviceNumber;
    CRNString m_strCondition;
    CRNString m_strTagText;
    char m_cPacketType;
    RN_BYTE m_nDeviceType;
    RN_BYTE m_abFunctionCode[2];
    bool m_bOnTimeout;
    bool m_bOnError;
    bool m_bOnErrorWithData;
    bool m_bErrorWithDataOK;
    bool m_bOnUnsupported;
    bool m_bForceSetup;
    bool m_bSaveDeviceNumber;
    bool m_bSendUnencryption;
    std::map<CRNString, CRNString, TRNKeyLess<CRNString>> m_mapFieldName;
};

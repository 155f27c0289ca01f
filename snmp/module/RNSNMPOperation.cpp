// CRNSNMPOperation: reading an "Operation" element.
#include "RNSNMPOperation.h"

#include "RNCatch.h"
#include "RNDefineFormatException.h"
#include "RNLog.h"
#include "RNXmlElement.h"

// Turns one "Operation" element into the community, column names and type number that
// CRNSNMPPDU::CreateOperationPDU copies into the steps of a device operation. Three attributes are
// mandatory and two are optional. Analyzes writes the fields while it checks them, so a failed
// read leaves the object partly filled; CRNSNMPPacketList keeps a definition only after its read
// came to an end.
#define RN_THIS_FILE "RNSNMPOperation"

namespace
{
const char* const kSigAnalyzes =
    "void CRNSNMPOperation::Analyzes(CRNModuleController* pController, CRNXmlElement* pOperationElement)";
}

CRNSNMPOperation::CRNSNMPOperation()
    : m_strCommunity(RN_ENCODING_UTF8), m_strTypeOID(RN_ENCODING_UTF8), m_strSettingOID(RN_ENCODING_UTF8),
      m_strStatusOID(RN_ENCODING_UTF8), m_lOperationType(0)
{
}

CRNSNMPOperation::~CRNSNMPOperation() {}

CRNString& CRNSNMPOperation::GetCommunity()
{
    return m_strCommunity;
}

CRNString& CRNSNMPOperation::GetTypeOID()
{
    return m_strTypeOID;
}

CRNString& CRNSNMPOperation::GetSettingOID()
{
    return m_strSettingOID;
}

CRNString& CRNSNMPOperation::GetStatusOID()
{
    return m_strStatusOID;
}

long CRNSNMPOperation::GetOperationType()
{
    return m_lOperationType;
}

void CRNSNMPOperation::Analyzes(CRNModuleController* pController, CRNXmlElement* pOperationElement)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigAnalyzes);
    try
    {
        if (pOperationElement == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        struct
        {
            const char* szName;
            CRNString* pField;
        } required[] = {{"community", &m_strCommunity}, {"typeOID", &m_strTypeOID}, {"settingOID", &m_strSettingOID}};
        // Checked in table order, and the first empty one ends the read: an element without
        // "typeOID" and "settingOID" is reported for "typeOID" alone.
        for (const auto& entry : required)
        {
            *entry.pField = pOperationElement->GetAttribute(entry.szName);
            entry.pField->SetEncoding(RN_ENCODING_UTF8);
            if (entry.pField->GetLength() == 0)
                throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__,
                                                   pOperationElement->ToString(true).GetBuffer(), entry.szName);
        }
        // Optional: while it is empty, the GET step of an operation reads the setting column
        // instead.
        m_strStatusOID = pOperationElement->GetAttribute("statusOID");
        m_strStatusOID.SetEncoding(RN_ENCODING_UTF8);
        // Type 0 does not work as an operation: CRNSNMP::requestPDU takes a PDU of type 0 for an
        // ordinary request and skips the row search and the state reading.
        m_lOperationType = pOperationElement->GetAttributeInt("operationType", 0);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigAnalyzes);
}

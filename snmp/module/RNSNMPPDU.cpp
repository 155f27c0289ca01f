// CRNSNMPPDU: reading a "PDU" element, resolving its OID names for a target, and the operation steps.
#include "RNSNMPPDU.h"

#include "RNCatch.h"
#include "RNDefineFormatException.h"
#include "RNLog.h"
#include "RNMDSNMP.h"
#include "RNProperty.h"
#include "RNSNMPOID.h"
#include "RNSNMPOperation.h"
#include "RNTarget.h"
#include "RNTargetLock.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

// Holds one SNMP request definition, filled either by Analyzes from a "PDU" element or by
// CreateOperationPDU as the walk, get or set step of a device operation. Both ways store OID
// definitions by name only; MakeOIDList resolves the names for each run, because an OID may come
// from a property of the current target. The operation type, index and value matter only for
// operation steps. CRNSNMP::requestPDU writes the row it found and the state it read back into
// them, so the object also carries results from one step to the next.
#define RN_THIS_FILE "RNSNMPPDU"

namespace
{
const char* const kSigGetOperationType = "long CRNSNMPPDU::GetOperationType()";
const char* const kSigSetOperationIndex = "void CRNSNMPPDU::SetOperationIndex( long lOperationIndex )";
const char* const kSigGetOperationIndex = "long CRNSNMPPDU::GetOperationIndex()";
const char* const kSigSetOperationValue = "void CRNSNMPPDU::SetOperationValue( long lOperationValue )";
const char* const kSigGetOperationValue = "long CRNSNMPPDU::GetOperationValue()";
const char* const kSigCreateOperationPDU =
    "void CRNSNMPPDU::CreateOperationPDU(CRNModuleController* pController, CRNSNMPOperation* pOperation, "
    "RNSNMP_REQUEST_PDU_TYPE ePDUType, long lIndex )";
const char* const kSigMakeOIDList =
    "void CRNSNMPPDU::MakeOIDList(CRNMDSNMP* pModule, RNSNMP_OID_LIST& objOIDList, CRNTarget* pTarget)";

// A missing attribute and an empty one look the same to the callers, which test the length only.
CRNString attribute(CRNXmlElement* pElement, const char* szName)
{
    CRNString strValue = pElement->GetAttribute(szName);
    strValue.SetEncoding(RN_ENCODING_UTF8);
    return strValue;
}
} // namespace

// Operation type 0 marks an ordinary request. Analyzes leaves the three operation fields alone, so
// a PDU read from an element keeps these zeros, and index 0 makes its requests use the OIDs
// without a row arc.
CRNSNMPPDU::CRNSNMPPDU()
    : m_strCommunity(RN_ENCODING_UTF8), m_eType(RNSNMP_GET_REQUEST), m_strName(RN_ENCODING_UTF8),
      m_strPremise(RN_ENCODING_UTF8), m_strCondition(RN_ENCODING_UTF8), m_lOperationType(0), m_lOperationIndex(0),
      m_lOperationValue(0)
{
}

CRNSNMPPDU::~CRNSNMPPDU() {}

CRNString& CRNSNMPPDU::GetCommunity()
{
    return m_strCommunity;
}

RNSNMP_REQUEST_PDU_TYPE CRNSNMPPDU::GetType()
{
    return m_eType;
}

CRNString& CRNSNMPPDU::GetName()
{
    return m_strName;
}

CRNString& CRNSNMPPDU::GetPremise()
{
    return m_strPremise;
}

CRNString& CRNSNMPPDU::GetCondition()
{
    return m_strCondition;
}

// Reads the attributes first and then the names of the "OID" children, in document order, which is
// also the order of the variables in the request. Names are appended to the list, so the method is
// meant to run once on a new object.
void CRNSNMPPDU::Analyzes(CRNModuleController* pController, CRNXmlElement* pPDUElement)
{
    try
    {
        if (pPDUElement == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        const CRNString strTag = pPDUElement->ToString(true);
        m_strCommunity = attribute(pPDUElement, "community");
        if (m_strCommunity.GetLength() == 0)
            throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, strTag.GetBuffer(),
                                               "community");
        const CRNString strType = attribute(pPDUElement, "type");
        // Letter case does not matter, so "getrequest" is accepted too. The length test makes sure
        // that an empty type ends in the exception below, whatever the comparison returns for
        // empty text.
        if (strType.CompareNoCaseText("GetRequest") == 0 && strType.GetLength() > 0)
            m_eType = RNSNMP_GET_REQUEST;
        else if (strType.CompareNoCaseText("GetNextRequest") == 0 && strType.GetLength() > 0)
            m_eType = RNSNMP_GETNEXT_REQUEST;
        else if (strType.CompareNoCaseText("SetRequest") == 0 && strType.GetLength() > 0)
            m_eType = RNSNMP_SET_REQUEST;
        else
            throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, strTag.GetBuffer(), "type");
        m_strName = attribute(pPDUElement, "name");
        m_strPremise = attribute(pPDUElement, "premise");
        m_strCondition = attribute(pPDUElement, "condition");
        // A PDU without children is accepted here, but it yields no variables, so requestPDU finds
        // nothing to send and reports it as failed.
        CRNXmlNodeList* pChildren = pPDUElement->GetChildNodes();
        if (pChildren == nullptr)
            return;
        for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
        {
            // Text, comments and elements with another name are passed over without an error.
            if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT || !(it.Get()->GetNodeName() == "OID"))
                continue;
            CRNXmlElement* pChild = static_cast<CRNXmlElement*>(it.Get());
            const CRNString strName = attribute(pChild, "name");
            if (strName.GetLength() == 0)
                throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__,
                                                   pChild->ToString(true).GetBuffer(), "name");
            m_listOIDNames.push_back(strName);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

// Resolves the stored names in their order and appends to the caller's list without clearing it. A
// name that gives no OID text is left out and the others still go into the request: with three
// names of which the second is unknown, two items are added.
void CRNSNMPPDU::MakeOIDList(CRNMDSNMP* pModule, RNSNMP_OID_LIST& objOIDList, CRNTarget* pTarget)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigMakeOIDList);
    try
    {
        for (const CRNString& strName : m_listOIDNames)
        {
            CRNSNMPOID* pOID = pModule != nullptr ? pModule->FindOID(strName.GetBuffer()) : nullptr;
            if (pOID == nullptr)
                continue;
            RNSNMP_OID_ITEM item;
            // A definition with arcs of its own uses the full OID text built when the definitions
            // were linked. Without them its OID is the text of a target property, which can differ
            // from target to target.
            if (pOID->GetOID().GetLength() > 0)
                item.strOID = pOID->GetFullOID();
            else
            {
                if (pTarget == nullptr)
                    continue;
                // Held while the property is looked up and its text is taken, because other code
                // may change the target's tree; it ends with this block.
                CRNTargetLock lock(pTarget);
                CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(pOID->GetOIDPath().GetBuffer(), false);
                if (pProperty != nullptr)
                    item.strOID = pProperty->AsString();
            }
            // Reached when the property is absent or its text is empty. An item without an OID
            // could not be sent.
            if (item.strOID.GetLength() == 0)
                continue;
            item.strOID.SetEncoding(RN_ENCODING_UTF8);
            // requestPDU compares the answers of a walk with strBaseOID to see whether they still
            // lie in the column, so it has to hold the OID as resolved here.
            item.strBaseOID = item.strOID;
            item.bTable = pOID->IsTable();
            // Borrowed from the module. makeVarBindList reads the value type and the property
            // paths through this pointer, so the definition must outlive the list.
            item.pOID = pOID;
            objOIDList.push_back(item);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigMakeOIDList);
}

// Turns this object into one step of an operation. The request type chooses the column: the type
// column for the walk, the status or setting column for the get, and the setting column for the
// set. lIndex is the row found by the walk and is ignored for the walk itself.
void CRNSNMPPDU::CreateOperationPDU(CRNModuleController* pController, CRNSNMPOperation* pOperation,
                                    RNSNMP_REQUEST_PDU_TYPE ePDUType, long lIndex)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigCreateOperationPDU);
    try
    {
        if (pOperation == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        m_strCommunity = pOperation->GetCommunity();
        m_eType = ePDUType;
        // Each step asks for one column, so a name left from an earlier use of the object must not
        // stay in the list.
        m_listOIDNames.clear();
        switch (ePDUType)
        {
        case RNSNMP_GETNEXT_REQUEST:
            m_strName.AssignText("OperationWalk");
            m_listOIDNames.push_back(pOperation->GetTypeOID());
            m_lOperationType = pOperation->GetOperationType();
            // Index 0 stands for a row that is not known yet. It makes requestPDU search the type
            // column, and the row it finds is stored here.
            m_lOperationIndex = 0;
            m_lOperationValue = 0;
            break;
        case RNSNMP_GET_REQUEST:
            m_strName.AssignText("OperationGet");
            m_listOIDNames.push_back(pOperation->GetStatusOID().GetLength() > 0 ? pOperation->GetStatusOID()
                                                                                 : pOperation->GetSettingOID());
            m_lOperationType = pOperation->GetOperationType();
            m_lOperationIndex = lIndex;
            // Only a start value: requestPDU replaces it with the state it reads from the device.
            m_lOperationValue = 0;
            break;
        case RNSNMP_SET_REQUEST:
            m_strName.AssignText("OperationSet");
            m_listOIDNames.push_back(pOperation->GetSettingOID());
            m_lOperationType = pOperation->GetOperationType();
            m_lOperationIndex = lIndex;
            // The number the set step writes into the row. For setting column 1.3.6.1.9 and row 5,
            // makeVarBindList sends 1.3.6.1.9.5 with INTEGER 1.
            m_lOperationValue = 1;
            break;
        // Another type gets no OID name, and requestPDU refuses it with error 1001.
        default:
            break;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigCreateOperationPDU);
}

long CRNSNMPPDU::GetOperationType()
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigGetOperationType);
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigGetOperationType);
    return m_lOperationType;
}

// Any index other than 0 is appended as a last arc to the OIDs of GET and SET requests; GETNEXT
// requests ignore it.
void CRNSNMPPDU::SetOperationIndex(long lOperationIndex)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigSetOperationIndex);
    m_lOperationIndex = lOperationIndex;
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigSetOperationIndex);
}

long CRNSNMPPDU::GetOperationIndex()
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigGetOperationIndex);
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigGetOperationIndex);
    return m_lOperationIndex;
}

// For a set step this is the number to send, for a get step the state that was read.
void CRNSNMPPDU::SetOperationValue(long lOperationValue)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigSetOperationValue);
    m_lOperationValue = lOperationValue;
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigSetOperationValue);
}

long CRNSNMPPDU::GetOperationValue()
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigGetOperationValue);
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigGetOperationValue);
    return m_lOperationValue;
}

// CRNSNMPPacketList: reading a "PacketList" element and walking its definitions.
#include "RNSNMPPacketList.h"

#include "RNCatch.h"
#include "RNDefineFormatException.h"
#include "RNLog.h"
#include "RNSNMPOperation.h"
#include "RNSNMPPDU.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <memory>
#include <new>

// Reads a "PacketList" element into two owned lists, one of PDUs and one of operations, and gives
// access to them by position. Analyzes creates a definition for each matching child element and
// lets it read itself; unknown elements are ignored, while a misplaced "OID" stops the read. A
// caller starts with a Begin method, tests the position with the matching IsValid method and
// fetches the definition with the matching Get method, raising the position itself.
#define RN_THIS_FILE "RNSNMPPacketList"

namespace
{
const char* const kSigAnalyzes =
    "void CRNSNMPPacketList::Analyzes(CRNModuleController* pController, CRNXmlElement* pPacketListElement)";

// A definition made and read from its element; it joins its list only when it read well.
template <class T> void appendRead(std::vector<T*>& list, CRNModuleController* pController, CRNXmlElement* pElement)
{
    // The nothrow form gives null when memory runs out, which is then reported as the module's own
    // exception. Until the release below, the pointer frees the definition if reading it raises.
    std::unique_ptr<T> pDefinition(new (std::nothrow) T());
    if (!pDefinition)
        throw new ERNMemoryAllocException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
    pDefinition->Analyzes(pController, pElement);
    // Stored before it is released: if the vector cannot grow, the unique_ptr still owns the
    // definition and frees it. The other order would leak it.
    list.push_back(pDefinition.get());
    pDefinition.release();
}
} // namespace

CRNSNMPPacketList::CRNSNMPPacketList() : m_strName(RN_ENCODING_UTF8) {}

CRNSNMPPacketList::~CRNSNMPPacketList()
{
    // The lists hold plain owning pointers, so those handed out by GetPDU and GetOperation end
    // here as well.
    for (CRNSNMPPDU* pPDU : m_listPDU)
        delete pPDU;
    for (CRNSNMPOperation* pOperation : m_listOperation)
        delete pOperation;
}

CRNString& CRNSNMPPacketList::GetName()
{
    return m_strName;
}

void CRNSNMPPacketList::SetName(RN_CONST_STR szName)
{
    try
    {
        m_strName.AssignText(szName);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

void CRNSNMPPacketList::Analyzes(CRNModuleController* pController, CRNXmlElement* pPacketListElement)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigAnalyzes);
    try
    {
        if (pPacketListElement == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        // The name is only required here, not stored; SetName is what fills m_strName.
        if (pPacketListElement->GetAttribute("name").GetLength() == 0)
            throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__,
                                               pPacketListElement->ToString(true).GetBuffer(), "name");
        CRNXmlNodeList* pChildren = pPacketListElement->GetChildNodes();
        if (pChildren != nullptr)
        {
            for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
            {
                if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT)
                    continue;
                CRNXmlElement* pChild = static_cast<CRNXmlElement*>(it.Get());
                const CRNString strTag = pChild->GetNodeName();
                // Document order is kept because a PDU's premise can only refer to a PDU that ran
                // before it. When a later child fails, the definitions already read stay in the
                // lists and are freed with this object.
                if (strTag == "PDU")
                    appendRead(m_listPDU, pController, pChild);
                else if (strTag == "Operation")
                    appendRead(m_listOperation, pController, pChild);
                else if (strTag == "OID")
                    // OID definitions belong under the root; a PDU names its OIDs itself.
                    throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__,
                                                       pChild->ToString(true).GetBuffer(), "name");
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigAnalyzes);
}

void CRNSNMPPacketList::BeginPDU(int& nPosition)
{
    nPosition = 0;
}

// In an empty list position 0 is already invalid, so a loop that begins with BeginPDU ends at
// once.
bool CRNSNMPPacketList::IsPDUValid(int nPosition)
{
    return nPosition >= 0 && static_cast<size_t>(nPosition) < m_listPDU.size();
}

int CRNSNMPPacketList::GetPDUCount()
{
    return static_cast<int>(m_listPDU.size());
}

// Operations are counted apart from PDUs: children PDU, Operation, PDU give PDU positions 0 and 1
// and operation position 0.
void CRNSNMPPacketList::BeginOperation(int& nPosition)
{
    nPosition = 0;
}

bool CRNSNMPPacketList::IsOperationValid(int nPosition)
{
    return nPosition >= 0 && static_cast<size_t>(nPosition) < m_listOperation.size();
}

// A position outside the list gives null instead of reading past its end.
CRNSNMPPDU* CRNSNMPPacketList::GetPDU(int nPosition)
{
    return IsPDUValid(nPosition) ? m_listPDU[static_cast<size_t>(nPosition)] : nullptr;
}

CRNSNMPOperation* CRNSNMPPacketList::GetOperation(int nPosition)
{
    return IsOperationValid(nPosition) ? m_listOperation[static_cast<size_t>(nPosition)] : nullptr;
}

// CRNMDSNMP: loading and linking the "SNMP" define node, packet counts, look-ups and instances.
#include "RNMDSNMP.h"

#include "RNCatch.h"
#include "RNDefineFormatException.h"
#include "RNLog.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNSNMP.h"
#include "RNSNMPOID.h"
#include "RNSNMPPacketList.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <new>

// Turns the "SNMP" define document into two tables, one of OID definitions and one of packet
// lists, and serves look-ups from them. onInitialize walks the root's children, hands each known
// tag to its loader, and then links the OIDs in two passes once all names are known. The tables
// own their objects through plain pointers, which onTerminate deletes, so pointers from FindOID
// and FindPacketList must not be used after it. onNew ties each instance to this module, through
// which it can reach the tables.
#define RN_THIS_FILE "RNMDSNMP"

namespace
{
const char* const kSigInitialize = "void CRNMDSNMP::onInitialize(CRNModuleParamCollection* pParams)";
const char* const kSigTerminate = "void CRNMDSNMP::onTerminate(CRNModuleParamCollection* pParams)";

// The element's name attribute, refused when empty or already in the table.
template <class TMap> CRNString uniqueName(CRNXmlElement* pElement, const TMap& table)
{
    CRNString strName = pElement->GetAttribute("name");
    strName.SetEncoding(RN_ENCODING_UTF8);
    // Refusing duplicates also protects ownership: the loaders assign straight into the table, and
    // a second object under the same name would overwrite the only pointer to the first.
    if (strName.GetLength() == 0 || table.find(strName) != table.end())
        throw new ERNDefineFormatException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "name");
    return strName;
}
} // namespace

CRNMDSNMP::CRNMDSNMP() {}

// Frees no definitions; onTerminate has to run before the module goes away.
CRNMDSNMP::~CRNMDSNMP() {}

int CRNMDSNMP::GetPacketCount(RN_CONST_STR szPacketListName)
{
    try
    {
        CRNSNMPPacketList* pList = FindPacketList(szPacketListName);
        return pList != nullptr ? pList->GetPDUCount() : 0;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

void CRNMDSNMP::onInitialize(CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigInitialize);
    try
    {
        // Each step tolerates a missing link before it: without parameters, controller, document
        // or root the tables simply stay empty, and this is not treated as an error.
        CRNModuleController* pController = pParams != nullptr ? pParams->GetController() : nullptr;
        CRNXmlDocument* pDocument = pController != nullptr ? pController->GetDocument("SNMP", false) : nullptr;
        CRNXmlElement* pRoot = pDocument != nullptr ? pDocument->GetDocumentElement() : nullptr;
        CRNXmlNodeList* pChildren = pRoot != nullptr ? pRoot->GetChildNodes() : nullptr;
        if (pChildren != nullptr)
        {
            for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
            {
                // Text and comment nodes can stand between the elements; the cast below relies on
                // this check.
                if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT)
                    continue;
                CRNXmlElement* pChild = static_cast<CRNXmlElement*>(it.Get());
                const CRNString strTag = pChild->GetNodeName();
                // Children with any other tag are skipped silently.
                if (strTag == "PacketList")
                    loadPacketList(pController, pChild);
                else if (strTag == "OID")
                    loadOID(pController, pChild);
            }
            // Definitions name each other in any order: the full OIDs are built only when
            // all are read, and the prefixes, which read other full OIDs, only after that.
            for (auto& entry : m_mapOID)
                entry.second->buildFullOID(this);
            for (auto& entry : m_mapOID)
                entry.second->buildPrefixOctets(this);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigInitialize);
}

void CRNMDSNMP::onTerminate(CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigTerminate);
    try
    {
        for (auto& entry : m_mapPacketList)
            delete entry.second;
        // Cleared right after the deletes, so a later look-up finds nothing instead of a dangling
        // pointer, and a second call has nothing left to delete.
        m_mapPacketList.clear();
        for (auto& entry : m_mapOID)
            delete entry.second;
        m_mapOID.clear();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigTerminate);
}

// Gives null when memory runs out, where the loaders throw instead.
IRNModInstanceIF* CRNMDSNMP::onNew()
{
    return new (std::nothrow) CRNSNMP(this);
}

void CRNMDSNMP::onDelete(IRNModInstanceIF* pInstanceIF)
{
    delete pInstanceIF;
}

// The key is built in UTF-8, as uniqueName builds the stored ones. A null name is looked up as an
// empty one, which finds nothing because uniqueName refuses empty names.
CRNSNMPOID* CRNMDSNMP::FindOID(RN_CONST_STR szName)
{
    auto found = m_mapOID.find(CRNString(szName != nullptr ? szName : "", RN_ENCODING_UTF8));
    return found != m_mapOID.end() ? found->second : nullptr;
}

CRNSNMPPacketList* CRNMDSNMP::FindPacketList(RN_CONST_STR szName)
{
    auto found = m_mapPacketList.find(CRNString(szName != nullptr ? szName : "", RN_ENCODING_UTF8));
    return found != m_mapPacketList.end() ? found->second : nullptr;
}

// The name is checked before anything is allocated, so a refused element leaves neither an object
// nor a table entry behind.
void CRNMDSNMP::loadPacketList(CRNModuleController* pController, CRNXmlElement* pElement)
{
    try
    {
        const CRNString strName = uniqueName(pElement, m_mapPacketList);
        CRNSNMPPacketList* pList = new (std::nothrow) CRNSNMPPacketList();
        if (pList == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        pList->SetName(strName.GetBuffer());
        // In the table before it reads itself: a list that fails keeps what it read
        // until the module terminates.
        m_mapPacketList[strName] = pList;
        pList->Analyzes(pController, pElement);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

void CRNMDSNMP::loadOID(CRNModuleController* pController, CRNXmlElement* pElement)
{
    try
    {
        const CRNString strName = uniqueName(pElement, m_mapOID);
        CRNSNMPOID* pOID = new (std::nothrow) CRNSNMPOID();
        if (pOID == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
        // Entered before Analyzes, so that onTerminate frees the definition even when reading it
        // throws.
        m_mapOID[strName] = pOID;
        pOID->Analyzes(pController, pElement, true);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

// CRNMDSLP: loading the "SLP" define document, the instances and the transaction ids.
#include "RNMDSLP.h"

#include "RNCatch.h"
#include "RNDefineFormatException.h"
#include "RNLog.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNSLP.h"
#include "RNSLPAttr.h"
#include "RNSLPAttrRqst.h"
#include "RNSLPPacketList.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <chrono>
#include <memory>
#include <new>
#include <random>

// Loads the SLP definitions into name-keyed tables, then serves lookups and transaction ids to the
// instances it creates. onInitialize walks the children of the document's root and passes those it
// knows to their loaders; the Find methods lend out pointers that the tables go on owning. The
// tables have no lock here, so loading must be over before instances look things up, and a found
// list or request definition must not be used after onTerminate. The XID counter is atomic and may
// be advanced from several threads at once.
#define RN_THIS_FILE "RNMDSLP"

namespace
{
// The first XID after loading is this seed's successor. A peer that knows when the
// module started must not be able to guess it, so it comes from the system's random
// source; only a system without one falls back to a high-resolution clock mixed with
// addresses.
uint16_t randomXIDSeed(const void* pSelf)
{
    uint32_t nRandom = 0;
    try
    {
        std::random_device device;
        nRandom = device();
    }
    catch (...)
    {
        const uint64_t nNow = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        // The cast keeps only the low 32 bits, so the clock's high half is folded in by XOR first;
        // otherwise it would be lost.
        nRandom = static_cast<uint32_t>(nNow ^ (nNow >> 32) ^ reinterpret_cast<uintptr_t>(pSelf) ^
                                        reinterpret_cast<uintptr_t>(&nNow));
    }
    // The remainder is 0 to 65534, so the first XID, one higher, is 1 to 65535 and not 0: a draw
    // of 65535 gives seed 0 and XID 1.
    return static_cast<uint16_t>(nRandom % 65535);
}

// Packet lists and request definitions are keyed by this text, so an element without a name is
// refused before an object is created for it.
CRNString nameOf(CRNXmlElement* pElement)
{
    CRNString strName = pElement->GetAttribute("name");
    if (strName.GetLength() == 0)
        throw new ERNDefineFormatException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), "name");
    return strName;
}
} // namespace

CRNMDSLP::CRNMDSLP() : m_nPacketSize(RNSLP_DEFAULT_PACKET_SIZE), m_nXID(0) {}

CRNMDSLP::~CRNMDSLP()
{
    deleteTables();
}

// The maps hold raw pointers that they own. Clearing them after the deletes keeps the lookups from
// returning freed objects and lets the destructor run this again after onTerminate without
// deleting twice.
void CRNMDSLP::deleteTables()
{
    for (auto& entry : m_mapPacketList)
        delete entry.second;
    m_mapPacketList.clear();
    for (auto& entry : m_mapAttrRqst)
        delete entry.second;
    m_mapAttrRqst.clear();
}

int CRNMDSLP::GetPacketCount(RN_CONST_STR szPacketListName)
{
    CRNSLPPacketList* pList = FindPacketList(CRNString(szPacketListName != nullptr ? szPacketListName : ""));
    return pList == nullptr ? 0 : pList->GetCount();
}

void CRNMDSLP::onInitialize(CRNModuleParamCollection* pParams)
{
    static const char* const kSignature = "void CRNMDSLP::onInitialize(CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        // Each step passes null on, so without a controller, document or root the block below is
        // skipped: nothing is loaded and the packet size stays as it was.
        CRNModuleController* pController = pParams != nullptr ? pParams->GetController() : nullptr;
        CRNXmlDocument* pDocument = pController != nullptr ? pController->GetDocument("SLP", false) : nullptr;
        CRNXmlElement* pRoot = pDocument != nullptr ? pDocument->GetDocumentElement() : nullptr;
        if (pRoot != nullptr)
        {
            m_nPacketSize = pRoot->GetAttribute("PacketSize").ToInt(RNSLP_DEFAULT_PACKET_SIZE);
            CRNXmlNodeList* pChildren = pRoot->GetChildNodes();
            if (pChildren != nullptr && pChildren->GetLength() > 0)
            {
                for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
                {
                    // Other nodes must be passed over before the static_cast below, which checks
                    // nothing itself.
                    if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT)
                        continue;
                    CRNXmlElement* pElement = static_cast<CRNXmlElement*>(it.Get());
                    const CRNString strTag = pElement->GetNodeName();
                    if (strTag.CompareText("PacketList") == 0)
                        loadPacketList(pController, pElement);
                    else if (strTag.CompareText("AttrRqst") == 0)
                        loadAttrRqst(pController, pElement);
                    else if (strTag.CompareText("AttrRply") == 0)
                        loadAttrRply(pController, pElement);
                }
                SetXIDCounter(randomXIDSeed(this));
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
    RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNMDSLP::onTerminate(CRNModuleParamCollection* pParams)
{
    static const char* const kSignature = "void CRNMDSLP::onTerminate(CRNModuleParamCollection* pParams)";
    RNLogFunctionIn(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        deleteTables();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
    RNLogFunctionOut(RN_MODULE_SLP, RN_THIS_FILE, __LINE__, kSignature);
}

IRNModInstanceIF* CRNMDSLP::onNew()
{
    try
    {
        return new (std::nothrow) CRNSLP(this);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
}

void CRNMDSLP::onDelete(IRNModInstanceIF* pInstanceIF)
{
    try
    {
        delete pInstanceIF;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
}

int CRNMDSLP::GetPacketSize() const
{
    return m_nPacketSize;
}

uint16_t CRNMDSLP::NextXID()
{
    // When another thread changes the counter in between, the exchange fails and reloads nOld, so
    // the successor is worked out again from the fresh value. With 7 stored, two simultaneous
    // callers get 8 and 9, not 8 twice.
    uint16_t nOld = m_nXID.load();
    uint16_t nNew = 0;
    do
    {
        nNew = nOld == 0xFFFF ? 0 : static_cast<uint16_t>(nOld + 1);
    } while (!m_nXID.compare_exchange_weak(nOld, nNew));
    return nNew;
}

void CRNMDSLP::SetXIDCounter(uint16_t nValue)
{
    m_nXID.store(nValue);
}

CRNSLPPacketList* CRNMDSLP::FindPacketList(const CRNString& strName)
{
    auto found = m_mapPacketList.find(strName);
    return found == m_mapPacketList.end() ? nullptr : found->second;
}

CRNSLPAttrRqst* CRNMDSLP::FindAttrRqst(const CRNString& strName)
{
    auto found = m_mapAttrRqst.find(strName);
    return found == m_mapAttrRqst.end() ? nullptr : found->second;
}

CRNSLPAttr* CRNMDSLP::FindAttr(const CRNString& strName)
{
    return m_attrRply.findAttr(strName);
}

void CRNMDSLP::loadPacketList(CRNModuleController* pController, CRNXmlElement* pElement)
{
    try
    {
        const CRNString strName = nameOf(pElement);
        // A duplicate name is refused, since storing it would overwrite the pointer to the earlier
        // list and leak that list.
        if (m_mapPacketList.find(strName) != m_mapPacketList.end())
            throw new ERNDefineFormatException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__,
                                               pElement->ToString(true).GetBuffer(), "name");
        std::unique_ptr<CRNSLPPacketList> list(new CRNSLPPacketList());
        list->SetName(strName.GetBuffer());
        // The slot is created while the unique_ptr still owns the list, so a failed insertion
        // frees it. After the release the table owns the list, even if load then fails, and
        // deleteTables frees it.
        CRNSLPPacketList*& pSlot = m_mapPacketList[strName];
        pSlot = list.release();
        pSlot->load(pController, pElement);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
}

void CRNMDSLP::loadAttrRqst(CRNModuleController* pController, CRNXmlElement* pElement)
{
    try
    {
        const CRNString strName = nameOf(pElement);
        if (m_mapAttrRqst.find(strName) != m_mapAttrRqst.end())
            throw new ERNDefineFormatException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__,
                                               pElement->ToString(true).GetBuffer(), "name");
        // Held until it is in the table, so that a definition whose load fails is freed.
        std::unique_ptr<CRNSLPAttrRqst> definition(new CRNSLPAttrRqst());
        // Unlike a packet list, a request definition is entered only after it has loaded, so
        // FindAttrRqst does not return a half-read one.
        definition->load(pController, pElement, false);
        m_mapAttrRqst[definition->GetName()] = definition.get();
        definition.release();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
}

void CRNMDSLP::loadAttrRply(CRNModuleController* pController, CRNXmlElement* pElement)
{
    try
    {
        // Several AttrRply elements add to the same table, where a repeated name replaces the
        // earlier definition instead of raising an error.
        m_attrRply.load(pController, pElement);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_SLP)
}

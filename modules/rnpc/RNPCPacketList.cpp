// CRNPCPacketList: reading the Functions of a <PacketList>.
#include "RNPCPacketList.h"

#include "RNException.h"
#include "RNPCFunction.h"
#include "RNPCTypes.h"
#include "RNXmlNode.h"
#include "RNXmlNodeList.h"

#include <memory>
#include <new>

// Turns the Function children of an element into an owned list in document order. Analyzes appends
// to what is already there, callers walk the list with Begin and IsEnd, and the destructor deletes
// the Functions. An iterator must not be kept across another Analyzes call, which may move the
// vector's storage.
#define RN_THIS_FILE "RNPCPacketList"

CRNPCPacketList::CRNPCPacketList() : m_strName(RN_ENCODING_UTF8)
{
}

CRNPCPacketList::~CRNPCPacketList()
{
    for (CRNPCFunction* pFunction : m_functions)
        delete pFunction;
}

const CRNString& CRNPCPacketList::GetName() const
{
    return m_strName;
}

void CRNPCPacketList::SetName(RN_CONST_STR szName)
{
    m_strName.AssignText(szName);
}

void CRNPCPacketList::Analyzes(CRNModuleController* pContext, IRNXmlNode* pElement)
{
    CRNXmlNodeList* pChildren = pElement->GetChildNodes();
    if (pChildren == nullptr)
        return;
    for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT || it.Get()->GetNodeName() != "Function")
            continue;
        std::unique_ptr<CRNPCFunction> pFunction(new (std::nothrow) CRNPCFunction());
        if (pFunction == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
        // The pointer is stored while the unique_ptr still owns the object, so a failing push_back
        // leaks nothing. Ownership is released before the Function reads its element; otherwise an
        // exception there would delete an object that the list still holds.
        m_functions.push_back(pFunction.get());
        pFunction.release()->Analyzes(pContext, it.Get());
    }
}

CRNPCPacketList::Iterator CRNPCPacketList::Begin() const
{
    return m_functions.begin();
}

bool CRNPCPacketList::IsEnd(const Iterator& it) const
{
    return it == m_functions.end();
}

int CRNPCPacketList::GetCount() const
{
    return static_cast<int>(m_functions.size());
}

// CRNPCFieldList: loading fields and running them over a payload.
#include "RNPCFieldList.h"

#include "RNCatch.h"
#include "RNPCField.h"
#include "RNPCTypes.h"
#include "RNXmlNode.h"
#include "RNXmlNodeList.h"

#include <memory>
#include <new>

// Loads the <Field> children of an element into an owned vector and runs that vector over a
// packet. The vector's order is the layout of the payload, because the fields pass one lOffset
// along from the first to the last. A field can hold a list of its own, so building, expanding and
// the password search reach nested fields through the same methods.
#define RN_THIS_FILE "RNPCFieldList"

CRNPCFieldList::CRNPCFieldList()
{
}

CRNPCFieldList::~CRNPCFieldList()
{
    for (CRNPCField* pField : m_fields)
        delete pField;
}

void CRNPCFieldList::Analyzes(CRNModuleController* pContext, IRNXmlNode* pElement)
{
    try
    {
        CRNXmlNodeList* pChildren = pElement->GetChildNodes();
        if (pChildren == nullptr)
            return;
        for (CRNXmlNodeIterator it = pChildren->GetIterator(); !it.IsEnd(); it.Next())
        {
            if (it.Get()->GetNodeType() != RN_XML_NODE_ELEMENT || it.Get()->GetNodeName() != "Field")
                continue;
            std::unique_ptr<CRNPCField> pField(new (std::nothrow) CRNPCField());
            // The nothrow form of new gives null on failure, which is turned into the module's own
            // exception here.
            if (pField == nullptr)
                throw new ERNMemoryAllocException(RN_MODULE_RNPC, RN_THIS_FILE, __LINE__);
            pField->Analyzes(pContext, it.Get());
            // The unique_ptr lets go only after push_back has succeeded. If Analyzes or push_back
            // throws, it deletes the field; releasing it earlier would leak it.
            m_fields.push_back(pField.get());
            pField.release();
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

bool CRNPCFieldList::MakePacket(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pSendPacket, CRNTarget* pTarget,
                                CRNProperty* pParent, RN_LONG& lOffset)
{
    try
    {
        bool bModified = false;
        // The loop must not stop at the first modified field: every call also writes its bytes and
        // moves lOffset.
        for (CRNPCField* pField : m_fields)
            if (pField->MakePacket(pRNPC, pFunction, pSendPacket, pTarget, pParent, lOffset))
                bModified = true;
        return bModified;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

void CRNPCFieldList::ExpandPacket(CRNPC* pRNPC, CRNPCFunction* pFunction, CRNPCPacket* pRecvPacket,
                                  CRNTarget* pTarget, CRNProperty* pParent, RN_LONG& lOffset)
{
    try
    {
        for (CRNPCField* pField : m_fields)
            pField->ExpandPacket(pRNPC, pFunction, pRecvPacket, pTarget, pParent, lOffset);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC)
}

int CRNPCFieldList::GetCount() const
{
    return static_cast<int>(m_fields.size());
}

// Iterators stay valid only while no further field is loaded, since push_back may move the
// vector's storage.
CRNPCFieldList::Iterator CRNPCFieldList::Begin() const
{
    return m_fields.begin();
}

CRNPCFieldList::Iterator CRNPCFieldList::End() const
{
    return m_fields.end();
}

bool CRNPCFieldList::HasPassword() const
{
    for (const CRNPCField* pField : m_fields)
        if (pField->HasPassword())
            return true;
    return false;
}

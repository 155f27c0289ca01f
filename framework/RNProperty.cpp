// CRNProperty: children, building from the definition, path lookup, copy and merge, clear and dump.
#include "RNProperty.h"

#include "RNCMApi.h"
#include "RNCatch.h"
#include "RNModuleController.h"
#include "RNPropertyCollection.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <cstring>
#include <vector>

#define RN_THIS_FILE "RNProperty"

// The child collection is not made here but on the first need, in children(), so a null
// m_pChildren simply means a node without children so far.
CRNProperty::CRNProperty(CRNCMApi* pApi, CRNProperty* pParent)
    : CRNVariant(), CRNApiObject(pApi), m_strName(RN_ENCODING_UTF8), m_pChildren(nullptr), m_pParent(pParent),
      m_bVariable(false), m_bAuto(false), m_pDefinition(nullptr), m_nDefinitionGeneration(0)
{
}

CRNProperty::~CRNProperty()
{
    CRNPropertyCollection* pChildren = m_pChildren;
    // Detached before the release, so that code reached from it finds a node without children and
    // not a half-deleted collection.
    m_pChildren = nullptr;
    if (pChildren == nullptr)
        return;
    // An exception that left a destructor could end the program, so it stops here. Exceptions are
    // thrown as pointers, hence the Destroy call.
    try
    {
        pChildren->Release();
    }
    catch (ERNException* e)
    {
        e->Destroy();
    }
}

void CRNProperty::Release()
{
    try
    {
        CRNModuleController* pController = GetModuleController();
        if (pController != nullptr)
        {
            // The controller disposes of the property, so no member may be used after this call.
            pController->DeleteProperty(this);
            return;
        }
        // A property without api has no factory to go back to.
        onDelete();
        // Requires an object made with new; nothing may touch the members afterwards.
        delete this;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

CRNString* CRNProperty::GetName()
{
    return &m_strName;
}

void CRNProperty::SetName(RN_CONST_STR szName)
{
    try
    {
        m_strName.AssignText(szName);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

bool CRNProperty::IsVariable() const
{
    return m_bVariable;
}

void CRNProperty::SetVariable(bool bVariable)
{
    m_bVariable = bVariable;
}

CRNProperty* CRNProperty::FindChild(RN_CONST_STR szName)
{
    try
    {
        // Looks at direct children only and builds nothing: the children of an auto node that is
        // still unbuilt are not found here, but through FindByPath.
        return m_pChildren == nullptr ? nullptr : m_pChildren->Find(szName);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Answers the child collection, creating it on first use. Creation goes through the api, so a node
// without one can't get children and throws; callers need no null check.
CRNPropertyCollection* CRNProperty::children()
{
    if (m_pChildren != nullptr)
        return m_pChildren;
    CRNCMApi* pApi = GetApi();
    if (pApi == nullptr)
        throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    m_pChildren = pApi->CreatePropertyCollection(this);
    if (m_pChildren == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    return m_pChildren;
}

CRNProperty* CRNProperty::AddChild(RN_CONST_STR szName)
{
    try
    {
        return children()->AddNew(szName);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNProperty::RemoveChild(RN_CONST_STR szName)
{
    try
    {
        if (m_pChildren != nullptr)
            m_pChildren->Remove(szName);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNProperty::RemoveAllChildren()
{
    try
    {
        if (m_pChildren != nullptr)
            m_pChildren->RemoveAll();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

CRNPropertyIterator CRNProperty::GetChildIterator()
{
    // Loops over a leaf rely on the default iterator being at its end already, which spares them a
    // null check.
    return m_pChildren == nullptr ? CRNPropertyIterator() : m_pChildren->GetIterator();
}

CRNPropertyConstIterator CRNProperty::GetChildConstIterator() const
{
    return m_pChildren == nullptr ? CRNPropertyConstIterator() : m_pChildren->GetConstIterator();
}

int CRNProperty::GetChildCount() const
{
    try
    {
        return m_pChildren == nullptr ? 0 : m_pChildren->GetCount();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Walks one segment at a time from this node's children: "A.B" finds A here, then B below A. A
// null or empty path answers null, not this node, while one trailing dot is ignored. With bCreate,
// nodes made before a bad segment stay: "A..B" creates A and then answers null.
CRNProperty* CRNProperty::FindByPath(RN_CONST_STR szPath, bool bCreate)
{
    try
    {
        const char* pRest = szPath != nullptr ? szPath : "";
        CRNProperty* pNode = this;
        CRNProperty* pFound = nullptr;
        CRNString strSegment(RN_ENCODING_UTF8);
        while (*pRest != '\0')
        {
            const char* pDot = strchr(pRest, '.');
            // A dot at the start of the rest means an empty segment, as in ".A" or "A..B".
            if (pDot == pRest)
                return nullptr;
            const RN_LONG nLength = pDot != nullptr ? static_cast<RN_LONG>(pDot - pRest) : RNStrLen(pRest);
            strSegment.SetData(pRest, nLength, RN_ENCODING_UTF8);
            pRest = pDot != nullptr ? pDot + 1 : pRest + nLength;
            // Auto nodes get their children only now, when a path leads through them; a path that
            // ends at one leaves it unbuilt. Once a collection exists, even an emptied one, the
            // definition is not expanded again.
            if (pNode->m_bAuto && pNode->m_pChildren == nullptr)
                pNode->BuildChildren();
            pFound = pNode->FindChild(strSegment.GetBuffer());
            if (pFound == nullptr)
            {
                if (!bCreate)
                    return nullptr;
                pFound = pNode->AddChild(strSegment.GetBuffer());
            }
            pNode = pFound;
        }
        return pFound;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Climbs to the root and then joins the names in reverse. The root's own name is part of the
// result, whereas FindByPath expects a path that begins with a child's name.
CRNString CRNProperty::GetFullPath() const
{
    try
    {
        std::vector<const CRNString*> names;
        for (const CRNProperty* pNode = this; pNode != nullptr; pNode = pNode->m_pParent)
            names.push_back(&pNode->m_strName);
        CRNString strPath(RN_ENCODING_UTF8);
        // The test comes before the decrement, so the unsigned index never wraps inside the loop:
        // three names are visited as 2, 1, 0, with a dot after the first two.
        for (size_t i = names.size(); i-- > 0;)
        {
            strPath.Append(*names[i]);
            if (i > 0)
                strPath.AppendChar('.');
        }
        return strPath;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNProperty::onDelete() {}

void CRNProperty::SetDefinition(CRNXmlElement* pElement)
{
    try
    {
        m_pDefinition = pElement;
        CRNModuleController* pController = GetModuleController();
        // The generation is kept beside the pointer, because the pointer alone can't tell whether
        // its document still exists; liveDefinition compares the two numbers before each use.
        m_nDefinitionGeneration = pController != nullptr ? pController->GetDefineGeneration() : 0;
        if (pElement == nullptr)
            return;
        m_bVariable = pElement->GetAttributeBool("variable", false);
        m_bAuto = pElement->GetAttributeBool("auto", false);
        // Plain nodes expand at once, and through BuildChildren so does the plain part of the tree
        // below. Auto nodes wait for FindByPath, and variable nodes without the auto flag take no
        // children from the definition.
        if (!m_bVariable && !m_bAuto)
            BuildChildren();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

CRNXmlElement* CRNProperty::liveDefinition() const
{
    if (m_pDefinition == nullptr)
        return nullptr;
    // The element belongs to a define document of the controller; once the define data
    // has been cleared the element is gone and must not be read.
    CRNModuleController* pController = GetModuleController();
    if (pController == nullptr || pController->GetDefineGeneration() != m_nDefinitionGeneration)
        return nullptr;
    return m_pDefinition;
}

void CRNProperty::BuildChildren()
{
    try
    {
        CRNXmlElement* pDefinition = liveDefinition();
        if (pDefinition == nullptr)
            return;
        CRNXmlNodeList* pNodes = pDefinition->GetChildNodes();
        if (pNodes == nullptr)
            return;
        for (CRNXmlNodeIterator it = pNodes->GetIterator(); !it.IsEnd(); it.Next())
        {
            IRNXmlNode* pNode = it.Get();
            // The node type is tested first, since the cast below holds for elements only; text,
            // comments and elements of other names are passed over.
            if (pNode->GetNodeType() != RN_XML_NODE_ELEMENT || !(pNode->GetNodeName() == "Property"))
                continue;
            CRNXmlElement* pElement = static_cast<CRNXmlElement*>(pNode);
            CRNProperty* pChild = AddChild(pElement->GetAttribute("name").GetBuffer());
            pChild->SetDefinition(pElement);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

// Operations on a node together with its subtree.

void CRNProperty::CopyNodeData(CRNProperty* pSource)
{
    // Copies what belongs to the node itself; parent, api and children stay. The generation
    // travels with the definition pointer, so the copy notices cleared define data just as the
    // source does.
    CRNVariant::AssignFrom(*pSource, true);
    m_strName.Assign(pSource->m_strName);
    m_bVariable = pSource->m_bVariable;
    m_bAuto = pSource->m_bAuto;
    m_pDefinition = pSource->m_pDefinition;
    m_nDefinitionGeneration = pSource->m_nDefinitionGeneration;
}

// True when the other node is this one, lies below it or lies above it. Siblings and nodes of
// separate trees are unrelated, so one can be changed while the other is read.
bool CRNProperty::isRelatedTo(const CRNProperty* pOther) const
{
    for (const CRNProperty* pNode = pOther; pNode != nullptr; pNode = pNode->m_pParent)
    {
        if (pNode == this)
            return true;
    }
    for (const CRNProperty* pNode = m_pParent; pNode != nullptr; pNode = pNode->m_pParent)
    {
        if (pNode == pOther)
            return true;
    }
    return false;
}

// The copy is made without a parent, so it is unrelated to the source and the CopyFrom below takes
// the direct way instead of asking for another snapshot. The caller must release it.
CRNProperty* CRNProperty::snapshot(CRNProperty* pSource)
{
    CRNCMApi* pApi = GetApi();
    if (pApi == nullptr)
        throw new ERNNullObjectException(RN_MODULE_CMAPI, RN_THIS_FILE, __LINE__);
    CRNProperty* pCopy = pApi->CreateProperty(nullptr);
    try
    {
        pCopy->CopyFrom(pSource);
    }
    catch (...)
    {
        pCopy->Release();
        throw;
    }
    return pCopy;
}

// Overwrites this node's own data and merges the children by name, keeping those the source lacks:
// children A and B merged with B and C give A unchanged, B merged and C added.
void CRNProperty::MergeFrom(CRNProperty* pSource)
{
    try
    {
        if (pSource == this)
            return;
        if (!isRelatedTo(pSource))
        {
            mergeFromUnrelated(pSource);
            return;
        }
        // Merging a node from inside its own subtree, or from above it, would change the
        // source while it is read: the source is copied aside first.
        CRNProperty* pCopy = snapshot(pSource);
        try
        {
            mergeFromUnrelated(pCopy);
        }
        catch (...)
        {
            pCopy->Release();
            throw;
        }
        pCopy->Release();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNProperty::mergeFromUnrelated(CRNProperty* pSource)
{
    CopyNodeData(pSource);
    for (CRNPropertyConstIterator it = pSource->GetChildConstIterator(); !it.IsEnd(); it.Next())
    {
        CRNProperty* pSourceChild = const_cast<CRNProperty*>(it.GetConst());
        // A name that is no valid path (empty, a leading dot, two dots) reaches no node and is skipped.
        CRNProperty* pChild = FindByPath(pSourceChild->m_strName.GetBuffer(), true);
        // Goes through MergeFrom and not the unrelated variant, so the relation is tested again
        // for this pair of nodes.
        if (pChild != nullptr)
            pChild->MergeFrom(pSourceChild);
    }
}

CRNProperty* CRNProperty::Assign(CRNProperty* pSource)
{
    CopyFrom(pSource);
    return this;
}

// Unlike MergeFrom, this drops the children the node had: A and B copied over with B and C leave B
// and C. Copying a node onto itself does nothing.
void CRNProperty::CopyFrom(CRNProperty* pSource)
{
    try
    {
        if (pSource == this)
            return;
        if (!isRelatedTo(pSource))
        {
            copyFromUnrelated(pSource);
            return;
        }
        // Copying from inside the own subtree would release the source's nodes, and from
        // above would copy the growing copy into itself: the source is copied aside first.
        CRNProperty* pCopy = snapshot(pSource);
        try
        {
            copyFromUnrelated(pCopy);
        }
        catch (...)
        {
            pCopy->Release();
            throw;
        }
        pCopy->Release();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNProperty::copyFromUnrelated(CRNProperty* pSource)
{
    CopyNodeData(pSource);
    // Possible only because the source is unrelated; if it lay below this node, its nodes would go
    // here before they were read.
    RemoveAllChildren();
    for (CRNPropertyConstIterator it = pSource->GetChildConstIterator(); !it.IsEnd(); it.Next())
    {
        CRNProperty* pSourceChild = const_cast<CRNProperty*>(it.GetConst());
        // The name is used as a plain key, not as a path, and Assign then copies the whole subtree
        // by recursion.
        AddChild(pSourceChild->m_strName.GetBuffer())->Assign(pSourceChild);
    }
    // Called last, so an override sees the node with its data and children complete.
    onCopy(pSource->GetThis());
}

CRNProperty* CRNProperty::GetThis()
{
    return this;
}

void CRNProperty::onCopy(CRNProperty* pSource) {}

// A node counts as empty only if its value and its whole subtree are empty. Children of an unbuilt
// auto node don't exist yet and so don't count.
bool CRNProperty::IsEmpty() const
{
    try
    {
        if (CRNVariant::GetType() != RN_VARIANT_EMPTY)
            return false;
        for (CRNPropertyConstIterator it = GetChildConstIterator(); !it.IsEnd(); it.Next())
        {
            if (!it.GetConst()->IsEmpty())
                return false;
        }
        return true;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

bool CRNProperty::IsModified() const
{
    try
    {
        if (m_bModified)
            return true;
        for (CRNPropertyConstIterator it = GetChildConstIterator(); !it.IsEnd(); it.Next())
        {
            if (it.GetConst()->IsModified())
                return true;
        }
        return false;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNProperty::Clear(RNPropertyTreeTag)
{
    try
    {
        CRNVariant::Reset();
        if (m_pChildren == nullptr)
            return;
        // Children of a variable node are removed as part of its content. Those of other nodes
        // stay and are cleared one by one, so the structure from the definition survives.
        if (m_bVariable)
        {
            m_pChildren->RemoveAll();
            return;
        }
        for (CRNPropertyIterator it = GetChildIterator(); !it.IsEnd(); it.Next())
            it.Get()->Clear();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNProperty::ResetModified()
{
    try
    {
        CRNVariant::ResetModified();
        for (CRNPropertyIterator it = GetChildIterator(); !it.IsEnd(); it.Next())
            it.Get()->ResetModified();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

CRNString CRNProperty::Dump(int nIndent, RN_CONST_STR szRootName) const
{
    try
    {
        // Gathered in a growing buffer: the dump of a large tree costs the same per node.
        std::string strText;
        dumpTo(strText, nIndent, szRootName);
        return CRNString(strText.data(), static_cast<RN_LONG>(strText.size()), RN_ENCODING_UTF8);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNProperty::dumpTo(std::string& strText, int nIndent, const char* szRootName) const
{
    // The guard also keeps a negative indent from turning into a huge count in the cast.
    if (nIndent > 0)
        strText.append(static_cast<size_t>(nIndent), '\t');
    // A named node prints as name=value; a nameless one prints only the given title or "<root>",
    // without its value.
    if (m_strName.GetLength() > 0)
    {
        strText.append(m_strName.GetBuffer(), static_cast<size_t>(m_strName.GetLength()));
        strText.push_back('=');
        // The value layer's own form, also in classes derived from the property.
        const CRNString strValue = CRNVariant::ToDebugString();
        strText.append(strValue.GetBuffer(), static_cast<size_t>(strValue.GetLength()));
    }
    else
    {
        strText.append(szRootName != nullptr ? szRootName : "<root>");
    }
    strText.push_back('\n');
    // Each level adds one tab. The title is not handed down, so a nameless node further below
    // prints "<root>".
    for (CRNPropertyConstIterator it = GetChildConstIterator(); !it.IsEnd(); it.Next())
        it.GetConst()->dumpTo(strText, nIndent + 1, nullptr);
}

RNVariantType CRNProperty::getObjectType() const
{
    // The qualified call reports the node's own value type, whatever a derived class overrides;
    // children play no part.
    return CRNVariant::GetType();
}

void CRNProperty::setObjectValue(const CRNVariant& value)
{
    CRNVariant::Assign(value);
}

void CRNProperty::getObjectValue(CRNVariant& out) const
{
    out.Assign(*this);
}

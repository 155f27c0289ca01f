// The iterators over the XML node lists.
#include "RNXmlNodeIterator.h"

#include "RNXmlException.h"
#include "RNXmlNodeList.h"

template <class TList, class TPosition>
TRNXmlNodeIterator<TList, TPosition>::TRNXmlNodeIterator(TList* pList) : m_pList(pList), m_position()
{
    if (pList != nullptr)
        m_position = pList->m_nodes.begin();
}

template <class TList, class TPosition> bool TRNXmlNodeIterator<TList, TPosition>::IsEnd() const
{
    return m_pList == nullptr || m_position == m_pList->m_nodes.end();
}

template <class TList, class TPosition> void TRNXmlNodeIterator<TList, TPosition>::Next()
{
    if (!IsEnd())
        ++m_position;
}

template <class TList, class TPosition> IRNXmlNode* TRNXmlNodeIterator<TList, TPosition>::Get() const
{
    return IsEnd() ? nullptr : *m_position;
}

template class TRNXmlNodeIterator<CRNXmlNodeList, std::list<IRNXmlNode*>::iterator>;
template class TRNXmlNodeIterator<const CRNXmlNodeList, std::list<IRNXmlNode*>::const_iterator>;

CRNXmlNodeIterator::CRNXmlNodeIterator(CRNXmlNodeList* pList) : TRNXmlNodeIterator(pList) {}

void CRNXmlNodeIterator::Erase()
{
    if (IsEnd())
        return;
    IRNXmlNode* pNode = *m_position;
    m_position = m_pList->m_nodes.erase(m_position);
    m_pList->DestroyNode(pNode);
}

void CRNXmlNodeIterator::Insert(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_ARGUMENT, 0, nullptr,
                                  nullptr);
    if (m_pList == nullptr)
        return;
    m_position = m_pList->m_nodes.insert(m_position, pNode);
}

CRNXmlNodeConstIterator::CRNXmlNodeConstIterator(const CRNXmlNodeList* pList) : TRNXmlNodeIterator(pList) {}

// The iterators over the XML node lists.
#include "RNXmlNodeIterator.h"

#include "RNXmlException.h"
#include "RNXmlNodeList.h"

// Each step is handed to the list, which knows whether to follow node links or count an index, so
// the iterator just keeps the list and a position. The end test comes before every move, read or
// erase, because the list's own steps check nothing.
template <class TList, class TPosition>
TRNXmlNodeIterator<TList, TPosition>::TRNXmlNodeIterator(TList* pList) : m_pList(pList), m_position()
{
    if (pList != nullptr)
        m_position = pList->first();
}

template <class TList, class TPosition> bool TRNXmlNodeIterator<TList, TPosition>::IsEnd() const
{
    return m_pList == nullptr || m_pList->isEnd(m_position);
}

template <class TList, class TPosition> void TRNXmlNodeIterator<TList, TPosition>::Next()
{
    if (!IsEnd())
        m_pList->next(m_position);
}

template <class TList, class TPosition> IRNXmlNode* TRNXmlNodeIterator<TList, TPosition>::Get() const
{
    return IsEnd() ? nullptr : m_pList->at(m_position);
}

// The template bodies stand in this source file, so these two instantiations supply them to code
// that sees just the header.
template class TRNXmlNodeIterator<CRNXmlNodeList, RNXmlNodePosition>;
template class TRNXmlNodeIterator<const CRNXmlNodeList, RNXmlNodePosition>;

CRNXmlNodeIterator::CRNXmlNodeIterator(CRNXmlNodeList* pList) : TRNXmlNodeIterator(pList) {}

void CRNXmlNodeIterator::Erase()
{
    if (!IsEnd())
        m_pList->eraseAt(m_position);
}

void CRNXmlNodeIterator::Insert(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_ARGUMENT, 0, nullptr,
                                  nullptr);
    // No end test here: at the end of a list the node is appended. Without a list nothing happens
    // and the node stays unlinked.
    if (m_pList != nullptr)
        m_pList->insertAt(m_position, pNode);
}

CRNXmlNodeConstIterator::CRNXmlNodeConstIterator(const CRNXmlNodeList* pList) : TRNXmlNodeIterator(pList) {}

// CRNFWResultRow: defaults and release of the rows still held.
#include "RNFWResultRow.h"

#include "RNECMSecret.h"

CRNFWResultRow::CRNFWResultRow()
    : m_bSelected(true), m_bAccepted(false), m_bUpdatable(false), m_bWebAssist(false), m_pVersionRows(nullptr),
      m_pPrevious(nullptr), m_pNext(nullptr)
{
}

CRNFWResultRow::~CRNFWResultRow()
{
    CRNFWVersionRow::FreeList(&m_pVersionRows);
    CRNECMSecret::Wipe(m_strPassword);
}

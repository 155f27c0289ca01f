// CRNFWLocalRow: defaults and release of the rows still held.
#include "RNFWLocalRow.h"

CRNFWLocalRow::CRNFWLocalRow() : m_bFound(false), m_pVersionRows(nullptr) {}

CRNFWLocalRow::~CRNFWLocalRow()
{
    CRNFWVersionRow::FreeList(&m_pVersionRows);
}

// CRNFWFileManagerBase: package queries, version rows, the IPL header and the part data.
#include "RNFWFileManagerBase.h"

#include "RNNewRcx.h"
#include "RNStd.h"

#include <cstdint>
#include <string>

namespace
{

std::string partSection(int nPart)
{
    return "Z_" + std::to_string(nPart);
}

// Appends a row at the tail of a list.
void appendRow(CRNFWVersionRow*& pHead, CRNFWVersionRow*& pTail, CRNFWVersionRow* pRow)
{
    pRow->previous = pTail;
    if (pTail != nullptr)
        pTail->next = pRow;
    else
        pHead = pRow;
    pTail = pRow;
}

const unsigned RN_IPL_HEADER_LENGTH = 10;

} // namespace

CRNFWFileManagerBase::CRNFWFileManagerBase() : m_bInitialized(false), m_pReader(new CRNNewRcx())
{
    for (CRNFWVersionRow*& pList : m_apRowLists)
        pList = nullptr;
}

CRNFWFileManagerBase::~CRNFWFileManagerBase()
{
    delete m_pReader;
    for (CRNFWVersionRow*& pList : m_apRowLists)
        CRNFWVersionRow::FreeList(&pList);
    m_strText1.Clear();
    m_strAltText.Clear();
    m_strText.Clear();
}

void CRNFWFileManagerBase::Clear()
{
    m_pReader->Clear();
    for (CRNFWVersionRow*& pList : m_apRowLists)
        CRNFWVersionRow::FreeList(&pList);
    OnReset();
}

CRNString CRNFWFileManagerBase::GetAltText()
{
    return m_strAltText;
}

CRNString CRNFWFileManagerBase::GetText()
{
    return m_strText;
}

bool CRNFWFileManagerBase::BuildRows(CRNFWVersionRow** ppRows)
{
    if (ppRows == nullptr)
        return false;
    *ppRows = nullptr;
    if (!m_pReader->IsLoaded())
        return false;
    CRNFWVersionRow* pHead = nullptr;
    CRNFWVersionRow* pTail = nullptr;
    bool bPackage = m_pReader->HasKey("D", nullptr);
    bool bPartsToo = true;
    if (bPackage)
    {
        CRNFWVersionRow* pRow = new CRNFWVersionRow();
        pRow->columnKind.AssignText("COLUMN_PACKAGE");
        pRow->type = m_pReader->GetString("D", "1");
        pRow->name = m_pReader->GetString("D", "2");
        pRow->packageVersion = m_pReader->GetString("D", "3");
        pRow->versionTemplate = m_pReader->GetString("D", "4");
        pRow->extra = m_pReader->GetString("D", "6");
        pRow->compare = true;
        pRow->id = 0;
        appendRow(pHead, pTail, pRow);
        bPartsToo = !isFlag("D", "5", "FALSE");
    }
    for (int nPart = 1; bPartsToo && nPart <= m_pReader->GetBlockCount(); ++nPart)
    {
        std::string strSection = partSection(nPart);
        const char* szSection = strSection.c_str();
        if (!isFlag(szSection, "6", "TRUE"))
            continue;
        CRNFWVersionRow* pRow = new CRNFWVersionRow();
        pRow->columnKind.AssignText(bPackage ? "COLUMN_FIRMWARE" : "COLUMN_OTHER");
        pRow->type = m_pReader->GetString(szSection, "1");
        pRow->name = m_pReader->GetString(szSection, "2");
        pRow->packageVersion = m_pReader->GetString(szSection, "3");
        pRow->extra = m_pReader->GetString(szSection, "9");
        pRow->versionTemplate = m_pReader->GetString(szSection, "4");
        pRow->isRnsp = m_pReader->GetString(szSection, "isRNSP") == "1";
        pRow->compare = m_pReader->GetString(szSection, "8").CompareNoCaseText("TRUE") == 0;
        pRow->id = nPart;
        appendRow(pHead, pTail, pRow);
    }
    if (pHead == nullptr)
        return false;
    *ppRows = pHead;
    FormatVersion(pHead);
    return true;
}

void CRNFWFileManagerBase::FreeRows(CRNFWVersionRow** ppRows)
{
    CRNFWVersionRow::FreeList(ppRows);
}

CRNFWVersionRow* CRNFWFileManagerBase::rowList(int nIndex, int* pnCount)
{
    int nCount = 0;
    for (CRNFWVersionRow* p = m_apRowLists[nIndex]; p != nullptr; p = p->next)
        ++nCount;
    if (pnCount != nullptr)
        *pnCount = nCount;
    return m_apRowLists[nIndex];
}

CRNFWVersionRow* CRNFWFileManagerBase::GetRowList1(int* pnCount)
{
    return rowList(0, pnCount);
}

CRNFWVersionRow* CRNFWFileManagerBase::GetRowList2(int* pnCount)
{
    return rowList(1, pnCount);
}

CRNFWVersionRow* CRNFWFileManagerBase::GetRowList3(int* pnCount)
{
    return rowList(2, pnCount);
}

CRNFWVersionRow* CRNFWFileManagerBase::GetRowList4(int* pnCount)
{
    return rowList(3, pnCount);
}

CRNFWVersionRow* CRNFWFileManagerBase::GetRowList5(int* pnCount)
{
    return rowList(m_apRowLists[4] == nullptr ? 3 : 4, pnCount);
}

int CRNFWFileManagerBase::GetPackageKind()
{
    int nKind = m_pReader->GetInt("A", "2");
    return nKind == -1 ? 0 : nKind;
}

bool CRNFWFileManagerBase::checkType(const char* szKey, int nType)
{
    CRNString strValue = m_pReader->GetString("A", szKey);
    if (strValue.GetLength() == 0)
        return true;
    return strValue.ToInt(0) == nType;
}

bool CRNFWFileManagerBase::CheckHardwareType(int nType)
{
    return checkType("6", nType);
}

bool CRNFWFileManagerBase::CheckSoftwareType(int nType)
{
    return checkType("7", nType);
}

bool CRNFWFileManagerBase::CheckWebAssistType(int nType)
{
    if (!m_pReader->HasWebBlock())
        return true;
    return nType == m_pReader->GetInt("A", "8");
}

bool CRNFWFileManagerBase::isFlag(const char* szSection, const char* szKey, const char* szValue)
{
    return m_pReader->GetString(szSection, szKey) == szValue;
}

bool CRNFWFileManagerBase::IsWaitEnabled()
{
    return isFlag("B", "1", "TRUE");
}

bool CRNFWFileManagerBase::IsWaitOnlyFlag()
{
    return isFlag("B", "1", "TRUE") && isFlag("B", "2", "FALSE");
}

int CRNFWFileManagerBase::waitTime(const char* szKey)
{
    if (!isFlag("B", "1", "TRUE"))
        return 0;
    int nSeconds = m_pReader->GetInt("B", szKey);
    if (nSeconds <= 0)
        return 0;
    // Clamped rather than wrapped for absurd values.
    return nSeconds > INT32_MAX / 1000 ? INT32_MAX / 1000 * 1000 : nSeconds * 1000;
}

int CRNFWFileManagerBase::GetWaitTime1()
{
    return waitTime("3");
}

int CRNFWFileManagerBase::GetWaitTime2()
{
    return waitTime("4");
}

bool CRNFWFileManagerBase::IsFlagB5()
{
    return isFlag("B", "2", "FALSE") && isFlag("B", "5", "TRUE");
}

bool CRNFWFileManagerBase::IsDowngradeAllowed()
{
    return !isFlag("B", "6", "FALSE");
}

bool CRNFWFileManagerBase::IsSwitchC1Off()
{
    return m_pReader->GetInt("C", "1") != 1;
}

bool CRNFWFileManagerBase::IsSwitchC2Off()
{
    return m_pReader->GetInt("C", "2") != 1;
}

bool CRNFWFileManagerBase::MakeHeader(RN_BYTE* pBuffer, unsigned nSize, int* pnLength)
{
    if (pnLength == nullptr)
        return false;
    if (GetPackageKind() != 9)
    {
        *pnLength = 0;
        return true;
    }
    int nValue = m_pReader->GetInt("B", "7");
    if (nValue == -1)
        return false;
    const RN_BYTE abHeader[RN_IPL_HEADER_LENGTH] = {0x1B, 0x7C, 0x00, 0x05, 0x00,
                                                    static_cast<RN_BYTE>((nValue >> 8) & 0xFF),
                                                    static_cast<RN_BYTE>(nValue & 0xFF), 0x7F, 0x80, 0xBF};
    if (pBuffer != nullptr && nSize != 0)
    {
        if (nSize < RN_IPL_HEADER_LENGTH)
            return false;
        RNStdMemcpy(pBuffer, abHeader, RN_IPL_HEADER_LENGTH);
    }
    *pnLength = RN_IPL_HEADER_LENGTH;
    return true;
}

int CRNFWFileManagerBase::GetPartCount()
{
    return m_pReader->GetBlockCount();
}

bool CRNFWFileManagerBase::getPartKey(int nPart, const char* szKey, CRNString* pOut)
{
    std::string strSection = partSection(nPart);
    if (pOut == nullptr || !m_pReader->HasKey(strSection.c_str(), szKey))
        return false;
    *pOut = m_pReader->GetString(strSection.c_str(), szKey);
    return true;
}

bool CRNFWFileManagerBase::GetPartType(int nPart, CRNString* pOut)
{
    return getPartKey(nPart, "1", pOut);
}

bool CRNFWFileManagerBase::GetPartText7(int nPart, CRNString* pOut)
{
    return getPartKey(nPart, "7", pOut);
}

unsigned CRNFWFileManagerBase::GetPartSize(int nPart)
{
    if (nPart != -1)
        return m_pReader->GetBlockSize(nPart);
    uint64_t nTotal = 0;
    for (int n = 1; n <= m_pReader->GetBlockCount(); ++n)
        nTotal += m_pReader->GetBlockSize(n);
    return nTotal > UINT32_MAX ? UINT32_MAX : static_cast<unsigned>(nTotal);
}

bool CRNFWFileManagerBase::ReadPart(int nPart, RN_BYTE* pBuffer, unsigned nSize)
{
    if (nPart != -1)
        return m_pReader->ReadBlock(nPart, pBuffer, nSize);
    if (pBuffer == nullptr || nSize < GetPartSize(-1))
        return false;
    int nCount = m_pReader->GetBlockCount();
    unsigned nUsed = 0;
    for (int n = 1; n <= nCount; ++n)
    {
        if (!m_pReader->ReadBlock(n, pBuffer + nUsed, nSize - nUsed))
            return false;
        nUsed += m_pReader->GetBlockSize(n);
    }
    return nCount > 0;
}

bool CRNFWFileManagerBase::UsesZCLStatus()
{
    return isKind(2) || isKind(10);
}

bool CRNFWFileManagerBase::IsKind2()
{
    return isKind(2);
}

bool CRNFWFileManagerBase::UsesRawPortCheck()
{
    return isKind(10);
}

bool CRNFWFileManagerBase::UsesUpperCaseVersions()
{
    return isKind(5) || isKind(8) || isKind(11);
}

bool CRNFWFileManagerBase::IsIPLPackage()
{
    return isKind(9);
}

bool CRNFWFileManagerBase::UsesNICVersion()
{
    return isKind(1);
}

int CRNFWFileManagerBase::CheckInterface(int nMask, int* pnOut)
{
    int nOut = 0;
    int nResult = 20002;
    int nAllowed = m_pReader->GetInt("A", "13");
    if (nAllowed != -1)
        nMask &= nAllowed & 3;
    if (nAllowed != -1 && nMask == 0)
        nResult = 20013;
    else
    {
        int nKind = GetPackageKind();
        if (nKind == 1 || nKind == 4)
            nMask &= 2;
        bool bUsable = nKind == 1 || nKind == 4 || nKind == 5 || nKind == 8 || nKind == 9 || nKind == 11;
        if (bUsable && nMask != 0)
        {
            nOut = nMask;
            nResult = 0;
        }
    }
    if (pnOut != nullptr)
        *pnOut = nOut;
    return nResult;
}

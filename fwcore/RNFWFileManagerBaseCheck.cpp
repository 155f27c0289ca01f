// CRNFWFileManagerBase: the package check that validates a loaded header and fills in its defaults.
#include "RNFWFileManagerBase.h"

#include <initializer_list>
#include <string>

namespace
{

// Codes: 10000 missing, 20000 invalid, plus 100 x section (0 [A], 1 [B], 3 [D], 5 + n part n)
// plus the key number.
const int RN_CHECK_MISSING = 10000;
const int RN_CHECK_INVALID = 20000;

void removeKeys(IRNNewRcxIF* pReader, const char* szSection, std::initializer_list<const char*> keys)
{
    for (const char* szKey : keys)
        pReader->Remove(szSection, szKey);
}

} // namespace

void CRNFWFileManagerBase::CheckKey(const char* szSection, const char* szKey, bool* pbPresent, bool* pbNumeric)
{
    if (szSection == nullptr || szKey == nullptr || (pbPresent == nullptr && pbNumeric == nullptr))
        return;
    bool bPresent = m_pReader->HasKey(szSection, szKey);
    if (pbPresent != nullptr)
        *pbPresent = bPresent;
    if (pbNumeric != nullptr)
        *pbNumeric = bPresent && m_pReader->GetInt(szSection, szKey) != -1;
}

void CRNFWFileManagerBase::normaliseFlag(const char* szSection, const char* szKey, bool bDefault)
{
    const char* szOther = bDefault ? "FALSE" : "TRUE";
    if (!isFlag(szSection, szKey, szOther))
        m_pReader->SetString(szSection, szKey, bDefault ? "TRUE" : "FALSE", true);
}

bool CRNFWFileManagerBase::strictTemplates()
{
    return m_pReader->GetInt("A", "1") >= 2;
}

int CRNFWFileManagerBase::CheckPackage(int nKind)
{
    int nFormat = m_pReader->GetInt("A", "1");
    if (nFormat != 1 && nFormat != 2)
        return 1;
    if (!m_pReader->HasKey("A", "2"))
        return RN_CHECK_MISSING + 2;
    int nCode = checkKindKeys(nKind);
    if (nCode == 0)
        nCode = checkNumbers();
    if (nCode == 0)
        nCode = checkWaits(nKind);
    if (nCode != 0)
        return nCode;
    for (const char* szKey : {"1", "2"})
    {
        if (m_pReader->HasKey("C", szKey) && m_pReader->GetInt("C", szKey) != 1)
            m_pReader->SetString("C", szKey, "0", true);
    }
    nCode = checkPackageSection(nKind);
    return nCode != 0 ? nCode : checkParts(nKind);
}

int CRNFWFileManagerBase::checkKindKeys(int nKind)
{
    switch (nKind)
    {
    case 1:
        if (m_pReader->HasKey("A", "has_rnsp"))
            return 4;
        removeKeys(m_pReader, "A", {"3", "4", "5", "9", "10", "11", "12", "13", "14", "15", "16"});
        if (!m_pReader->HasKey("A", "6"))
            return RN_CHECK_MISSING + 6;
        if (!m_pReader->HasKey("A", "7"))
            return RN_CHECK_MISSING + 7;
        if (m_pReader->HasWebBlock() && !m_pReader->HasKey("A", "8"))
            return RN_CHECK_MISSING + 8;
        return 0;
    case 6:
        return 0;
    case 8:
    case 9:
    case 11:
        removeKeys(m_pReader, "A", {"5", "8", "9", "10", "11"});
        return 0;
    case 10:
        removeKeys(m_pReader, "A", {"5", "8", "9", "10", "11", "12", "14", "15", "16"});
        return 0;
    default:
        return 4;
    }
}

int CRNFWFileManagerBase::checkNumbers()
{
    const char* const aszKeys[] = {"6", "7", "8"};
    for (const char* szKey : aszKeys)
    {
        bool bPresent = false, bNumeric = false;
        CheckKey("A", szKey, &bPresent, &bNumeric);
        if (bPresent && !bNumeric)
            return RN_CHECK_INVALID + std::stoi(szKey);
    }
    bool bPresent = false, bNumeric = false;
    CheckKey("A", "13", &bPresent, &bNumeric);
    if (!bPresent)
        m_pReader->SetString("A", "13", "3", true);
    else if (!bNumeric)
        return RN_CHECK_INVALID + 13;
    if (m_pReader->HasKey("A", "14") && m_pReader->HasKey("A", "15"))
        m_pReader->Remove("A", "15");
    return 0;
}

int CRNFWFileManagerBase::checkWaits(int nKind)
{
    normaliseFlag("B", "1", nKind == 1);
    normaliseFlag("B", "2", false);
    const struct
    {
        const char* szKey;
        const char* szDefault;
        int nCode;
    } waits[] = {{"3", "1", RN_CHECK_INVALID + 103}, {"4", "150", RN_CHECK_INVALID + 104}};
    for (const auto& wait : waits)
    {
        bool bPresent = false, bNumeric = false;
        CheckKey("B", wait.szKey, &bPresent, &bNumeric);
        if (!bPresent)
            m_pReader->SetString("B", wait.szKey, wait.szDefault, true);
        else if (!bNumeric)
            return wait.nCode;
    }
    normaliseFlag("B", "5", false);
    normaliseFlag("B", "6", true);
    if (nKind == 9)
    {
        bool bPresent = false, bNumeric = false;
        CheckKey("B", "7", &bPresent, &bNumeric);
        if (!bPresent)
            return RN_CHECK_MISSING + 107;
        if (!bNumeric)
            return RN_CHECK_INVALID + 107;
    }
    return 0;
}

int CRNFWFileManagerBase::checkPackageSection(int nKind)
{
    bool bNeedsPackage = m_pReader->HasKey("A", "has_package") || nKind == 6 || nKind == 11;
    if (bNeedsPackage && !m_pReader->HasKey("D", "1"))
        return RN_CHECK_MISSING + 301;
    if (!m_pReader->HasKey("D", nullptr))
        return 0;
    if (!m_pReader->HasKey("D", "1"))
        return RN_CHECK_MISSING + 301;
    if (!m_pReader->HasKey("D", "2"))
        m_pReader->SetString("D", "2", m_pReader->GetString("D", "1").GetBuffer(), true);
    if (!m_pReader->HasKey("D", "3"))
        return RN_CHECK_MISSING + 303;
    if (m_pReader->HasKey("D", "4") && !ValidateTemplate(m_pReader->GetString("D", "4"), true))
        return RN_CHECK_INVALID + 304;
    normaliseFlag("D", "5", true);
    if (m_pReader->HasKey("D", "7"))
    {
        if (!ValidateVersionRule(m_pReader->GetString("D", "7")))
            return RN_CHECK_INVALID + 307;
    }
    else if (nKind == 11)
        return RN_CHECK_MISSING + 307;
    return 0;
}

int CRNFWFileManagerBase::checkParts(int nKind)
{
    bool bStrict = strictTemplates();
    for (int nPart = 1; nPart <= m_pReader->GetBlockCount(); ++nPart)
    {
        std::string strSection = "Z_" + std::to_string(nPart);
        const char* szSection = strSection.c_str();
        if (nKind == 11)
        {
            removeKeys(m_pReader, szSection, {"1", "2", "3", "4", "6", "7", "8", "9", "10"});
            continue;
        }
        int nBase = nPart * 100 + 500;
        if (!m_pReader->HasKey(szSection, "1"))
            return RN_CHECK_MISSING + nBase + 1;
        if (!m_pReader->HasKey(szSection, "2"))
            m_pReader->SetString(szSection, "2", m_pReader->GetString(szSection, "1").GetBuffer(), true);
        if (!m_pReader->HasKey(szSection, "3"))
            return RN_CHECK_MISSING + nBase + 3;
        if (m_pReader->HasKey(szSection, "4") && !ValidateTemplate(m_pReader->GetString(szSection, "4"), bStrict))
            return RN_CHECK_INVALID + nBase + 4;
        normaliseFlag(szSection, "6", true);
        normaliseFlag(szSection, "8", true);
        if (m_pReader->HasKey(szSection, "10") && !ValidateVersionRule(m_pReader->GetString(szSection, "10")))
            return RN_CHECK_INVALID + nBase + 10;
    }
    return 0;
}

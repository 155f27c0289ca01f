// CRNFWFileManagerBase: version templates and rules, version comparison and the device checks.
#include "RNFWFileManagerBase.h"

#include "RNBoostWrapper.h"

#include <string>
#include <vector>

namespace
{

const char s_builtinTwo[] = "$(0,2).00";
const char s_builtinThree[] = "$(0,2).$(2)0";
const char s_builtinFour[] = "$(0,2).$(2,2)";
const char s_builtinEight[] = "$(2,2).$(4,2)";

// The known version formats, tried on the package version in this order.
const char s_format1[] = "[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]"
                         "\\.FY[0-9][0-9]";
const char s_format2[] = "[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-9]";
const char s_format3[] = "[0-9a-zA-Z]{1,}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal number of a digit run, saturated far above any text length.
long readNumber(const std::string& strText, size_t nFrom, size_t nTo)
{
    long nValue = 0;
    for (size_t i = nFrom; i < nTo; ++i)
    {
        if (nValue < 100000000)
            nValue = nValue * 10 + (strText[i] - '0');
    }
    return nValue;
}

// A group "$(" digits ("," digits)* ")" as a whole; the numbers are handed out.
bool parseGroup(const std::string& strGroup, std::vector<long>& numbers)
{
    numbers.clear();
    if (strGroup.size() < 4 || strGroup.compare(0, 2, "$(") != 0 || strGroup.back() != ')')
        return false;
    size_t i = 2;
    size_t nEnd = strGroup.size() - 1;
    while (true)
    {
        size_t nStart = i;
        while (i < nEnd && isDigit(strGroup[i]))
            ++i;
        if (i == nStart)
            return false;
        numbers.push_back(readNumber(strGroup, nStart, i));
        if (i == nEnd)
            return true;
        if (strGroup[i] != ',')
            return false;
        ++i;
    }
}

// Characters counted as the string counts them (UTF-16 units).
CRNString chars(const CRNString& strText, long nStart, long nCount)
{
    return strText.MidChars(static_cast<RN_LONG>(nStart), static_cast<RN_LONG>(nCount));
}

int sign(int nValue)
{
    return nValue > 0 ? 1 : (nValue < 0 ? -1 : 0);
}

std::vector<std::string> splitList(const CRNString& strList)
{
    std::vector<std::string> items;
    std::string strText(strList.GetBuffer(), static_cast<size_t>(strList.GetLength()));
    size_t nStart = 0;
    while (true)
    {
        size_t nComma = strText.find(',', nStart);
        items.push_back(strText.substr(nStart, nComma == std::string::npos ? std::string::npos : nComma - nStart));
        if (nComma == std::string::npos)
            return items;
        nStart = nComma + 1;
    }
}

// Compares two date keys; a package key of "0000" stands for any device date.
int compareDateKeys(const CRNString& strPackageKey, const CRNString& strDeviceKey)
{
    if (strPackageKey == "0000")
        return sign(strPackageKey.Compare(CRNString("0000")));
    return sign(strPackageKey.Compare(strDeviceKey));
}

CRNString dateKey(const CRNString& strVersion, long nFirst, long nSecond)
{
    CRNString strKey = chars(strVersion, nFirst, 2);
    strKey.Append(chars(strVersion, nSecond, 2));
    return strKey;
}

// 1 when either comparison is positive, else -1 when either is not 0, else 0.
int combine(int nFirst, int nSecond)
{
    if (nFirst > 0 || nSecond > 0)
        return 1;
    return (nFirst != 0 || nSecond != 0) ? -1 : 0;
}

// Format 3: the text before the last "." and the date key relative to that ".".
void splitFormat3(const CRNString& strVersion, CRNString& strHead, CRNString& strKey)
{
    RN_LONG nDot = strVersion.ReverseFindChar('.');
    if (nDot < 0)
    {
        strHead = strVersion;
        strKey.Clear();
        return;
    }
    strHead = strVersion.Mid(0, nDot);
    CRNString strBefore = strVersion.Mid(0, nDot);
    long nDotChar = strBefore.GetCharCount();
    strKey = dateKey(strVersion, nDotChar + 5, nDotChar + 3);
}

} // namespace

bool CRNFWFileManagerBase::ValidateTemplate(const CRNString& strTemplate, bool bStrict)
{
    std::string strText(strTemplate.GetBuffer(), static_cast<size_t>(strTemplate.GetLength()));
    for (char c : strText)
    {
        if (c < ' ' || c > '~')
            return false;
    }
    if (!bStrict)
        return true;
    std::vector<long> numbers;
    for (size_t i = 0; i < strText.size(); ++i)
    {
        if (strText[i] != '$')
            continue;
        if (i + 1 < strText.size() && strText[i + 1] == '$')
        {
            ++i;
            continue;
        }
        size_t nClose = strText.find(')', i);
        if (nClose == std::string::npos || !parseGroup(strText.substr(i, nClose - i + 1), numbers))
            return false;
        i = nClose;
    }
    return true;
}

bool CRNFWFileManagerBase::ValidateVersionRule(const CRNString& strRule)
{
    std::string strText;
    for (RN_LONG i = 0; i < strRule.GetLength(); ++i)
    {
        if (strRule.GetAt(i) != ' ')
            strText += strRule.GetAt(i);
    }
    size_t i = 0;
    while (true)
    {
        if (strText.compare(i, 2, "$(") != 0)
            return false;
        i += 2;
        size_t nStart = i;
        while (i < strText.size() && isDigit(strText[i]))
            ++i;
        if (i == nStart || i >= strText.size())
            return false;
        if (strText[i] == ',')
        {
            size_t nCount = ++i;
            while (i < strText.size() && isDigit(strText[i]))
                ++i;
            if (i == nCount || readNumber(strText, nCount, i) == 0)
                return false;
        }
        if (i >= strText.size() || strText[i] != ')')
            return false;
        ++i;
        if (i == strText.size())
            return true;
        if (strText[i] != ',' && strText[i] != '+')
            return false;
        ++i;
    }
}

void CRNFWFileManagerBase::ApplyTemplate(CRNString* pOut, const CRNString& strValue, const CRNString& strTemplate,
                                         bool bStrict)
{
    if (pOut == nullptr)
        return;
    std::string strText(strTemplate.GetBuffer(), static_cast<size_t>(strTemplate.GetLength()));
    long nLength = strValue.GetCharCount();
    CRNString strResult(RN_ENCODING_UTF8);
    std::vector<long> numbers;
    const char cMark = bStrict ? '$' : '%';
    size_t i = 0;
    while (i < strText.size())
    {
        if (strText[i] != cMark)
        {
            size_t nNext = strText.find(cMark, i);
            if (nNext == std::string::npos)
                nNext = strText.size();
            strResult.AppendText(strText.substr(i, nNext - i).c_str());
            i = nNext;
            continue;
        }
        if (!bStrict)
        {
            if (i + 1 < strText.size() && isDigit(strText[i + 1]))
            {
                long nIndex = strText[i + 1] - '0';
                if (nIndex < nLength)
                    strResult.Append(chars(strValue, nIndex, 1));
                i += 2;
            }
            else
            {
                strResult.AppendChar('%');
                ++i;
            }
            continue;
        }
        if (i + 1 < strText.size() && strText[i + 1] == '$')
        {
            strResult.AppendChar('$');
            i += 2;
            continue;
        }
        if (i + 1 < strText.size() && strText[i + 1] == '(')
        {
            size_t nClose = strText.find(')', i);
            if (nClose == std::string::npos)
                break; // an unclosed group ends the output
            if (parseGroup(strText.substr(i, nClose - i + 1), numbers))
            {
                long nStart = numbers[0];
                if (numbers.size() == 1)
                {
                    if (nStart < nLength)
                        strResult.Append(chars(strValue, nStart, 1));
                }
                else if (nStart < nLength && numbers[1] <= nLength - nStart)
                    strResult.Append(chars(strValue, nStart, numbers[1]));
            }
            i = nClose + 1;
            continue;
        }
        ++i; // a "$" before anything else is dropped
    }
    *pOut = strResult;
}

void CRNFWFileManagerBase::formatRow(CRNFWVersionRow* pRow, const CRNString& strTemplate, bool bStrict)
{
    ApplyTemplate(&pRow->packageVersionText, pRow->packageVersion, strTemplate, bStrict);
    ApplyTemplate(&pRow->deviceVersionText, pRow->deviceVersion, strTemplate, bStrict);
}

void CRNFWFileManagerBase::FormatVersion(CRNFWVersionRow* pFirstRow)
{
    int nKind = GetPackageKind();
    for (CRNFWVersionRow* pRow = pFirstRow; pRow != nullptr; pRow = pRow->next)
    {
        if (pRow->versionTemplate.GetLength() != 0)
        {
            formatRow(pRow, pRow->versionTemplate, strictTemplates());
            continue;
        }
        bool bCopy = pRow->isRnsp;
        const char* szBuiltin = nullptr;
        if (!bCopy)
        {
            switch (nKind)
            {
            case 1:
                szBuiltin = s_builtinFour;
                break;
            case 2:
            case 10:
                if (pRow->type.CompareNoCaseText("Firmware") != 0)
                {
                    switch (pRow->packageVersion.GetCharCount())
                    {
                    case 2:
                        szBuiltin = s_builtinTwo;
                        break;
                    case 3:
                        szBuiltin = s_builtinThree;
                        break;
                    case 4:
                        szBuiltin = s_builtinFour;
                        break;
                    case 8:
                        szBuiltin = s_builtinEight;
                        break;
                    }
                }
                bCopy = szBuiltin == nullptr;
                break;
            case 4:
            case 5:
            case 6:
            case 8:
            case 9:
                bCopy = true;
                break;
            default:
                break;
            }
        }
        if (szBuiltin != nullptr)
            formatRow(pRow, CRNString(szBuiltin), true);
        else if (bCopy)
        {
            pRow->packageVersionText = pRow->packageVersion;
            pRow->deviceVersionText = pRow->deviceVersion;
        }
        else
        {
            pRow->packageVersionText.Clear();
            pRow->deviceVersionText.Clear();
        }
    }
}

int CRNFWFileManagerBase::CompareVersion(const CRNString& strPackage, const CRNString& strDevice, int nPart)
{
    CRNString strRule =
        nPart != 0 ? m_pReader->GetString(("Z_" + std::to_string(nPart)).c_str(), "10") : m_pReader->GetString("D", "7");
    if (strPackage.GetLength() != 0 && strDevice.GetLength() != 0 && strRule.GetLength() != 0)
        return CompareByRule(strPackage, strDevice, strRule);
    return CompareByFormat(strPackage, strDevice);
}

int CRNFWFileManagerBase::CompareByRule(const CRNString& strPackage, const CRNString& strDevice,
                                        const CRNString& strRule)
{
    std::string strText;
    for (RN_LONG i = 0; i < strRule.GetLength(); ++i)
    {
        if (strRule.GetAt(i) != ' ')
            strText += strRule.GetAt(i);
    }
    CRNString strP(RN_ENCODING_UTF8), strD(RN_ENCODING_UTF8);
    bool bHigher = false, bLower = false;
    auto closeGroup = [&]() {
        int nResult = strP.Compare(strD);
        bHigher = bHigher || nResult > 0;
        bLower = bLower || nResult < 0;
        strP.Clear();
        strD.Clear();
    };
    for (size_t i = 0; i < strText.size(); ++i)
    {
        if (strText[i] == '(')
        {
            size_t j = i + 1;
            size_t nStart = j;
            while (j < strText.size() && isDigit(strText[j]))
                ++j;
            long nFrom = readNumber(strText, nStart, j);
            long nCount = 0;
            bool bCount = false;
            if (j < strText.size() && strText[j] == ',')
            {
                size_t nCountStart = ++j;
                while (j < strText.size() && isDigit(strText[j]))
                    ++j;
                nCount = readNumber(strText, nCountStart, j);
                bCount = true;
            }
            if (j < strText.size() && strText[j] == ')')
            {
                bool bTake = bCount && nCount > 0;
                strP.Append(bTake ? chars(strPackage, nFrom, nCount) : strPackage.MidCharsFrom(nFrom));
                strD.Append(bTake ? chars(strDevice, nFrom, nCount) : strDevice.MidCharsFrom(nFrom));
            }
            i = j;
        }
        else if (strText[i] == ',')
            closeGroup();
    }
    closeGroup();
    return bHigher ? 1 : (bLower ? -1 : 0);
}

int CRNFWFileManagerBase::CompareByFormat(const CRNString& strPackage, const CRNString& strDevice)
{
    if (strPackage.GetLength() == 0)
        return 0;
    const char* szPackage = strPackage.GetBuffer();
    if (RNRegexMatch(s_format1, szPackage))
    {
        int nFirst = sign(chars(strPackage, 0, 5).Compare(chars(strDevice, 0, 5)));
        return combine(nFirst, compareDateKeys(dateKey(strPackage, 10, 8), dateKey(strDevice, 10, 8)));
    }
    if (RNRegexMatch(s_format2, szPackage))
        return compareDateKeys(dateKey(strPackage, 4, 2), dateKey(strDevice, 4, 2));
    if (RNRegexMatch(s_format3, szPackage))
    {
        CRNString strPackageHead, strPackageKey, strDeviceHead, strDeviceKey;
        splitFormat3(strPackage, strPackageHead, strPackageKey);
        splitFormat3(strDevice, strDeviceHead, strDeviceKey);
        return combine(sign(strPackageHead.Compare(strDeviceHead)), compareDateKeys(strPackageKey, strDeviceKey));
    }
    switch (GetPackageKind())
    {
    case 9:
        if (strPackage.GetLength() == strDevice.GetLength())
            return compareDateKeys(dateKey(strPackage, 4, 2), dateKey(strDevice, 4, 2));
        return sign(strPackage.Compare(strDevice));
    case 2:
    {
        long nPackageChars = strPackage.GetCharCount();
        long nDeviceChars = strDevice.GetCharCount();
        if (nDeviceChars > nPackageChars)
            return sign(strPackage.Compare(strDevice.MidCharsFrom(nDeviceChars - nPackageChars)));
        return sign(strPackage.Compare(strDevice));
    }
    default:
        break;
    }
    std::string strText(szPackage, static_cast<size_t>(strPackage.GetLength()));
    size_t nDots = 0;
    for (char c : strText)
        nDots += c == '.' ? 1 : 0;
    if (nDots == 0)
        return sign(strPackage.Compare(strDevice));
    if (nDots > 1)
        return 0;
    CRNString strWithoutDot(strText.substr(0, strText.find('.')).append(strText.substr(strText.find('.') + 1)).c_str());
    if (!strWithoutDot.IsNumeric())
        return sign(strPackage.Compare(strDevice));
    RN_LONG nPackageDot = strPackage.FindChar('.');
    RN_LONG nDeviceDot = strDevice.FindChar('.');
    if (nDeviceDot < 0)
        return 0;
    RN_ULONG anParts[4] = {0, 0, 0, 0};
    if (!strPackage.Mid(0, nPackageDot).HexToUInt32(&anParts[0]) ||
        !strPackage.MidFrom(nPackageDot + 1).HexToUInt32(&anParts[1]) ||
        !strDevice.Mid(0, nDeviceDot).HexToUInt32(&anParts[2]) || !strDevice.MidFrom(nDeviceDot + 1).HexToUInt32(&anParts[3]))
        return 0;
    if (anParts[0] != anParts[2])
        return anParts[0] > anParts[2] ? 1 : -1;
    if (anParts[1] != anParts[3])
        return anParts[1] > anParts[3] ? 1 : -1;
    return 0;
}

CRNString CRNFWFileManagerBase::WildcardToRegex(const CRNString& strList)
{
    CRNString strOut(strList);
    strOut.Replace(".", "\\.");
    strOut.Replace("+", "\\+");
    strOut.Replace("*", ".*");
    strOut.Replace("?", ".");
    strOut.Replace("\"", "");
    return strOut;
}

bool CRNFWFileManagerBase::matchPatternList(const CRNString& strList, const CRNString& strText)
{
    for (const std::string& strPattern : splitList(WildcardToRegex(strList)))
    {
        if (RNRegexMatch(strPattern.c_str(), strText.GetBuffer()))
            return true;
    }
    return false;
}

bool CRNFWFileManagerBase::MatchModel(const CRNString& strModel)
{
    CRNString strModels = m_pReader->GetString("A", "3");
    if (strModels.GetLength() == 0)
        return true;
    std::string strName(strModel.GetBuffer(), static_cast<size_t>(strModel.GetLength()));
    for (const std::string& strItem : splitList(strModels))
    {
        if (strItem == strName)
            return true;
    }
    return false;
}

bool CRNFWFileManagerBase::CheckDeviceVersion(const CRNString& strVersion, bool bAttributeFound)
{
    int nKind = GetPackageKind();
    CRNString strLead = m_pReader->GetString("A", "4");
    if ((nKind == 2 || nKind == 10) && !bAttributeFound && strLead.GetLength() != 0 &&
        strVersion.Mid(0, strLead.GetLength()) != strLead)
        return false;
    CRNString strTail = m_pReader->GetString("A", "12");
    if (strTail.GetLength() != 0)
    {
        long nChars = strVersion.GetCharCount();
        CRNString strEnd = nChars < 12 ? strVersion : strVersion.MidCharsFrom(nChars - 11);
        if (!matchPatternList(strTail, strEnd))
            return false;
    }
    CRNString strWhole = m_pReader->GetString("A", "16");
    return strWhole.GetLength() == 0 || matchPatternList(strWhole, strVersion);
}

bool CRNFWFileManagerBase::CheckCustomVersion(const CRNString& strVersion)
{
    CRNString strAllowed = m_pReader->GetString("A", "14");
    if (strAllowed.GetLength() != 0)
        return matchPatternList(strAllowed, strVersion);
    CRNString strRefused = m_pReader->GetString("A", "15");
    if (strRefused.GetLength() != 0)
        return !matchPatternList(strRefused, strVersion);
    return true;
}

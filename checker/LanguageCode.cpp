// The two-letter language codes of the update server's queries: the code of a Windows
// language id, the check of a code given on the command line, and its encoding in a query.
#include "LanguageCode.h"

#include <string>

namespace
{
// Turns Windows language ids into the codes used in server queries, checks whether a text has the
// form of such a code, and encodes text for use in a URL. The lookup is a linear scan of a
// constant table that ends at the row with id 0, so new rows must go before that one. The
// functions keep no state and do not call one another; a caller that finds no row for a full id
// can ask again with the primary id.
struct LanguageCodeRow
{
    unsigned short nId;
    const wchar_t* pszCode;
};

// Primary-language ids below 1024, full ids of regional variants above; id 26 has two rows.
const LanguageCodeRow kLanguageCodeTable[] = {
    {1, L"AR"}, {2, L"BG"}, {3, L"CA"}, {4, L"ZH"}, {2052, L"C2"}, {5, L"CS"}, {6, L"DA"}, {7, L"DE"},
    {8, L"EL"}, {9, L"EN"}, {1033, L"E2"}, {4105, L"E2"}, {9225, L"E2"}, {10, L"ES"}, {11274, L"S2"},
    {16394, L"S2"}, {13322, L"S2"}, {9226, L"S2"}, {5130, L"S2"}, {7178, L"S2"}, {12298, L"S2"},
    {17418, L"S2"}, {4106, L"S2"}, {18442, L"S2"}, {2058, L"S2"}, {19466, L"S2"}, {6154, L"S2"},
    {15370, L"S2"}, {10250, L"S2"}, {20490, L"S2"}, {21514, L"S2"}, {14346, L"S2"}, {8202, L"S2"},
    {11, L"FI"}, {12, L"FR"}, {3084, L"F2"}, {13, L"HE"}, {14, L"HU"}, {15, L"IS"}, {16, L"IT"}, {17, L"JA"},
    {18, L"KO"}, {19, L"NL"}, {20, L"NO"}, {21, L"PL"}, {22, L"PT"}, {1046, L"P2"}, {23, L"RM"}, {24, L"RO"},
    {25, L"RU"}, {26, L"HR"}, {26, L"SR"}, {27, L"SK"}, {28, L"SQ"}, {29, L"SV"}, {30, L"TH"}, {31, L"TR"},
    {32, L"UR"}, {33, L"ID"}, {34, L"UK"}, {35, L"BY"}, {36, L"SL"}, {37, L"ET"}, {38, L"LV"}, {39, L"LT"},
    {40, L"TG"}, {41, L"FA"}, {42, L"VI"}, {43, L"HY"}, {44, L"AZ"}, {47, L"MK"}, {49, L"TS"}, {52, L"XH"},
    {53, L"ZU"}, {54, L"AF"}, {55, L"KA"}, {56, L"FO"}, {57, L"HI"}, {58, L"MT"}, {60, L"GA"}, {61, L"YI"},
    {62, L"MS"}, {63, L"KK"}, {64, L"KY"}, {65, L"SW"}, {66, L"TK"}, {67, L"UZ"}, {68, L"TT"}, {69, L"BN"},
    {70, L"PA"}, {71, L"GU"}, {72, L"OR"}, {73, L"TA"}, {74, L"TE"}, {75, L"KN"}, {76, L"ML"}, {77, L"AS"},
    {78, L"MR"}, {79, L"SA"}, {80, L"MN"}, {81, L"BO"}, {82, L"CY"}, {83, L"KM"}, {84, L"LO"}, {85, L"MY"},
    {86, L"GL"}, {89, L"SD"}, {91, L"SI"}, {94, L"AM"}, {96, L"KS"}, {97, L"NE"}, {98, L"FY"}, {99, L"PS"},
    {100, L"TL"}, {106, L"YO"}, {114, L"OM"}, {115, L"TI"}, {116, L"GN"}, {118, L"LA"}, {119, L"SO"}, {0, nullptr},
};
} // namespace

CString LangIdToCode(unsigned long nLanguageId)
{
    // The sort bits above the language id are dropped: 0x10407 becomes 0x0407, which is 1031.
    unsigned short nId = static_cast<unsigned short>(nLanguageId & 0xFFFF);
    CString strCode;
    for (const LanguageCodeRow* pRow = kLanguageCodeTable; pRow->nId != 0; pRow++)
    {
        if (pRow->nId == nId)
        {
            // The scan goes on after a match. Id 26 first yields HR and then SR, so stopping here
            // early would change its result.
            strCode = pRow->pszCode;
        }
    }
    return strCode;
}

bool IsLanguageCode(const CString& strCode)
{
    if (strCode.IsEmpty() || strCode.GetLength() > 16)
    {
        return false;
    }
    for (int i = 0; i < strCode.GetLength(); i++)
    {
        wchar_t ch = strCode[i];
        // Explicit ASCII ranges keep the test independent of the locale and shut out accented
        // letters. "pt-BR" passes, "en US" fails on its space.
        bool bLetter = (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
        bool bDigit = ch >= L'0' && ch <= L'9';
        if (!bLetter && !bDigit && ch != L'-' && ch != L'_')
        {
            return false;
        }
    }
    return true;
}

CString PercentEncode(const CString& strText)
{
    std::string strUtf8;
    if (!strText.IsEmpty())
    {
        // Passing the length leaves the terminator out of the count, so strUtf8 holds exactly the
        // encoded bytes. If the conversion fails it stays empty, and so does the result.
        int nBytes = WideCharToMultiByte(CP_UTF8, 0, strText, strText.GetLength(), nullptr, 0, nullptr, nullptr);
        if (nBytes > 0)
        {
            strUtf8.resize(static_cast<size_t>(nBytes));
            WideCharToMultiByte(CP_UTF8, 0, strText, strText.GetLength(), &strUtf8[0], nBytes, nullptr, nullptr);
        }
    }
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    CString strResult;
    // The bytes must be unsigned: a negative char would make ch >> 4 a negative index into kHex.
    for (unsigned char ch : strUtf8)
    {
        bool bUnreserved = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '.' || ch == '_' || ch == '~';
        // The percent sign is itself encoded, so text must pass through only once: "%20" would
        // become "%2520".
        if (bUnreserved)
        {
            strResult += static_cast<wchar_t>(ch);
        }
        else
        {
            strResult += L'%';
            // High half first: é is the bytes C3 A9 in UTF-8, and C3 splits into 12 and 3, giving
            // "%C3" and then "%A9".
            strResult += kHex[ch >> 4];
            strResult += kHex[ch & 15];
        }
    }
    return strResult;
}

// Tests of the POSIX mapping from a locale's charset to the Windows code page of the same characters.
#include "RNIconvWrapper.h"
#include "RNStringTestHelpers.h"

#include <gtest/gtest.h>

class CRNIconvWrapperTestAccess
{
public:
    static CRNString LocaleCodePage(const char* szAfterDot)
    {
        return CRNIconvWrapper::localeCodePage(szAfterDot);
    }
};

TEST(RNIconvWrapperPosixTest, LocaleCharsetToCodePage)
{
    const struct
    {
        const char* szCharset;
        const char* szCodePage;
    } cases[] = {
        {"UTF-8", "65001"},
        {"utf8", "65001"},
        {"ANSI_X3.4-1968", "20127"},
        {"CP1251", "1251"},
        {"cp1252", "1252"},
        {"windows-1250", "1250"},
        {"IBM850", "850"},
        {"eucJP", "20932"},
        {"SJIS", "932"},
        {"ISO-8859-15@euro", "28605"},
        {"iso88591", "28591"},
        {"GB2312", "936"},
        {"BIG5", "950"},
        {"EUC-KR", "949"},
        {"KOI8-R", "20866"},
        {"TIS-620", "874"},
        {"CPX", "CPX"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.szCodePage, bytesOf(CRNIconvWrapperTestAccess::LocaleCodePage(c.szCharset)))
            << c.szCharset;
}

TEST(RNIconvWrapperPosixTest, CodePageServicesFollowTheWindowsContract)
{
    // With no buffer the count with terminator; too small a buffer gives 0.
    EXPECT_EQ(3, CRNIconvWrapper::NarrowToUtf16(65001, "ab", nullptr, 0));
    RN_WCHAR aUnits[3];
    EXPECT_EQ(0, CRNIconvWrapper::NarrowToUtf16(65001, "ab", aUnits, 2));
    EXPECT_EQ(3, CRNIconvWrapper::NarrowToUtf16(65001, "ab", aUnits, 3));
    EXPECT_EQ(0, aUnits[2]);
    const RN_WCHAR szText[] = {0x65E5, 0};
    EXPECT_EQ(3, CRNIconvWrapper::Utf16ToNarrow(932, szText, nullptr, 0));
    // A code page that iconv lacks fails.
    EXPECT_EQ(0, CRNIconvWrapper::NarrowToUtf16(853, "ab", nullptr, 0));
}

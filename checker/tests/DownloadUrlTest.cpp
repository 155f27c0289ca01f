// Checks of the URLs that downloaded databases name: the update server's host only, over
// http or https, and plain file names.
#include "DownloadUrl.h"
#include "ProgramTestFixture.h"

#include <gtest/gtest.h>

TEST(DownloadUrlTest, OnlyTheUpdateServerIsFetchedFrom)
{
    struct Case
    {
        const wchar_t* pszUrl;
        bool bAllowed;
    };
    const Case cases[] = {
        {L"http://update.example/fw/hdr.zip", true},
        {L"https://UPDATE.example/fw/hdr.zip", true},
        {L"http://update.example:8080/fw/hdr.zip?x=1", true},
        {L"http://user@update.example/hdr.zip", true},
        {L"http://other.example/fw/hdr.zip", false},
        {L"http://update.example.other.example/hdr.zip", false},
        {L"http://update.example@other.example/hdr.zip", false},
        {L"ftp://update.example/hdr.zip", false},
        {L"file://update.example/c$/hdr.zip", false},
        {L"\\\\update.example\\share\\hdr.zip", false},
        {L"hdr.zip", false},
        {L"", false},
        {L"http://update.example/fw/hdr.zip\r\nX: y", false},
        {L"http://update.example/a b.zip", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bAllowed, IsUpdateServerUrl(c.pszUrl, {L"update.example"})) << Narrow(c.pszUrl);
    }
    EXPECT_FALSE(IsUpdateServerUrl(L"http://update.example/hdr.zip", {}));
    // Any of the hosts the settings name.
    const std::vector<CString> arrHosts = {L"localhost", L"127.0.0.1"};
    EXPECT_TRUE(IsUpdateServerUrl(L"http://127.0.0.1:8080/zip/hdr.zip", arrHosts));
    EXPECT_TRUE(IsUpdateServerUrl(L"https://LOCALHOST/zip/hdr.zip", arrHosts));
    EXPECT_FALSE(IsUpdateServerUrl(L"http://127.0.0.2/zip/hdr.zip", arrHosts));
    EXPECT_FALSE(IsUpdateServerUrl(L"ftp://127.0.0.1/zip/hdr.zip", arrHosts));
    EXPECT_EQ(L"update.example", UrlHost(L"http://update.example:81/dsc/du").Str());
    EXPECT_EQ(L"", UrlHost(L"not a url").Str());
}

TEST(DownloadUrlTest, ArchiveNameIsAPlainFileName)
{
    struct Case
    {
        const wchar_t* pszUrl;
        const wchar_t* pszName;
    };
    const Case cases[] = {
        {L"http://h/fw/hdr.zip", L"hdr.zip"},
        {L"http://h/fw/hdr.zip?sig=1/2", L"hdr.zip"},
        {L"http://h/fw/hdr.zip#part", L"hdr.zip"},
        {L"http://h/fw/..\\..\\evil.zip", L"evil.zip"},
        {L"http://h/fw/C:evil.zip", L"evil.zip"},
        {L"hdr.zip", L"hdr.zip"},
        {L"http://h/fw/", L""},
        {L"http://h/fw/..", L""},
        {L"http://h/fw/.", L""},
        {L"http://h/fw/a\x0001.zip", L""},
        {L"http://h/fw/a|b.zip", L""},
        {L"http://h/fw/a\"b.zip", L""},
        {L"http://h/fw/a*.zip", L""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::wstring(c.pszName), ArchiveNameFromUrl(c.pszUrl).Str()) << Narrow(c.pszUrl);
    }
}

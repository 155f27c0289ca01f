// Checks of the URLs that downloaded databases name: the update server's host only, over
// http or https, and plain file names.
#include "DownloadUrl.h"
#include "ProgramTestFixture.h"

#include <gtest/gtest.h>

// Tables of literal URLs are put through the functions that decide whether a URL may be fetched,
// what file name it gives and where a redirect leads. Each row is one call, checked with EXPECT
// and labelled with its input, so one wrong row does not hide the rows after it. The functions
// that return text report a refusal as an empty string, which the shared helper compares like any
// other result. The tests share no state and need no order.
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
    // With no host listed nothing is allowed, so an empty list does not mean "any host".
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

namespace
{
// A URL and the text a function makes of it.
struct TextCase
{
    const wchar_t* pszIn;
    // Empty where the input must be refused.
    const wchar_t* pszOut;
};

// Make is a template parameter so that a test can pass a lambda that fixes further arguments, such
// as the page a redirect comes from. Its result must offer Str().
template <typename Make>
void expectTexts(std::initializer_list<TextCase> cases, Make make)
{
    for (const TextCase& c : cases)
    {
        EXPECT_EQ(std::wstring(c.pszOut), make(c.pszIn).Str()) << Narrow(c.pszIn);
    }
}
} // namespace

TEST(DownloadUrlTest, ArchiveNameIsAPlainFileName)
{
    // The query is cut before the last separator is looked for, otherwise "hdr.zip?sig=1/2" would
    // give "2". Backslash and colon separate as well, so "C:evil.zip" gives "evil.zip".
    expectTexts({{L"http://h/fw/hdr.zip", L"hdr.zip"},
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
                 {L"http://h/fw/a*.zip", L""}},
                [](const wchar_t* pszUrl) { return ArchiveNameFromUrl(pszUrl); });
}

TEST(DownloadUrlTest, RedirectTargetIsAnAbsoluteWebUrl)
{
    expectTexts({{L"/zip/hdr.zip?token=a/b", L"http://h:81/zip/hdr.zip?token=a/b"},
                 {L"hdr.zip", L"http://h:81/dsc/hdr.zip"},
                 {L"../up.zip", L"http://h:81/up.zip"},
                 {L"https://other.example/x.zip", L"https://other.example/x.zip"},
                 {L"http://[::1]:82/x.zip", L"http://[::1]:82/x.zip"},
                 {L"ftp://h/x.zip", L""},
                 {L"file:///C:/windows/win.ini", L""},
                 {L"", L""},
                 // What would go into the next request line as it stands.
                 {L"/ok\rX-Injected: 1", L""},
                 {L"ok\nX-Injected: 1", L""},
                 {L"/ok\r", L""},
                 {L"/a\tb.zip", L""},
                 {L"/a\x0001b.zip", L""},
                 {L"/a\x007F" L"b.zip", L""},
                 {L"/a b.zip", L""},
                 {L" /ok", L""},
                 {L"http://h/ok\r\nX: y", L""}},
                [](const wchar_t* pszLocation) { return RedirectTarget(L"http://h:81/dsc/du?q=1", pszLocation); });
    // From https, only to https.
    expectTexts({{L"/zip/hdr.zip", L"https://h/zip/hdr.zip"},
                 {L"https://other.example/x.zip", L"https://other.example/x.zip"},
                 {L"HTTPS://h/x.zip", L"https://h/x.zip"},
                 {L"http://h/x.zip", L""},
                 {L"HTTP://h/x.zip", L""},
                 {L"//h:80/x.zip", L"https://h:80/x.zip"}},
                [](const wchar_t* pszLocation) { return RedirectTarget(L"HTTPS://h/dsc/du", pszLocation); });
}

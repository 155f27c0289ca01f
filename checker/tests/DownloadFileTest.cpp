// Downloads through WinINet from the loopback update server, over http and https: HTTP status
// codes, redirects and where they may lead, empty and cut-off bodies, and the failure mapping
// of a WinINet time-out.
#include "CheckerFixture.h"
#include "DownloadFile.h"

#include <gtest/gtest.h>

#include <wininet.h>

#include <algorithm>

TEST(DownloadFileTest, AnswersOfTheServer)
{
    WriteTextFile(ServerFile("download/db.dat"), "[M1;Winnt61]\r\nDriverVersion=1.00\r\n");
    struct Case
    {
        const char* pszPath;
        int nExpected;
        const char* pszBody;
    };
    const Case cases[] = {
        {"/download/db.dat", DOWNLOAD_OK, "[M1;Winnt61]\r\nDriverVersion=1.00\r\n"},
        {"/download/none.dat", DOWNLOAD_NOT_FOUND, nullptr},
        {"/status/404/db.dat", DOWNLOAD_NOT_FOUND, nullptr},
        {"/status/403/db.dat", DOWNLOAD_REQUEST_FAILED, nullptr},
        {"/status/400/db.dat", DOWNLOAD_REQUEST_FAILED, nullptr},
        {"/status/503/db.dat", DOWNLOAD_SERVER_ERROR, nullptr},
        {"/status/500/db.dat", DOWNLOAD_SERVER_ERROR, nullptr},
        {"/redirect/download/db.dat", DOWNLOAD_OK, "[M1;Winnt61]\r\nDriverVersion=1.00\r\n"},
        {"/empty", DOWNLOAD_OK, ""},
        // A body that ends before its announced length was cut off.
        {"/short/download/db.dat", DOWNLOAD_REQUEST_FAILED, nullptr},
    };
    for (const Case& c : cases)
    {
        TempFolder temp;
        std::wstring strFolder = temp.Path() + L"sub\\dir\\";
        CDownloadFile download(CString(ServerBase() + Widen(c.pszPath)), CString(strFolder), L"file.dat", L"");
        EXPECT_EQ(c.nExpected, download.Download(false)) << c.pszPath;
        std::wstring strFile = strFolder + L"file.dat";
        if (c.pszBody != nullptr)
        {
            EXPECT_EQ(c.pszBody, ReadTextFile(strFile)) << c.pszPath;
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(strFile.c_str())) << c.pszPath;
            EXPECT_EQ(strlen(c.pszBody), download.m_nExpectedSize) << c.pszPath;
        }
        else
        {
            // A failed download leaves no file behind.
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(strFile.c_str())) << c.pszPath;
        }
    }
}

TEST(DownloadFileTest, FailuresBeforeAnyAnswer)
{
    TempFolder temp;
    // Nothing listens there.
    CDownloadFile refused(L"http://127.0.0.1:1/x.dat", CString(temp.Path()), L"x.dat", L"");
    EXPECT_EQ(DOWNLOAD_REQUEST_FAILED, refused.Download(false));
    CDownloadFile unknownScheme(L"nope://x/y", CString(temp.Path()), L"y", L"");
    EXPECT_EQ(DOWNLOAD_REQUEST_FAILED, unknownScheme.Download(false));
    // A target folder that cannot be made: a file stands in the way.
    WriteTextFile(temp.Path() + L"blocker", "x");
    WriteTextFile(ServerFile("download/small.dat"), "small");
    CDownloadFile blocked(CString(ServerBase() + L"/download/small.dat"), CString(temp.Path() + L"blocker\\"),
                          L"small.dat", L"");
    EXPECT_EQ(DOWNLOAD_OTHER_ERROR, blocked.Download(false));
}

TEST(DownloadFileTest, NoHostIsReachedInAnyForm)
{
    // A URL without a host reaches this computer elsewhere than on Windows, and the update
    // server listens there (on 127.0.0.1, and on ::1 with the same port): no such URL is
    // fetched, nor followed as a redirect's target.
    TempFolder temp;
    WriteTextFile(ServerFile("download/small.dat"), "small");
    const std::wstring strRest = L":" + ServerPort() + L"/download/small.dat";
    const std::wstring strFile = temp.Path() + L"small.dat";
    auto fetch = [&](const std::wstring& strUrl)
    {
        CDownloadFile download(CString(strUrl), CString(temp.Path()), L"small.dat", L"");
        return download.Download(false);
    };
    struct Case
    {
        const wchar_t* pszHost;
        bool bReached;
    };
    const Case cases[] = {
        {L"127.0.0.1", true},   {L"localhost", true}, {L"[::1]", ServerHasIpv6()},
        {L"0.0.0.0", false},    {L"0", false},        {L"0x0", false},
        {L"[::]", false},       {L"[0:0:0:0:0:0:0:0]", false},
        {L"[::0.0.0.0]", false}, {L"[::ffff:0.0.0.0]", false}, {L"[::FFFF:0:0]", false},
    };
    for (const Case& c : cases)
    {
        const std::wstring strUrl = L"http://" + std::wstring(c.pszHost) + strRest;
        const std::string strName = Narrow(c.pszHost);
        for (const std::wstring& strAsked : {strUrl, ServerBase() + L"/moved?to=" + strUrl})
        {
            const bool bRedirect = strAsked != strUrl;
            ServerLog log;
            DeleteFileW(strFile.c_str());
            EXPECT_EQ(c.bReached ? DOWNLOAD_OK : DOWNLOAD_REQUEST_FAILED, fetch(strAsked))
                << strName << (bRedirect ? " redirected" : "");
            EXPECT_EQ((bRedirect ? 1u : 0u) + (c.bReached ? 1u : 0u), log.NewRequests().size())
                << strName << (bRedirect ? " redirected" : "");
            EXPECT_EQ(c.bReached, GetFileAttributesW(strFile.c_str()) != INVALID_FILE_ATTRIBUTES) << strName;
        }
    }
}

TEST(DownloadFileTest, RedirectsAreFollowedTenTimes)
{
    TempFolder temp;
    WriteTextFile(ServerFile("download/chain.dat"), "chain");
    struct Case
    {
        int nRedirects;
        int nExpected;
    };
    const Case cases[] = {{10, DOWNLOAD_OK}, {11, DOWNLOAD_REQUEST_FAILED}};
    for (const Case& c : cases)
    {
        std::wstring strPath;
        for (int i = 0; i < c.nRedirects; i++)
        {
            strPath += L"/redirect";
        }
        CDownloadFile download(CString(ServerBase() + strPath + L"/download/chain.dat"), CString(temp.Path()),
                               L"chain.dat", L"");
        ServerLog log;
        EXPECT_EQ(c.nExpected, download.Download(false)) << c.nRedirects;
        // Each redirect followed is one request; one that is not followed is the answer.
        EXPECT_EQ(std::min(c.nRedirects + 1, 11), static_cast<int>(log.NewRequests().size())) << c.nRedirects;
    }
    // Only to http and https.
    CDownloadFile elsewhere(CString(ServerBase() + L"/moved?to=file:///C:/windows/win.ini"), CString(temp.Path()),
                            L"win.ini", L"");
    EXPECT_EQ(DOWNLOAD_REQUEST_FAILED, elsewhere.Download(false));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((temp.Path() + L"win.ini").c_str()));
}

TEST(DownloadFileTest, RedirectsOnlyToUrlsADownloadMayTake)
{
    // A Location that holds a control character or a blank would go into the next request
    // line as it stands: it is not followed, and nothing more is sent.
    TempFolder temp;
    WriteTextFile(ServerFile("download/small.dat"), "small");
    const std::wstring strAbsolute = ServerBase() + L"/download/small.dat";
    struct Case
    {
        std::wstring strLocation;
        int nExpected;
    };
    // Percent-encoded for the query of /moved, which decodes it into the Location.
    const Case cases[] = {
        {L"/download/small.dat", DOWNLOAD_OK},
        {L"/download/small.dat%0DX-Injected:%201", DOWNLOAD_REQUEST_FAILED},
        {L"/download/small.dat%0D", DOWNLOAD_REQUEST_FAILED},
        {L"/download/small%01.dat", DOWNLOAD_REQUEST_FAILED},
        {L"/download/small%7F.dat", DOWNLOAD_REQUEST_FAILED},
        {L"/download/small%09.dat", DOWNLOAD_REQUEST_FAILED},
        {L"/download/small%20.dat", DOWNLOAD_REQUEST_FAILED},
        {L"download/small.dat%0DX-Injected:%201", DOWNLOAD_REQUEST_FAILED},
        {strAbsolute + L"%0DX-Injected:%201", DOWNLOAD_REQUEST_FAILED},
    };
    for (const Case& c : cases)
    {
        const std::string strName = Narrow(c.strLocation);
        const std::wstring strFile = temp.Path() + L"small.dat";
        DeleteFileW(strFile.c_str());
        CDownloadFile download(CString(ServerBase() + L"/moved?to=" + c.strLocation), CString(temp.Path()),
                               L"small.dat", L"");
        ServerLog log;
        EXPECT_EQ(c.nExpected, download.Download(false)) << strName;
        const std::vector<std::string> arrRequests = log.NewRequests();
        EXPECT_EQ(c.nExpected == DOWNLOAD_OK ? 2u : 1u, arrRequests.size())
            << strName << "\n" << testing::PrintToString(arrRequests);
        EXPECT_EQ(c.nExpected == DOWNLOAD_OK, GetFileAttributesW(strFile.c_str()) != INVALID_FILE_ATTRIBUTES)
            << strName;
    }
}

TEST(DownloadFileTest, HttpsIsNotCarriedOnOverHttp)
{
    // As Windows' own redirects do: once a download is on https, no redirect takes it to
    // plain http, where its answer could be changed on the way.
    TrustedServerCertificate trusted;
    TempFolder temp;
    WriteTextFile(ServerFile("download/secure.dat"), "secure");
    const std::wstring strRest = L"/download/secure.dat";
    const std::wstring strHttps = HttpsServerBase();
    struct Case
    {
        std::wstring strUrl;
        int nExpected;
        size_t nRequests;
    };
    const Case cases[] = {
        {strHttps + strRest, DOWNLOAD_OK, 1},
        {strHttps + L"/redirect" + strRest, DOWNLOAD_OK, 2},
        {strHttps + L"/moved?to=" + strHttps + strRest, DOWNLOAD_OK, 2},
        {ServerBase() + L"/moved?to=" + strHttps + strRest, DOWNLOAD_OK, 2},
        {strHttps + L"/moved?to=" + ServerBase() + strRest, DOWNLOAD_REQUEST_FAILED, 1},
        {strHttps + L"/moved?to=HTTP://localhost:" + ServerPort() + strRest, DOWNLOAD_REQUEST_FAILED, 1},
        {strHttps + L"/redirect/moved?to=" + ServerBase() + strRest, DOWNLOAD_REQUEST_FAILED, 2},
    };
    for (const Case& c : cases)
    {
        const std::string strName = Narrow(c.strUrl);
        const std::wstring strFile = temp.Path() + L"secure.dat";
        DeleteFileW(strFile.c_str());
        CDownloadFile download(CString(c.strUrl), CString(temp.Path()), L"secure.dat", L"");
        ServerLog log;
        EXPECT_EQ(c.nExpected, download.Download(false)) << strName;
        EXPECT_EQ(c.nRequests, log.NewRequests().size()) << strName;
        EXPECT_EQ(c.nExpected == DOWNLOAD_OK, GetFileAttributesW(strFile.c_str()) != INVALID_FILE_ATTRIBUTES)
            << strName;
    }
}

TEST(DownloadFileTest, SuccessKeepsTheHandlesForReuse)
{
    TempFolder temp;
    WriteTextFile(ServerFile("download/reuse.dat"), "reused");
    CDownloadFile download(CString(ServerBase() + L"/download/reuse.dat"), CString(temp.Path()), L"r.dat", L"");
    EXPECT_FALSE(download.HoldsHandles());
    ASSERT_EQ(DOWNLOAD_OK, download.Download(false));
    EXPECT_TRUE(download.HoldsHandles());
    // Its request is read to its end: a reuse opens fresh handles and fetches again.
    ServerLog log;
    ASSERT_EQ(DOWNLOAD_OK, download.Download(true));
    EXPECT_EQ(1u, log.NewRequests().size());
    EXPECT_EQ("reused", ReadTextFile(temp.Path() + L"r.dat"));
}

TEST(DownloadFileTest, StatusAndTimeoutMapping)
{
    struct Case
    {
        unsigned long nStatus;
        int nExpected;
    };
    const Case cases[] = {{200, 0}, {299, 0}, {206, 0}, {301, -6}, {404, -3}, {403, -6},
                          {499, -6}, {500, -7}, {503, -7}, {199, -6}, {100, -6}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.nExpected, CDownloadFile::MapHttpStatus(c.nStatus)) << c.nStatus;
    }
    EXPECT_EQ(DOWNLOAD_SERVER_ERROR, CDownloadFile::MapFailure(DOWNLOAD_REQUEST_FAILED, ERROR_INTERNET_TIMEOUT));
    EXPECT_EQ(DOWNLOAD_SERVER_ERROR, CDownloadFile::MapFailure(DOWNLOAD_OTHER_ERROR, ERROR_INTERNET_TIMEOUT));
    EXPECT_EQ(DOWNLOAD_REQUEST_FAILED,
              CDownloadFile::MapFailure(DOWNLOAD_REQUEST_FAILED, ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_EQ(DOWNLOAD_NOT_FOUND, CDownloadFile::MapFailure(DOWNLOAD_NOT_FOUND, 0));
}

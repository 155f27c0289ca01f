// Downloads through WinINet from the loopback update server: HTTP status codes, redirects,
// empty and cut-off bodies, and the failure mapping of a WinINet time-out.
#include "CheckerFixture.h"
#include "DownloadFile.h"

#include <gtest/gtest.h>

#include <wininet.h>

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
    // No host: elsewhere than on Windows this computer, where the update server listens.
    WriteTextFile(ServerFile("download/small.dat"), "small");
    ServerLog log;
    const std::wstring strPort = ServerBase().substr(ServerBase().rfind(L':'));
    for (const wchar_t* pszHost : {L"0.0.0.0", L"0"})
    {
        CDownloadFile noHost(CString(L"http://" + std::wstring(pszHost) + strPort + L"/download/small.dat"),
                             CString(temp.Path()), L"small.dat", L"");
        EXPECT_EQ(DOWNLOAD_REQUEST_FAILED, noHost.Download(false));
    }
    EXPECT_TRUE(log.NewRequests().empty());
    // A target folder that cannot be made: a file stands in the way.
    WriteTextFile(temp.Path() + L"blocker", "x");
    CDownloadFile blocked(CString(ServerBase() + L"/download/small.dat"), CString(temp.Path() + L"blocker\\"),
                          L"small.dat", L"");
    EXPECT_EQ(DOWNLOAD_OTHER_ERROR, blocked.Download(false));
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

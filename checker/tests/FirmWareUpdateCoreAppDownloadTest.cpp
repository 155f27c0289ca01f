// The database downloads: URLs from the registry settings and the language code, the run's
// database path and ErrorLog, and the main thread's message pumping while it waits.
#include "CheckerFixture.h"
#include "DownloadFile.h"
#include "DownloadUrl.h"
#include "FirmWareUpdateCoreApp.h"

#include <gtest/gtest.h>

TEST(FirmWareUpdateCoreAppDownloadTest, DatabaseUrls)
{
    CheckerSettings settings;
    CFirmWareUpdateCoreApp app;
    app.m_strLanguageCode = L"EN";
    // The built-in base of the build.
    std::wstring strBuiltIn = app.DatabaseUrl(kRcxDatabaseQuery).Str();
    EXPECT_EQ(0u, strBuiltIn.find(L"http://"));
    EXPECT_NE(std::wstring::npos, strBuiltIn.find(L"/dsc/du/01/DriverUpdateInfo?PR=AIO&PR=INK&PR=LFP&CTI=64&LG2=EN"));

    // A URL of 259 characters fills the registry buffer and is taken; one more is not read.
    for (size_t nLength : {258u, 259u, 260u})
    {
        std::wstring strBase = L"http://base/" + std::wstring(nLength - 12, L'p');
        settings.SetString(L"URL", strBase);
        std::wstring strUrl = app.DatabaseUrl(kRcxDatabaseQuery).Str();
        EXPECT_EQ(nLength < 260 ? strBase : strBuiltIn.substr(0, strBuiltIn.find(L"/01/")),
                  strUrl.substr(0, strUrl.find(L"/01/")))
            << nLength;
    }
    settings.SetString(L"URL", L"");

    settings.SetString(L"LocalP", L"http://local/p.dat");
    settings.SetString(L"LocalS", L"http://local/s.dat");
    EXPECT_EQ(L"http://local/p.dat", app.DatabaseUrl(kRcxDatabaseQuery).Str());
    EXPECT_EQ(L"http://local/s.dat", app.DatabaseUrl(kSizeDatabaseQuery).Str());
    // URL wins over both.
    settings.SetString(L"URL", L"http://base/dsc/du");
    EXPECT_EQ(L"http://base/dsc/du/01/DriverUpdateInfo?PR=AIO&PR=INK&PR=LFP&CTI=64&LG2=EN",
              app.DatabaseUrl(kRcxDatabaseQuery).Str());
    EXPECT_EQ(L"http://base/dsc/du/01/DriverUpdateInfo?PR=AIO&PR=INK&PR=LFP&CTI=63&LG2=EN",
              app.DatabaseUrl(kSizeDatabaseQuery).Str());
}

TEST(FirmWareUpdateCoreAppDownloadTest, UpdateHostsOfTheSettings)
{
    CheckerSettings settings;
    CFirmWareUpdateCoreApp app;
    auto hosts = [&app] {
        std::vector<std::wstring> arrHosts;
        for (const CString& strHost : app.UpdateHosts())
        {
            arrHosts.push_back(strHost.Str());
        }
        return arrHosts;
    };
    std::wstring strBuiltIn = UrlHost(app.DatabaseUrl(kRcxDatabaseQuery)).Str();
    ASSERT_FALSE(strBuiltIn.empty());
    EXPECT_EQ(std::vector<std::wstring>{strBuiltIn}, hosts());
    settings.SetString(L"LocalP", L"http://local-p:8080/p.dat");
    settings.SetString(L"LocalS", L"https://local-s/s.dat");
    EXPECT_EQ((std::vector<std::wstring>{strBuiltIn, L"local-p", L"local-s"}), hosts());
    settings.SetString(L"URL", L"http://base/dsc/du");
    EXPECT_EQ((std::vector<std::wstring>{L"base", L"local-p", L"local-s"}), hosts());
    // A setting that names no host adds none.
    settings.SetString(L"LocalS", L"s.dat");
    EXPECT_EQ((std::vector<std::wstring>{L"base", L"local-p"}), hosts());
}

TEST(FirmWareUpdateCoreAppDownloadTest, LanguageQuery)
{
    CFirmWareUpdateCoreApp app;
    // The command line's code goes in as it is, not looked up.
    app.m_strLanguageCode = L"zz";
    EXPECT_EQ(L"/q?LG2=zz&x=1", app.FormatLanguageQuery(L"/q?LG2=%s&x=1").Str());
    // Without one, the user's locale decides (the tests run in an English locale).
    app.m_strLanguageCode = L"";
    CString strQuery = app.FormatLanguageQuery(L"LG2=%s");
    LCID nLocale = GetUserDefaultLCID();
    EXPECT_EQ(nLocale == 1033 ? L"LG2=E2" : strQuery.Str(), strQuery.Str());
    EXPECT_EQ(L"no code", app.FormatLanguageQuery(L"no code").Str());
}

TEST(FirmWareUpdateCoreAppDownloadTest, DatabaseDownloadThroughTheUrlSetting)
{
    CheckerSettings settings;
    settings.SetString(L"URL", ServerBase() + L"/dl/dsc/du");
    WriteTextFile(ServerFile("dl/dsc/du/01/DriverUpdateInfo.cti64"), "[M1;Winnt61]\r\n");
    TempFolder temp;
    CFirmWareUpdateCoreApp app;
    app.m_strLanguageCode = L"DE";
    app.m_strWorkFolder = temp.Path().c_str();
    app.m_strDatabaseFileName = L"database_firmware_rcx.dat";
    ServerLog log;
    CDownloadFile* pDownload = nullptr;
    EXPECT_EQ(0, app.DownloadDatabase(pDownload, app.m_strWorkFolder, kRcxDatabaseQuery));
    EXPECT_EQ(temp.Path() + L"database_firmware_rcx.dat", app.m_strDatabasePath.Str());
    EXPECT_EQ("[M1;Winnt61]\r\n", ReadTextFile(temp.Path() + L"database_firmware_rcx.dat"));
    std::vector<std::string> arrRequests = log.NewRequests();
    ASSERT_EQ(1u, arrRequests.size());
    EXPECT_EQ("GET /dl/dsc/du/01/DriverUpdateInfo?PR=AIO&PR=INK&PR=LFP&CTI=64&LG2=DE HTTP/1.1", arrRequests[0]);
    delete pDownload;
    pDownload = nullptr;

    // The CTI=63 database is missing there: -3 from the server, ErrorLog -8.
    app.m_strDatabaseFileName = L"database_firmware.dat";
    EXPECT_EQ(DOWNLOAD_NOT_FOUND, app.DownloadDatabase(pDownload, app.m_strWorkFolder, kSizeDatabaseQuery));
    EXPECT_EQ(ERRORLOG_DB_DOWNLOAD, app.m_nErrorLog);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((temp.Path() + L"database_firmware.dat").c_str()));
    delete pDownload;
}

namespace
{
int g_nTimerCalls = 0;
void CALLBACK countTimer(HWND, UINT, UINT_PTR, DWORD)
{
    g_nTimerCalls++;
}
} // namespace

TEST(FirmWareUpdateCoreAppDownloadTest, MainThreadDispatchesItsMessagesWhileItWaits)
{
    WriteTextFile(ServerFile("dl/slow.dat"), std::string(5000, 's'));
    TempFolder temp;
    CFirmWareUpdateCoreApp app;
    app.m_strWorkFolder = temp.Path().c_str();
    CDownloadFile download(CString(ServerBase() + L"/slow/1000/dl/slow.dat"), CString(temp.Path()), L"slow.dat", L"");
    // A thread timer of the main thread: its messages arrive only through the wait's dispatching.
    g_nTimerCalls = 0;
    UINT_PTR nTimer = SetTimer(nullptr, 0, 50, countTimer);
    ASSERT_NE(0u, nTimer);
    CString strPath;
    DWORD nStart = GetTickCount();
    EXPECT_EQ(0, app.RunDownloadThread(&download, strPath));
    DWORD nElapsed = GetTickCount() - nStart;
    KillTimer(nullptr, nTimer);
    EXPECT_GE(nElapsed, 900u);
    EXPECT_GE(g_nTimerCalls, 5) << "elapsed " << nElapsed << " ms";
    EXPECT_EQ(temp.Path() + L"slow.dat", strPath.Str());
    EXPECT_EQ(5000u, ReadTextFile(temp.Path() + L"slow.dat").size());

    // A failure leaves the out path alone; no download object gives the failure code.
    CDownloadFile missing(CString(ServerBase() + L"/dl/none.dat"), CString(temp.Path()), L"none.dat", L"");
    strPath = L"kept";
    EXPECT_EQ(DOWNLOAD_NOT_FOUND, app.RunDownloadThread(&missing, strPath));
    EXPECT_EQ(L"kept", strPath.Str());
    EXPECT_EQ(CHECKER_FAILURE, app.RunDownloadThread(nullptr, strPath));
}

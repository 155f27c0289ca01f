// Firmware databases and the RCX header: the entry of a model and the running Windows, the
// OS keys, and the header archive's download, checks and unpacking.
#include "CheckerFixture.h"
#include "DownloadFile.h"
#include "FirmWareUpdateCoreApp.h"

#include <gtest/gtest.h>

namespace
{
// The outcome of one LookupDatabase call in std types, so that a test can compare the whole value
// list with a single EXPECT_EQ.
struct Lookup
{
    bool bFound;
    std::vector<std::wstring> arrValues;
};

// Looks strModel up in a database of that text, with the OS key of the running Windows in
// place of "@OS@".
Lookup lookup(const TempFolder& temp, const std::string& strModel, std::string strDatabase)
{
    CFirmWareUpdateCoreApp app;
    std::string strKey = Narrow(app.GetOSKey().Str());
    // Each search starts again at the front of the text, so the loop ends only because an OS key
    // never contains the marker itself.
    for (size_t n; (n = strDatabase.find("@OS@")) != std::string::npos;)
    {
        strDatabase.replace(n, 4, strKey);
    }
    // Lookups that share a folder write to the same database path, while the database_Temp.dat of
    // an earlier lookup stays beside it. Some tests below depend on that.
    std::wstring strPath = temp.Path() + L"database_firmware_rcx.dat";
    WriteTextFile(strPath, strDatabase);
    CStringArray arrValues;
    Lookup result;
    // The list passed in has to be empty: LookupDatabase leaves a list that already holds values
    // as it is.
    result.bFound = app.LookupDatabase(arrValues, CString(Widen(strModel)), CString(strPath)) != FALSE;
    for (int i = 0; i < arrValues.GetSize(); i++)
    {
        result.arrValues.push_back(arrValues[i].Str());
    }
    return result;
}
} // namespace

TEST(FirmWareUpdateCoreAppDatabaseTest, OSKeys)
{
    struct Case
    {
        int nIndex;
        unsigned long nMajor;
        unsigned long nMinor;
        bool b64Bit;
        const wchar_t* pszKey;
    };
    // Index 3 gives "Winnt" followed by the major and minor number, so 10.0 becomes "Winnt100",
    // and 64-bit systems add ".x64". The 64-bit 5.2 is the exception: its key carries no number at
    // all.
    const Case cases[] = {
        {3, 6, 1, false, L"Winnt61"},  {3, 6, 1, true, L"Winnt61.x64"}, {3, 5, 1, false, L"Winnt51"},
        {3, 5, 2, true, L"Winnt.x64"}, {3, 5, 2, false, L"Winnt52"},    {3, 10, 0, true, L"Winnt100.x64"},
        {1, 4, 10, false, L"Win41"},   {2, 4, 90, false, L"Win49"},     {0, 4, 0, false, L"Unknown"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::wstring(c.pszKey), FormatOSKey(c.nIndex, c.nMajor, c.nMinor, c.b64Bit).Str()) << Narrow(c.pszKey);
    }
    CFirmWareUpdateCoreApp app;
    // Pairs of m_nOSKind and the expected index. Kind 4 gives index 3, the one behind the "Winnt"
    // keys above; kind 3 and the out-of-range -1 fall back to 0, whose key is "Unknown".
    const int kIndexOfKind[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 3}, {-1, 0}};
    for (const auto& row : kIndexOfKind)
    {
        app.m_nOSKind = row[0];
        EXPECT_EQ(row[1], app.GetOSKeyIndex()) << row[0];
    }
}

TEST(FirmWareUpdateCoreAppDatabaseTest, LastMatchingEntryGivesTheValues)
{
    TempFolder temp;
    Lookup result = lookup(temp, "M1",
                           "[M1;@OS@]\r\nDriverVersion=1.01\r\n"
                           "[M2;@OS@]\r\nDriverVersion=2.00\r\n"
                           "[m1;Other;@OS@]\r\nDriverVersion=1.02\r\nDriverLocation=http://u/h.zip\r\n\r\n"
                           "DriverSize=  123456 bytes\r\nDocumentLocation=http://u/doc\r\nScannerDriver=S\r\n"
                           "WatchProcess=W\r\nExeParam=/x\r\n"
                           "[M1;NotThisOS]\r\nDriverVersion=9.99\r\n");
    ASSERT_TRUE(result.bFound);
    // The values come in a fixed order, from DriverVersion to ExeParam, and callers address them
    // by index. DriverSize loses its leading blanks and is then cut to ten characters: "  123456
    // bytes" becomes "123456 byt". The copied entry checked below keeps the full text.
    std::vector<std::wstring> arrExpected = {L"1.02", L"http://u/h.zip", L"123456 byt", L"http://u/doc", L"S", L"W",
                                             L"/x"};
    EXPECT_EQ(arrExpected, result.arrValues);
    // The entry is copied alone, without empty lines, beside the database.
    EXPECT_EQ("[m1;Other;" + Narrow(CFirmWareUpdateCoreApp().GetOSKey().Str()) +
                  "]\r\nDriverVersion=1.02\r\nDriverLocation=http://u/h.zip\r\nDriverSize=  123456 bytes\r\n"
                  "DocumentLocation=http://u/doc\r\nScannerDriver=S\r\nWatchProcess=W\r\nExeParam=/x\r\n",
              ReadTextFile(temp.Path() + L"database_Temp.dat"));
}

TEST(FirmWareUpdateCoreAppDatabaseTest, DefaultsAndEntriesThatDoNotMatch)
{
    TempFolder temp;
    // A missing DriverVersion gives "1.00", others are empty; values are cut to their size.
    Lookup defaults = lookup(temp, "M1", "[M1;@OS@]\nDriverSize=12345678901234\n");
    ASSERT_TRUE(defaults.bFound);
    EXPECT_EQ(L"1.00", defaults.arrValues[0]);
    EXPECT_EQ(L"", defaults.arrValues[1]);
    // Ten of the fourteen digits are kept. The database of this lookup also ends its lines with a
    // bare line feed, which must work like CR LF.
    EXPECT_EQ(L"1234567890", defaults.arrValues[2]);

    struct Case
    {
        const char* pszModel;
        const char* pszDatabase;
    };
    // Each row misses a match for one reason: no OS key, another system's key, a model that only
    // begins with "M1", the key ahead of the model, no section, and an empty file.
    const Case cases[] = {
        {"M1", "[M1]\r\nDriverVersion=1.00\r\n"},
        {"M1", "[M1;Winnt40]\r\nDriverVersion=1.00\r\n"},
        {"M1", "[M10;@OS@]\r\nDriverVersion=1.00\r\n"},
        {"M1", "[@OS@;M1]\r\nDriverVersion=1.00\r\n"},
        {"M1", "no sections at all\r\n"},
        {"M1", ""},
    };
    // The folder is the one of the successful lookup above, so what that lookup left behind must
    // not turn a miss into a hit.
    for (const Case& c : cases)
    {
        EXPECT_FALSE(lookup(temp, c.pszModel, c.pszDatabase).bFound) << c.pszDatabase;
    }
}

// Both lookups use one folder on purpose. If the second read the leftover file, it would report
// version 1.01 and the old location as found.
TEST(FirmWareUpdateCoreAppDatabaseTest, NoCollectedLinesIsNoEntry)
{
    TempFolder temp;
    // A first lookup leaves its entry in database_Temp.dat.
    ASSERT_TRUE(lookup(temp, "M1", "[M1;@OS@]\r\nDriverVersion=1.01\r\nDriverLocation=http://old/h.zip\r\n").bFound);
    // The section list knows the entry, but its header line (a blank after "]") is not
    // seen by the line scan: nothing is collected, and the earlier entry must not answer.
    Lookup result = lookup(temp, "M1", "[M1;@OS@] \r\nDriverVersion=2.00\r\n");
    EXPECT_FALSE(result.bFound);
    EXPECT_TRUE(result.arrValues.empty());
}

TEST(FirmWareUpdateCoreAppDatabaseTest, ValuesListThatHoldsValuesStays)
{
    TempFolder temp;
    std::wstring strPath = temp.Path() + L"db.dat";
    CFirmWareUpdateCoreApp app;
    WriteTextFile(strPath, "[M1;" + Narrow(app.GetOSKey().Str()) + "]\r\nDriverVersion=3.00\r\n");
    CStringArray arrValues;
    arrValues.Add(L"kept");
    // TRUE says that the entry was found, not that the list was filled: 3.00 is not added. A
    // caller that reuses a list without emptying it keeps the old values.
    EXPECT_TRUE(app.LookupDatabase(arrValues, L"M1", CString(strPath)));
    ASSERT_EQ(1, arrValues.GetSize());
    EXPECT_EQ(L"kept", arrValues[0].Str());
}

TEST(FirmWareUpdateCoreAppDatabaseTest, RcxHeaderDownloadAndUnpacking)
{
    struct Case
    {
        std::wstring strLocation;
        int nExpected;
        const wchar_t* pszRcxName;
    };
    std::wstring strServer = ServerBase();
    // Answers of the server keep their own download code, while a refused location or a bad
    // archive gives CHECKER_FAILURE. In the redirect row the file name ends at the "?", so the
    // slash inside the token does not count as a path separator.
    const Case cases[] = {
        {strServer + L"/zip/hdr.zip", 0, L"hdr.rcx"},
        {strServer + L"/redirect/zip/hdr.zip?token=a/b", 0, L"hdr.rcx"},
        {strServer + L"/zip/missing.zip", DOWNLOAD_NOT_FOUND, L""},
        {strServer + L"/status/503/hdr.zip", DOWNLOAD_SERVER_ERROR, L""},
        // Archives that do not unpack whole fail the step.
        {strServer + L"/zip/damaged.zip", CHECKER_FAILURE, L""},
        {strServer + L"/zip/notazip.zip", CHECKER_FAILURE, L""},
        {strServer + L"/zip/truncated.zip", CHECKER_FAILURE, L""},
        // Only the update server's host, over http or https, and a plain file name.
        {L"http://localhost:1/zip/hdr.zip", CHECKER_FAILURE, L""},
        {L"file:///C:/windows/win.ini", CHECKER_FAILURE, L""},
        {L"hdr.zip", CHECKER_FAILURE, L""},
        {strServer + L"/zip/", CHECKER_FAILURE, L""},
    };
    for (const Case& c : cases)
    {
        // A new folder and app for each row, so that an hdr.rcx unpacked by an earlier row cannot
        // satisfy a later one.
        TempFolder temp;
        CFirmWareUpdateCoreApp app;
        app.m_strWorkFolder = temp.Path().c_str();
        app.m_arrUpdateHosts = {CString(ServerHost())};
        // The step hands its download object back through this pointer and the caller deletes it.
        // It starts as null because a step that fails early may not have set it, and deleting null
        // does nothing.
        CDownloadFile* pDownload = nullptr;
        EXPECT_EQ(c.nExpected, app.DownloadRcxHeader(pDownload, CString(c.strLocation), app.m_strWorkFolder))
            << Narrow(c.strLocation);
        EXPECT_EQ(std::wstring(c.pszRcxName), app.m_strRcxFileName.Str()) << Narrow(c.strLocation);
        // ErrorLog is the same for each kind of failure; only the return value tells them apart.
        EXPECT_EQ(c.nExpected == 0 ? ERRORLOG_SUCCESS : ERRORLOG_RCX_DOWNLOAD, app.m_nErrorLog)
            << Narrow(c.strLocation);
        if (c.nExpected == 0)
        {
            // m_strRcxPath names the downloaded archive, not the unpacked header, whose name is in
            // m_strRcxFileName. The archive also holds a copy in the folder x, which must be
            // unpacked with its folder.
            EXPECT_EQ(temp.Path() + L"hdr.zip", app.m_strRcxPath.Str());
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((temp.Path() + L"hdr.rcx").c_str()));
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((temp.Path() + L"x\\hdr.rcx").c_str()));
        }
        if (c.strLocation.find(L"damaged") != std::wstring::npos)
        {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((temp.Path() + L"damaged.rcx").c_str()));
        }
        delete pDownload;
    }
}

// The RCX name is the archive name up to its first dot, with "rcx" put after the dot: "a.b.zip"
// gives "a.rcx". Without a dot the letters are simply appended, so "nodot" gives "nodotrcx".
TEST(FirmWareUpdateCoreAppDatabaseTest, RcxFileNameFromTheArchiveNameIsOneThisRunUnpacked)
{
    struct Case
    {
        const char* pszArchive;
        int nExpected;
        const wchar_t* pszRcxName;
    };
    // lp.zip holds header.rcx: the lp.rcx beside it is an earlier run's, of another package.
    const Case cases[] = {{"a.b.zip", 0, L"a.rcx"}, {"nodot", 0, L"nodotrcx"}, {"lp.zip", CHECKER_FAILURE, L""}};
    for (const Case& c : cases)
    {
        TempFolder temp;
        // This file has just the name expected for lp.zip, so a check that merely looks for the
        // file in the folder would accept it. The step must fail because this archive did not
        // unpack it.
        WriteTextFile(temp.Path() + L"lp.rcx", "RCX\r\n[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"9999\"");
        CFirmWareUpdateCoreApp app;
        app.m_strWorkFolder = temp.Path().c_str();
        app.m_arrUpdateHosts = {CString(ServerHost())};
        CDownloadFile* pDownload = nullptr;
        EXPECT_EQ(c.nExpected, app.DownloadRcxHeader(pDownload, CString(ServerBase() + L"/zip/" + Widen(c.pszArchive)),
                                                     app.m_strWorkFolder))
            << c.pszArchive;
        EXPECT_EQ(std::wstring(c.pszRcxName), app.m_strRcxFileName.Str()) << c.pszArchive;
        EXPECT_EQ(c.nExpected == 0 ? ERRORLOG_SUCCESS : ERRORLOG_RCX_DOWNLOAD, app.m_nErrorLog) << c.pszArchive;
        delete pDownload;
    }
}

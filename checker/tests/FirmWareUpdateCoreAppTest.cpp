// Whole checker runs in the test process: command line to result file, with printers on
// ports of the test port monitor, the loopback update server and a scripted core; every
// result file is compared key by key, in order, with an expected result file.
// ctest-timeout: 180
#include "CheckerFixture.h"
#include "CommonHelpers.h"
#include "FakeCore.h"
#include "FirmWareUpdateCoreApp.h"
#include "FWApp.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

namespace
{
const char kRcxCalls[] = "Initialize SetParam GetModelName GetModelName Terminate";
const char kFullNetworkCalls[] = "Initialize SetParam GetModelName GetModelName Terminate "
                                 "Initialize CheckPassword Terminate "
                                 "Initialize CompareVersion CompareVersion Terminate";

// The setting of one run: the update server's two databases under "run/", the base folder
// and the result file.
class FirmWareUpdateCoreAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The run stops early without an Ethernet interface that is up (Wine reports the host's).
        if (!IsNetworkConnected())
        {
            GTEST_SKIP() << "no Ethernet, FDDI or PPP interface is up on this machine";
        }
        FakeCoreReset();
        FakeCore().arrModelNames = {"RN-100"};
        m_settings.SetString(L"URL", ServerBase() + L"/run/dsc/du");
        WriteTextFile(ServerFile("run/dsc/du/01/DriverUpdateInfo.cti64"), AuthoredDatabase("database_firmware_rcx.dat"));
        WriteTextFile(ServerFile("run/dsc/du/01/DriverUpdateInfo.cti63"), AuthoredDatabase("database_firmware.dat"));
        m_strBase = m_temp.Path() + L"base";
        m_strResult = m_temp.Path() + L"result.ini";
    }
    void TearDown() override { EXPECT_FALSE(FakeCoreInitialized()) << "the run left the core running"; }

    // Runs the checker on strArguments as its command line; its exit code.
    int run(const std::wstring& strArguments)
    {
        CFirmWareUpdateCoreApp app;
        app.m_lpCmdLine = strArguments.c_str();
        EXPECT_FALSE(app.InitInstance());
        m_strRunPassword = app.m_strUnlockPassword.Str();
        return app.ExitInstance();
    }
    std::wstring arguments(const std::wstring& strPrinter, const std::wstring& strExtra = L"") const
    {
        return L"/F " + Quote(strPrinter) + L" /BFP " + Quote(m_strBase) + L" /LFP " + Quote(m_strResult) +
               (strExtra.empty() ? L"" : L" " + strExtra);
    }
    void expectResults(const char* pszExpected)
    {
        KeyValueList expected = ExpectedResults(pszExpected);
        KeyValueList actual = ReadSection(m_strResult, "FWCheckerLog");
        EXPECT_EQ(expected, actual) << pszExpected << ": expected\n"
                                    << Describe(expected) << "got\n"
                                    << Describe(actual);
    }
    std::wstring workFolder() const { return m_strBase + L"\\Download\\Fw_Database_Temp\\"; }

    TempFolder m_temp;
    CheckerSettings m_settings;
    std::wstring m_strBase;
    std::wstring m_strResult;
    std::wstring m_strRunPassword;
};

// A path of nLength UTF-16 units: strFolder, folders of letters (at most 100 each, as a Unix
// file name takes 255 bytes) and strName. The folders are made.
std::wstring pathOfLength(const std::wstring& strFolder, size_t nLength, std::wstring strName)
{
    std::wstring strPath = strFolder;
    size_t nRest = nLength - strFolder.size() - strName.size();
    for (; nRest >= 2; nRest = nLength - strPath.size() - strName.size())
    {
        strPath += std::wstring(std::min<size_t>(nRest - 1, 100), L'd') + L"\\";
    }
    if (nRest == 1)
    {
        strName = L"d" + strName;
    }
    CreateDirectoryTree(strPath);
    return strPath + strName;
}

// Every file and folder below strFolder, with its size and time of writing.
std::vector<std::wstring> listTree(const std::wstring& strFolder)
{
    std::vector<std::wstring> arrEntries;
    WIN32_FIND_DATAW found;
    HANDLE hFind = FindFirstFileW((strFolder + L"*").c_str(), &found);
    for (BOOL bMore = hFind != INVALID_HANDLE_VALUE; bMore; bMore = FindNextFileW(hFind, &found))
    {
        std::wstring strName = found.cFileName;
        if (strName == L"." || strName == L"..")
        {
            continue;
        }
        arrEntries.push_back(strFolder + strName + L" " + std::to_wstring(found.nFileSizeLow) + L" " +
                             std::to_wstring(found.ftLastWriteTime.dwLowDateTime));
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            std::vector<std::wstring> arrBelow = listTree(strFolder + strName + L"\\");
            arrEntries.insert(arrEntries.end(), arrBelow.begin(), arrBelow.end());
        }
    }
    if (hFind != INVALID_HANDLE_VALUE)
    {
        FindClose(hFind);
    }
    std::sort(arrEntries.begin(), arrEntries.end());
    return arrEntries;
}

// The current folder while the object lives.
class CurrentFolder
{
public:
    explicit CurrentFolder(const std::wstring& strFolder)
    {
        GetCurrentDirectoryW(MAX_PATH, m_szEarlier);
        EXPECT_TRUE(SetCurrentDirectoryW(strFolder.c_str())) << Narrow(strFolder);
    }
    ~CurrentFolder() { SetCurrentDirectoryW(m_szEarlier); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    wchar_t m_szEarlier[MAX_PATH] = {};
};

// A printer on a KorvaNet port that names its device by MAC address.
struct KorvaNetPrinter
{
    TestPort port{kKorvaNetMonitor, L"RNT_KN_1", L"KorvaNet Print Port"};
    TestPrinter printer{L"RN KorvaNet Printer", L"RNT_KN_1"};
    KorvaNetPrinter()
    {
        port.SetDword(L"PrinterAddressType", 4);
        port.SetString(L"MacAddress", L"001122334455");
    }
};
} // namespace

TEST_F(FirmWareUpdateCoreAppTest, Roads)
{
    struct Case
    {
        const char* pszExpected;
        int nExitCode;
        std::function<void()> script;
        const char* pszCalls;
        const wchar_t* pszPrinter;
        const wchar_t* pszExtra;
    };
    TestPort ipPort(kTcpIpMonitor, L"RNT_IP_HOST", L"Standard TCP/IP Port");
    ipPort.SetString(L"HostName", L"localhost");
    TestPrinter ipPrinter(L"RN TCP/IP Printer", L"RNT_IP_HOST");
    TestPort usbPort(kOtherMonitor, L"USB001", L"Virtual printer port for USB");
    TestPrinter usbPrinter(L"RN USB Printer", L"USB001");
    TestPort wsdPort(kOtherMonitor, L"WSD-0a1b", L"WSD Port");
    TestPrinter wsdPrinter(L"RN WSD Printer", L"WSD-0a1b");
    KorvaNetPrinter knPrinter;
    const wchar_t* pszKn = L"RN KorvaNet Printer";
    const char* pszUlpCalls = "Initialize SetParam GetModelName GetModelName Terminate "
                              "Initialize VerifyPassword Terminate";
    const Case cases[] = {
        {"korvanet-mac", 0, [] {}, kFullNetworkCalls, pszKn, L""},
        {"tcpip-host", 0,
         [] {
             FakeCore().bPasswordSet = true;
             FakeCore().nComparison = 0;
             FakeCore().strVersion = "1.05";
         },
         kFullNetworkCalls, L"RN TCP/IP Printer", L""},
        {"usb", 0,
         [] {
             FakeCore().nComparison = -1;
             FakeCore().strVersion = "0.99";
         },
         "Initialize SetParam GetModelName GetModelName Terminate Initialize CompareVersion CompareVersion Terminate",
         L"RN USB Printer", L""},
        {"ulp-right", 0, [] {}, pszUlpCalls, pszKn, L"/ULP right"},
        {"ulp-wrong", -1, [] {}, pszUlpCalls, pszKn, L"/ULP wrong"},
        {"ulp-unreachable", -1, [] { FakeCore().nVerifyResult = FWAPP_ERROR_TARGET_NOT_FOUND; }, pszUlpCalls, pszKn,
         L"/ULP right"},
        {"ulp-usb", -1, [] {}, pszUlpCalls, L"RN USB Printer", L"/ULP right"},
        {"wsd-unresolved", -2, [] {}, "", L"RN WSD Printer", L""},
        {"model-failed", -4, [] { FakeCore().nModelNameResult = FWAPP_ERROR_TARGET_NOT_FOUND; },
         "Initialize SetParam GetModelName Terminate", pszKn, L""},
        {"password-locked", -4, [] { FakeCore().nCheckPasswordResult = FWAPP_ERROR_DEVICE_LOCKED; },
         "Initialize SetParam GetModelName GetModelName Terminate Initialize CheckPassword Terminate", pszKn, L""},
        {"rcx-damaged", CHECKER_FAILURE, [] { FakeCore().arrModelNames = {"RN-200"}; },
         "Initialize SetParam GetModelName GetModelName Terminate Initialize CheckPassword Terminate", pszKn, L""},
        {"rcx-foreign-host", CHECKER_FAILURE, [] { FakeCore().arrModelNames = {"RN-300"}; },
         "Initialize SetParam GetModelName GetModelName Terminate Initialize CheckPassword Terminate", pszKn, L""},
        {"compare-failed", -4, [] { FakeCore().nCompareResult = FWAPP_ERROR_COMMUNICATION; },
         "Initialize SetParam GetModelName GetModelName Terminate Initialize CheckPassword Terminate "
         "Initialize CompareVersion Terminate",
         pszKn, L""},
        {"no-entry", -4, [] { FakeCore().arrModelNames = {"RN-999"}; }, kRcxCalls, pszKn, L""},
        {"no-size-entry", -4, [] { FakeCore().arrModelNames = {"RN-400"}; }, kFullNetworkCalls, pszKn, L""},
        {"port-unresolved", -2, [] {}, "", L"RN No Such Printer", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszExpected);
        FakeCoreReset();
        FakeCore().arrModelNames = {"RN-100"};
        c.script();
        DeleteFileW(m_strResult.c_str());
        EXPECT_EQ(c.nExitCode, run(arguments(c.pszPrinter, c.pszExtra)));
        expectResults(c.pszExpected);
        EXPECT_EQ(c.pszCalls, FakeCoreCallNames());
        // Every query names the device by its resolved address and kind, never with a range.
        for (const FakeCoreCall& call : FakeCoreCalls())
        {
            EXPECT_FALSE(call.bRange) << call.strFunction;
            if (call.nKind != 0)
            {
                const char* pszAddress = c.pszPrinter == std::wstring(L"RN USB Printer")      ? "USB001"
                                         : c.pszPrinter == std::wstring(L"RN TCP/IP Printer") ? "127.0.0.1"
                                                                                               : "001122334455";
                EXPECT_EQ(pszAddress, call.strTarget) << call.strFunction;
            }
            if (call.strFunction == "CompareVersion")
            {
                EXPECT_EQ(workFolder() + L"hdr.rcx", call.strRcxPath);
            }
        }
    }
}

TEST_F(FirmWareUpdateCoreAppTest, TestModeAsksTheCoreNothing)
{
    m_settings.SetString(L"FwDebug", L"RN-100");
    KorvaNetPrinter knPrinter;
    EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer")));
    expectResults("test-mode");
    EXPECT_EQ("", FakeCoreCallNames());

    // The WSD end needs a resolved address, which test mode gives.
    TestPort wsdPort(kOtherMonitor, L"WSD-0a1b", L"WSD Port");
    TestPrinter wsdPrinter(L"RN WSD Printer", L"WSD-0a1b");
    DeleteFileW(m_strResult.c_str());
    EXPECT_EQ(0, run(arguments(L"RN WSD Printer")));
    expectResults("wsd-resolved");

    // The core refuses a password check of the test device: it is not verified.
    DeleteFileW(m_strResult.c_str());
    EXPECT_EQ(-1, run(arguments(L"RN KorvaNet Printer", L"/ULP right")));
    expectResults("test-mode-ulp");
    EXPECT_EQ("Initialize VerifyPassword Terminate", FakeCoreCallNames());
    EXPECT_EQ("LPT1:", FakeCoreCalls()[1].strTarget);
}

TEST_F(FirmWareUpdateCoreAppTest, QueriesOfTheUpdateServer)
{
    KorvaNetPrinter knPrinter;
    ServerLog log;
    EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer", L"/LID EN")));
    std::vector<std::string> expected = {
        "GET /run/dsc/du/01/DriverUpdateInfo?PR=AIO&PR=INK&PR=LFP&CTI=64&LG2=EN HTTP/1.1",
        "GET /zip/hdr.zip HTTP/1.1",
        "GET /run/dsc/du/01/DriverUpdateInfo?PR=AIO&PR=INK&PR=LFP&CTI=63&LG2=EN HTTP/1.1",
    };
    EXPECT_EQ(expected, log.NewRequests());
    // The work folder holds the two databases, the copied entry and the unpacked header.
    for (const wchar_t* pszName : {L"database_firmware_rcx.dat", L"database_firmware.dat", L"database_Temp.dat",
                                   L"hdr.zip", L"hdr.rcx", L"x\\hdr.rcx"})
    {
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((workFolder() + pszName).c_str())) << Narrow(pszName);
    }

    // A language code that could change the query is refused before anything is fetched.
    ServerLog refused;
    DeleteFileW(m_strResult.c_str());
    EXPECT_EQ(-2, run(arguments(L"RN KorvaNet Printer", L"/LID \"EN&CTI=1\"")));
    expectResults("invalid-parameters");
    EXPECT_TRUE(refused.NewRequests().empty());

    // A database that cannot be downloaded ends the run with the download's code.
    m_settings.SetString(L"URL", ServerBase() + L"/nothing-here/dsc/du");
    DeleteFileW(m_strResult.c_str());
    EXPECT_EQ(-3, run(arguments(L"RN KorvaNet Printer")));
    expectResults("db-download-failed");
}

TEST_F(FirmWareUpdateCoreAppTest, PasswordStaysOutOfTheResultsAndIsWiped)
{
    KorvaNetPrinter knPrinter;
    for (const wchar_t* pszPassword : {L"right", L"wrong"})
    {
        DeleteFileW(m_strResult.c_str());
        run(arguments(L"RN KorvaNet Printer", std::wstring(L"/ULP ") + pszPassword));
        EXPECT_EQ(std::string::npos, ReadTextFile(m_strResult).find(Narrow(pszPassword)));
        EXPECT_TRUE(m_strRunPassword.empty());
    }
    CFirmWareUpdateCoreApp app;
    app.m_lpCmdLine = arguments(L"RN KorvaNet Printer", L"/ULP right").c_str();
    app.InitInstance();
    app.ExitInstance();
    EXPECT_EQ(std::wstring::npos, app.m_lpCmdLine.Str().find(L"right"));
}

TEST_F(FirmWareUpdateCoreAppTest, SecondInstanceWritesOnlyItsErrorLog)
{
    KorvaNetPrinter knPrinter;
    HANDLE hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Holder
    {
        HANDLE hHeld;
        HANDLE hRelease;
    } holder = {hHeld, hRelease};
    // The first checker's lock, held by another thread (a mutex is owned per thread).
    HANDLE hThread = CreateThread(
        nullptr, 0,
        [](LPVOID pParam) WINAPI -> DWORD {
            Holder* pHolder = static_cast<Holder*>(pParam);
            HANDLE hMutex = CreateMutexW(nullptr, FALSE, L"Korva Printer FirmWare Version Check Tool");
            WaitForSingleObject(hMutex, INFINITE);
            SetEvent(pHolder->hHeld);
            WaitForSingleObject(pHolder->hRelease, INFINITE);
            ReleaseMutex(hMutex);
            CloseHandle(hMutex);
            return 0;
        },
        &holder, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hHeld, RNTestEventTimeout()));
    ServerLog log;
    EXPECT_EQ(CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
    expectResults("already-running");
    EXPECT_TRUE(log.NewRequests().empty());
    EXPECT_EQ("", FakeCoreCallNames());
    SetEvent(hRelease);
    WaitForSingleObject(hThread, RNTestEventTimeout());
    for (HANDLE h : {hThread, hHeld, hRelease})
    {
        CloseHandle(h);
    }
    // Once the first has ended, a run goes through.
    DeleteFileW(m_strResult.c_str());
    EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer")));
    expectResults("korvanet-mac");
}

TEST_F(FirmWareUpdateCoreAppTest, CommandLineAndWorkFolderFailures)
{
    KorvaNetPrinter knPrinter;
    EXPECT_EQ(-2, run(L"stray /F \"RN KorvaNet Printer\" /BFP " + Quote(m_strBase) + L" /LFP " + Quote(m_strResult)));
    expectResults("invalid-parameters");
    // Without a result file nothing is written anywhere.
    DeleteFileW(m_strResult.c_str());
    EXPECT_EQ(-2, run(L"/F \"RN KorvaNet Printer\" /BFP " + Quote(m_strBase) + L" /LFP"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_strResult.c_str()));

    // A file where the work folder should be.
    WriteTextFile(m_strBase, "in the way");
    EXPECT_EQ(CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
    expectResults("temp-folder");
    DeleteFileW(m_strBase.c_str());

    // A database of an earlier run that cannot be removed must not be taken for this run's.
    CreateDirectoryTree(workFolder());
    std::wstring strStale = workFolder() + L"database_firmware_rcx.dat";
    WriteTextFile(strStale, "[RN-100;Winnt61;Winnt61.x64]\r\nDriverVersion=0.01\r\n");
    SetFileAttributesW(strStale.c_str(), FILE_ATTRIBUTE_READONLY);
    DeleteFileW(m_strResult.c_str());
    EXPECT_EQ(CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
    expectResults("temp-folder");
    SetFileAttributesW(strStale.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FirmWareUpdateCoreAppTest, KeysOfAnEarlierRunStay)
{
    KorvaNetPrinter knPrinter;
    WriteTextFile(m_strResult, "[Other]\r\nKeep=1\r\n[FWCheckerLog]\r\nUpdateTarget=old\r\nFromBefore=yes\r\n");
    FakeCore().nComparison = 0;
    EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer")));
    KeyValueList actual = ReadSection(m_strResult, "FWCheckerLog");
    // A comparison of 0 writes no UpdateTarget: the old value stays, as does the other key.
    KeyValueList expected = {{"UpdateTarget", "old"},
                             {"FromBefore", "yes"},
                             {"PortName", "RNT_KN_1"},
                             {"DatabaseVersion", "1.05"},
                             {"ModelName", "RN-100"},
                             {"Param", "/SU:M:\"001122334455\" /W /R"},
                             {"CurrentVersion", "1.02"},
                             {"FileSizeFW", "2048576"},
                             {"FirmWareDatabase", "Fw_Database_Temp\\database_firmware.dat"}};
    EXPECT_EQ(expected, actual) << Describe(actual);
    EXPECT_EQ((KeyValueList{{"Keep", "1"}}), ReadSection(m_strResult, "Other"));
}

TEST_F(FirmWareUpdateCoreAppTest, BaseFolderOutsideTheAnsiCodePage)
{
    // A user name of a Cyrillic system on a Western one.
    const std::wstring strName = L"Пользователь";
    BOOL bDefaultUsed = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, strName.c_str(), -1, nullptr, 0, nullptr, &bDefaultUsed);
    ASSERT_TRUE(bDefaultUsed) << "the ANSI code page " << GetACP() << " holds the name: the run would prove nothing";
    KorvaNetPrinter knPrinter;
    m_strBase = m_temp.Path() + strName;
    EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer")));
    expectResults("korvanet-mac");
    EXPECT_EQ(kFullNetworkCalls, FakeCoreCallNames());
    for (const FakeCoreCall& call : FakeCoreCalls())
    {
        if (call.strFunction == "CompareVersion")
        {
            EXPECT_EQ(workFolder() + L"hdr.rcx", call.strRcxPath);
        }
    }
}

TEST_F(FirmWareUpdateCoreAppTest, RcxHeaderFromTheHostsTheSettingsName)
{
    KorvaNetPrinter knPrinter;
    // Local copies of the databases (the built-in base URL is not used): the first named by
    // the update server's other name, the second and the header by its address.
    std::wstring strServer = ServerBase();
    m_settings.SetString(L"URL", L"");
    m_settings.SetString(L"LocalP", L"http://localhost" + strServer.substr(strServer.rfind(L':')) +
                                        L"/run/dsc/du/01/DriverUpdateInfo?CTI=64");
    m_settings.SetString(L"LocalS", strServer + L"/run/dsc/du/01/DriverUpdateInfo?CTI=63");
    ServerLog log;
    EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer")));
    expectResults("korvanet-mac");
    std::vector<std::string> arrRequests = log.NewRequests();
    ASSERT_EQ(3u, arrRequests.size());
    EXPECT_EQ("GET /zip/hdr.zip HTTP/1.1", arrRequests[1]);

    // A header on a host that no setting names is refused without a request.
    FakeCoreReset();
    FakeCore().arrModelNames = {"RN-300"};
    DeleteFileW(m_strResult.c_str());
    ServerLog refused;
    EXPECT_EQ(CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
    expectResults("rcx-foreign-host");
    EXPECT_EQ(1u, refused.NewRequests().size());
}

TEST_F(FirmWareUpdateCoreAppTest, ResultFileThatCannotBeWrittenFailsTheRun)
{
    KorvaNetPrinter knPrinter;
    // In a folder that does not exist: a run that went through, and one that failed on its own.
    m_strResult = m_temp.Path() + L"missing\\result.ini";
    EXPECT_EQ(CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
    FakeCore().nModelNameResult = FWAPP_ERROR_TARGET_NOT_FOUND;
    EXPECT_EQ(CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_strResult.c_str()));

    // A file that another program holds open without sharing (as root, Wine writes a
    // read-only file all the same) keeps what it held.
    FakeCoreReset();
    FakeCore().arrModelNames = {"RN-100"};
    m_strResult = m_temp.Path() + L"result.ini";
    const std::string strEarlier = "[FWCheckerLog]\r\nUpdateTarget=fwu;\r\n";
    WriteTextFile(m_strResult, strEarlier);
    HANDLE hHeld = CreateFileW(m_strResult.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    EXPECT_EQ(CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
    CloseHandle(hHeld);
    EXPECT_EQ(strEarlier, ReadTextFile(m_strResult));
    // Where it can be written, the same run ends as it should.
    DeleteFileW(m_strResult.c_str());
    EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer")));
    expectResults("korvanet-mac");
}

TEST_F(FirmWareUpdateCoreAppTest, PathsTheProfileFunctionsCannotTakeAreRefusedFirst)
{
    // The private-profile functions take a path of at most MAX_PATH UTF-16 units, terminator
    // included, in its full form: a longer result file is refused before anything is written,
    // and the run writes nothing anywhere (neither in the current folder, the result file's
    // nor the base folder, all of them below the listed folder).
    KorvaNetPrinter knPrinter;
    const std::wstring strCurrent = m_temp.Path() + L"current\\";
    CreateDirectoryTree(strCurrent);
    CurrentFolder current(strCurrent);
    // Letters of one and of two UTF-16 units, which are two and four bytes in UTF-8.
    const std::wstring strName = L"r\u0416\U0001F600.ini";
    struct Case
    {
        const char* pszName;
        std::wstring strResult;
        bool bTaken;
    };
    // Relative ones count in their full form.
    auto relative = [&](const std::wstring& strPath) { return strPath.substr(strCurrent.size()); };
    const Case cases[] = {
        {"259 units", pathOfLength(m_temp.Path() + L"a\\", MAX_PATH - 1, strName), true},
        {"260 units", pathOfLength(m_temp.Path() + L"b\\", MAX_PATH, strName), false},
        {"322 units", pathOfLength(m_temp.Path() + L"c\\", 322, strName), false},
        {"relative, 259 units in full", relative(pathOfLength(strCurrent + L"e\\", MAX_PATH - 1, strName)), true},
        {"relative, 260 units in full", relative(pathOfLength(strCurrent + L"f\\", MAX_PATH, strName)), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        FakeCoreReset();
        FakeCore().arrModelNames = {"RN-100"};
        m_strResult = c.strResult;
        const std::vector<std::wstring> arrBefore = listTree(m_temp.Path());
        ServerLog log;
        EXPECT_EQ(c.bTaken ? 0 : CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
        if (c.bTaken)
        {
            expectResults("korvanet-mac");
            continue;
        }
        const std::vector<std::wstring> arrAfter = listTree(m_temp.Path());
        std::vector<std::wstring> arrChanged;
        std::set_symmetric_difference(arrBefore.begin(), arrBefore.end(), arrAfter.begin(), arrAfter.end(),
                                      std::back_inserter(arrChanged));
        EXPECT_EQ(std::vector<std::wstring>(), arrChanged);
        EXPECT_TRUE(log.NewRequests().empty());
        EXPECT_EQ("", FakeCoreCallNames());
    }

    // A bare file name is the Windows folder's, whatever the current folder.
    wchar_t szWindows[MAX_PATH];
    const size_t nWindows = GetWindowsDirectoryW(szWindows, MAX_PATH);
    const std::wstring strBare = std::wstring(MAX_PATH - nWindows - 1 - 4, L'w') + L".ini";
    {
        CurrentFolder root(L"C:\\");
        m_strResult = strBare;
        EXPECT_EQ(CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
    }
    for (const std::wstring& strFolder : {std::wstring(szWindows) + L"\\", std::wstring(L"C:\\")})
    {
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((strFolder + strBare).c_str())) << Narrow(strFolder);
        DeleteFileW((strFolder + strBare).c_str());
    }

    // The databases are read with the same functions: a base folder that makes the longer
    // one's path too long is refused before anything is made or downloaded.
    m_strResult = m_temp.Path() + L"result.ini";
    const std::wstring strDatabase = L"\\Download\\Fw_Database_Temp\\database_firmware_rcx.dat";
    for (bool bTaken : {true, false})
    {
        SCOPED_TRACE(bTaken ? "database path of 259 units" : "database path of 260 units");
        FakeCoreReset();
        FakeCore().arrModelNames = {"RN-100"};
        m_strBase = pathOfLength(m_temp.Path() + (bTaken ? L"g\\" : L"h\\"),
                                 (bTaken ? MAX_PATH - 1 : MAX_PATH) - strDatabase.size(), L"base");
        DeleteFileW(m_strResult.c_str());
        ServerLog log;
        EXPECT_EQ(bTaken ? 0 : CHECKER_FAILURE, run(arguments(L"RN KorvaNet Printer")));
        expectResults(bTaken ? "korvanet-mac" : "temp-folder");
        EXPECT_EQ(bTaken, GetFileAttributesW((m_strBase + strDatabase).c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!bTaken)
        {
            EXPECT_TRUE(log.NewRequests().empty());
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_strBase.c_str()));
        }
    }
}

TEST_F(FirmWareUpdateCoreAppTest, TextsOfTheDeviceAndTheServerWriteNoKeys)
{
    KorvaNetPrinter knPrinter;
    // A clean run: the device has the package's version.
    FakeCore().nComparison = 0;
    FakeCore().strVersion = "1.05";
    EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer")));
    KeyValueList clean = ReadSection(m_strResult, "FWCheckerLog");
    ASSERT_EQ(7u, clean.size()) << Describe(clean);

    struct Case
    {
        const char* pszName;
        const char* pszVersion;
        const char* pszDatabaseVersion;
    };
    const Case cases[] = {
        {"device version", "1.05\r\nUpdateTarget=fwu;\r\nParam=/evil\r\nErrorLog=x", "1.05"},
        {"device version, other controls", "1.05\x0bUpdateTarget=fwu;\x0cParam=/evil\x1e" "ErrorLog=x", "1.05"},
        {"database version", "1.05", "1.05\x0cUpdateTarget=fwu;\x0bParam=/evil\rErrorLog=x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        FakeCoreReset();
        FakeCore().arrModelNames = {"RN-100"};
        FakeCore().nComparison = 0;
        FakeCore().strVersion = c.pszVersion;
        std::string strDatabase = AuthoredDatabase("database_firmware_rcx.dat");
        strDatabase.replace(strDatabase.find("DriverVersion=1.05") + 14, 4, c.pszDatabaseVersion);
        WriteTextFile(ServerFile("run/dsc/du/01/DriverUpdateInfo.cti64"), strDatabase);
        DeleteFileW(m_strResult.c_str());
        EXPECT_EQ(0, run(arguments(L"RN KorvaNet Printer")));
        KeyValueList actual = ReadSection(m_strResult, "FWCheckerLog");
        EXPECT_EQ(clean, actual) << Describe(actual);
        EXPECT_TRUE(HasOnlyLineEndControls(ReadTextFile(m_strResult)));
    }
}

TEST_F(FirmWareUpdateCoreAppTest, ResultValuesEndBeforeTheirFirstControlCharacter)
{
    CFirmWareUpdateCoreApp app;
    app.AddResult(L"ModelName", L"M\nParam=/evil");
    app.AddResult(L"CurrentVersion", L"9.99\r\nUpdateTarget=fwu;");
    app.AddResult(L"DatabaseVersion", L"1.00\fErrorLog=x");
    app.AddResult(L"PortName", L"\tRNT_KN_1");
    app.AddResult(L"FileSizeFW", L"5\x7f" L"6");
    app.AddResult(L"ErrorLib", L"text\x2028" L"UpdateTarget=fwu;");
    app.AddResult(L"FirmWareDatabase", L"Fw_Database_Temp\\database_firmware.dat");
    app.WriteResults(app.m_results, m_strResult.c_str());
    KeyValueList expected = {{"ModelName", "M"},  {"CurrentVersion", "9.99"}, {"DatabaseVersion", "1.00"},
                             {"PortName", ""},    {"FileSizeFW", "5"},        {"ErrorLib", "text"},
                             {"FirmWareDatabase", "Fw_Database_Temp\\database_firmware.dat"}};
    KeyValueList actual = ReadSection(m_strResult, "FWCheckerLog");
    EXPECT_EQ(expected, actual) << Describe(actual);
    EXPECT_TRUE(HasOnlyLineEndControls(ReadTextFile(m_strResult)));
}

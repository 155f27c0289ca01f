// Tarvick.exe end to end under Wine against the real core: printers on ports of the test port
// monitor, the RNPC device simulator and snmpd on a veth pair and the loopback update server,
// all in the network namespace that tarvick_peers.py runs this test in, and for USB the IEEE
// 1284.4 device simulator behind TarvickUsbSim.exe; one road per run of the program, each
// result file compared key by key, in order, with an expected result file.
#include "CheckerFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// The simulated multifunction device (sim/devices/korva-devices.json) and its password.
const wchar_t kDeviceMac[] = L"0026AB010203";
const wchar_t kDeviceAddress[] = L"10.77.0.2";
const wchar_t kDeviceHostName[] = L"mfp.korva.test";
const wchar_t kDevicePassword[] = L"admin1";
// A run searches five times: well within this.
const DWORD kRunTimeoutMs = 120000;

class TarvickTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pSettings = new CheckerSettings();
        WriteTextFile(ServerFile("run/dsc/du/01/DriverUpdateInfo.cti64"), AuthoredDatabase("database_firmware_rcx.dat"));
        WriteTextFile(ServerFile("run/dsc/du/01/DriverUpdateInfo.cti63"), AuthoredDatabase("database_firmware.dat"));
    }
    static void TearDownTestSuite()
    {
        delete s_pSettings;
        s_pSettings = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(EnvironmentValue(L"RN_SIM_CONTROL").empty()) << "run this test through tarvick_peers.py";
        settings().SetString(L"URL", ServerBase() + L"/run/dsc/du");
        settings().SetString(L"FwDebug", L"");
        m_strBase = m_temp.Path() + L"base";
    }

    static CheckerSettings& settings() { return *s_pSettings; }
    // The program's command line for the printer, writing strResult.
    std::wstring commandLine(const std::wstring& strPrinter, const std::wstring& strResult,
                             const std::wstring& strExtra = L"", const wchar_t* pszProgram = L"Tarvick.exe") const
    {
        return Quote(BinFolder() + pszProgram) + L" /F " + Quote(strPrinter) + L" /BFP " + Quote(m_strBase) +
               L" /LFP " + Quote(strResult) + (strExtra.empty() ? L"" : L" " + strExtra);
    }
    // One run of the program on the printer; its exit code, its result file compared with
    // expected/<name>.ini.
    void road(const char* pszExpected, long nExitCode, const std::wstring& strPrinter,
              const std::wstring& strExtra = L"", const wchar_t* pszProgram = L"Tarvick.exe",
              const std::vector<std::wstring>& arrEnv = {})
    {
        SCOPED_TRACE(pszExpected);
        std::wstring strResult = m_temp.Path() + Widen(pszExpected) + L".ini";
        EXPECT_EQ(nExitCode, RunProgram(commandLine(strPrinter, strResult, strExtra, pszProgram), arrEnv, kRunTimeoutMs));
        expectResults(pszExpected, strResult);
    }
    static void expectResults(const char* pszExpected, const std::wstring& strResult)
    {
        KeyValueList expected = ExpectedResults(pszExpected);
        KeyValueList actual = ReadSection(strResult, "FWCheckerLog");
        EXPECT_EQ(expected, actual) << pszExpected << ": expected\n" << Describe(expected) << "got\n" << Describe(actual);
    }

    static CheckerSettings* s_pSettings;
    TempFolder m_temp;
    std::wstring m_strBase;
};

CheckerSettings* TarvickTest::s_pSettings = nullptr;

// A printer on a KorvaNet port that names the simulated device by its MAC address.
struct KorvaNetPrinter
{
    TestPort port{kKorvaNetMonitor, L"RNT_KN_MX", L"KorvaNet Print Port"};
    TestPrinter printer{L"RN KorvaNet MX", L"RNT_KN_MX"};
    KorvaNetPrinter()
    {
        port.SetDword(L"PrinterAddressType", 4);
        port.SetString(L"MacAddress", kDeviceMac);
    }
};
} // namespace

TEST_F(TarvickTest, KorvaNetPortByMacWhileASecondInstanceStarts)
{
    KorvaNetPrinter printer;
    // The server holds the first run's database until the second run has ended, so that the
    // first holds the single-instance lock however long the second takes to start.
    DeleteFileW(ServerFile("release/second").c_str());
    settings().SetString(L"URL", ServerBase() + L"/hold/second/run/dsc/du");
    ServerLog log;
    long nFirst = 0;
    std::wstring strFirst = m_temp.Path() + L"first.ini";
    std::thread first([&] { nFirst = RunProgram(commandLine(L"RN KorvaNet MX", strFirst), {}, kRunTimeoutMs); });
    const DWORD nStart = GetTickCount();
    while (GetTickCount() - nStart < TestWaitMs(20000) && log.NewRequests().empty())
    {
        Sleep(50);
    }
    EXPECT_FALSE(log.NewRequests().empty()) << "the first run asked the server nothing";
    std::wstring strSecond = m_temp.Path() + L"second.ini";
    EXPECT_EQ(static_cast<long>(0x80000000u), RunProgram(commandLine(L"RN KorvaNet MX", strSecond), {}, kRunTimeoutMs));
    WriteTextFile(ServerFile("release/second"), "released\n");
    first.join();
    EXPECT_EQ(0, nFirst);
    expectResults("tarvick-korvanet-mac", strFirst);
    expectResults("already-running", strSecond);
    // The second asked the server nothing: one request for each of the first's three files.
    EXPECT_EQ(3u, log.NewRequests().size());
}

TEST_F(TarvickTest, StandardTcpIpPortByHostName)
{
    TestPort port(kTcpIpMonitor, L"RNT_IP_MX", L"Standard TCP/IP Port");
    port.SetString(L"HostName", kDeviceHostName);
    TestPrinter printer(L"RN TCP/IP MX", L"RNT_IP_MX");
    road("tarvick-tcpip-host", 0, L"RN TCP/IP MX");
}

TEST_F(TarvickTest, UsbPrinterWithTheSimulatedBus)
{
    TestPort port(kOtherMonitor, L"USB001", L"Virtual printer port for USB");
    TestPrinter printer(L"RN USB PX", L"USB001");
    // An IEEE 1284.4 printer on USB port 1; its firmware 0104 is older than the package's 0105.
    const std::vector<std::wstring> arrDevice = {
        L"RN_TARVICK_USB_DEVICE=d4|usb#vid_1#printer#{g}|1|MFG:KORVA;CMD:D4;MDL:KORVA PX-1;|{\"version\": \"0104\"}"};
    road("tarvick-usb", 0, L"RN USB PX", L"", L"TarvickUsbSim.exe", arrDevice);
    // The core checks no password of a USB device: not verified.
    road("tarvick-ulp-usb", -1, L"RN USB PX", std::wstring(L"/ULP ") + kDevicePassword, L"TarvickUsbSim.exe", arrDevice);
}

TEST_F(TarvickTest, UnlockPasswordRightAndWrong)
{
    KorvaNetPrinter printer;
    road("tarvick-ulp-right", 0, L"RN KorvaNet MX", std::wstring(L"/ULP ") + kDevicePassword);
    road("tarvick-ulp-wrong", -1, L"RN KorvaNet MX", L"/ULP wrong");
}

TEST_F(TarvickTest, PrinterWhoseVersionsCannotBeRead)
{
    // The simulated printer has SNMP switched off, so none of its versions is read: a device
    // of unknown version has no update, whatever the package's version (0105).
    TestPort port(kTcpIpMonitor, L"RNT_IP_LP", L"Standard TCP/IP Port");
    port.SetString(L"IPAddress", L"10.77.0.3");
    TestPrinter printer(L"RN TCP/IP LP", L"RNT_IP_LP");
    road("tarvick-unknown-version", 0, L"RN TCP/IP LP");
}

TEST_F(TarvickTest, HeaderOfAnEarlierRunIsNotCompared)
{
    KorvaNetPrinter printer;
    // The device's entry names lp.zip, whose header entry is header.rcx (the device's own
    // version); the work folder still holds an earlier run's lp.rcx of a far newer package.
    std::string strDatabase = AuthoredDatabase("database_firmware_rcx.dat");
    size_t nAt = strDatabase.find("/zip/mx4200.zip");
    ASSERT_NE(std::string::npos, nAt);
    strDatabase.replace(nAt, 15, "/zip/lp.zip");
    WriteTextFile(ServerFile("stale/dsc/du/01/DriverUpdateInfo.cti64"), strDatabase);
    WriteTextFile(ServerFile("stale/dsc/du/01/DriverUpdateInfo.cti63"), AuthoredDatabase("database_firmware.dat"));
    settings().SetString(L"URL", ServerBase() + L"/stale/dsc/du");
    std::wstring strFolder = m_strBase;
    for (const wchar_t* pszPart : {L"", L"\\Download", L"\\Fw_Database_Temp"})
    {
        strFolder += pszPart;
        CreateDirectoryW(strFolder.c_str(), nullptr);
    }
    WriteTextFile(strFolder + L"\\lp.rcx", "RCX\r\nTAMRI KORVA KorvaNet Form\r\n[A]\r\n1=\"1\"\r\n2=\"8\"\r\n"
                                          "3=\"KORVA MX-4200\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"9999\"\r\n5=\"4\"\r\n\x0c");
    road("tarvick-stale-header", static_cast<long>(0x80000000u), L"RN KorvaNet MX");
}

TEST_F(TarvickTest, NameWithoutHostIsNotAskedEvenAfterARedirect)
{
    // The namespace's hosts file gives the name the address 0.0.0.0, which reaches this
    // computer, where the update server listens, elsewhere than on Windows.
    KorvaNetPrinter printer;
    const std::wstring strNoHost = L"http://nohost.korva.test:" + ServerPort() + L"/run/dsc/du";
    struct Case
    {
        const char* pszName;
        std::wstring strUrl;
        size_t nRequests;
    };
    const Case cases[] = {{"named", strNoHost, 0}, {"redirected", ServerBase() + L"/moved?to=" + strNoHost, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        settings().SetString(L"URL", c.strUrl);
        ServerLog log;
        // The run ends with the download's code: the request failed.
        road("db-download-failed", -6, L"RN KorvaNet MX");
        EXPECT_EQ(c.nRequests, log.NewRequests().size());
    }
}

TEST_F(TarvickTest, TestModeAndWsdPort)
{
    KorvaNetPrinter printer;
    settings().SetString(L"FwDebug", L"KORVA MX-4200");
    road("tarvick-test-mode", 0, L"RN KorvaNet MX");
    settings().SetString(L"FwDebug", L"");
    // A WSD port ends the run once its port names an address.
    TestPort port(kTcpIpMonitor, L"WSD-mx-4200", L"Standard TCP/IP Port");
    port.SetString(L"IPAddress", kDeviceAddress);
    TestPrinter wsdPrinter(L"RN WSD MX", L"WSD-mx-4200");
    road("tarvick-wsd", 0, L"RN WSD MX");
}

// Tarvick.exe end to end under Wine against the real core, with devices and an update server
// whose texts carry line breaks and other control characters followed by keys of the result
// file: the file must hold exactly the keys of a run with the clean texts. The peers are
// tarvick_peers.py's (this test is part of TarvickTest.exe): the RNPC simulator changed through
// its control channel, snmpd's MIB device through korva_mib.py's STATUS file, the IEEE 1284.4
// device simulator through its options, and databases written into the update server.
#include "CheckerFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const DWORD kRunTimeoutMs = 120000;
const char kInjected[] = "\\r\\nUpdateTarget=fwu;\\r\\nParam=/evil\\r\\nErrorLog=x";

std::string peersState()
{
    return Narrow(EnvironmentValue(L"RN_PEERS_STATE"));
}

// Control commands for the RNPC simulator, whose UNIX control socket only the host side
// reaches: sim/simctl.py sends them, and the reset commands when the object goes.
class RnpcChange : public UnixMade
{
public:
    RnpcChange(const std::string& strCommands, const std::string& strReset)
    {
        std::string strSimctl = Narrow(EnvironmentValue(L"CHECKER_TEST_DATA")) + "/../../sim/simctl.py";
        // Its answers go to the state folder's simctl.log.
        std::string strSend = "/usr/bin/python3 " + ShellQuoted(strSimctl) + " " +
                              ShellQuoted("unix:" + Narrow(EnvironmentValue(L"RN_SIM_CONTROL"))) + " >> " +
                              ShellQuoted(peersState() + "/simctl.log") + " < ";
        WriteTextFile(WindowsPath(peersState() + "/change.jsonl"), strCommands + "\n");
        WriteTextFile(WindowsPath(peersState() + "/reset.jsonl"), strReset + "\n");
        Make(strSend + ShellQuoted(peersState() + "/change.jsonl"),
             strSend + ShellQuoted(peersState() + "/reset.jsonl"));
        EXPECT_TRUE(IsMade()) << strCommands;
    }
};

// The multifunction device of snmpd's MIB with other values (JSON of korva_mib.py's STATUS
// file, read at every request) while the object lives.
class MibChange
{
public:
    explicit MibChange(const std::string& strJson)
        : m_strPath(WindowsPath(Narrow(EnvironmentValue(L"RN_MIB_STATUS"))))
    {
        WriteTextFile(m_strPath, strJson);
    }
    ~MibChange() { DeleteFileW(m_strPath.c_str()); }
    MibChange(const MibChange&) = delete;
    MibChange& operator=(const MibChange&) = delete;

private:
    std::wstring m_strPath;
};

class TarvickHostilePeersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(EnvironmentValue(L"RN_MIB_STATUS").empty()) << "run this test through tarvick_peers.py";
        m_settings.SetString(L"URL", ServerBase() + L"/hostile/dsc/du");
        serveDatabases(AuthoredDatabase("database_firmware_rcx.dat"));
        m_port.SetDword(L"PrinterAddressType", 4);
        m_port.SetString(L"MacAddress", L"0026AB010203");
    }

    // The update server's first database; the second is the authored one.
    static void serveDatabases(const std::string& strRcxDatabase)
    {
        WriteTextFile(ServerFile("hostile/dsc/du/01/DriverUpdateInfo.cti64"), strRcxDatabase);
        WriteTextFile(ServerFile("hostile/dsc/du/01/DriverUpdateInfo.cti63"),
                      AuthoredDatabase("database_firmware.dat"));
    }

    // One run of the program on the printer: its exit code, and its result file compared with
    // expected/<name>.ini and free of control characters but its line ends.
    void run(const char* pszExpected, long nExitCode, const wchar_t* pszPrinter = L"RN KorvaNet MX",
             const wchar_t* pszProgram = L"Tarvick.exe", const std::vector<std::wstring>& arrEnv = {})
    {
        std::wstring strResult = m_temp.Path() + L"result" + std::to_wstring(++m_nRuns) + L".ini";
        std::wstring strCommand = Quote(BinFolder() + pszProgram) + L" /F " + Quote(pszPrinter) + L" /BFP " +
                                  Quote(m_temp.Path() + L"base") + L" /LFP " + Quote(strResult);
        EXPECT_EQ(nExitCode, RunProgram(strCommand, arrEnv, kRunTimeoutMs)) << pszExpected;
        KeyValueList expected = ExpectedResults(pszExpected);
        KeyValueList actual = ReadSection(strResult, "FWCheckerLog");
        EXPECT_EQ(expected, actual) << pszExpected << ": got\n" << Describe(actual);
        EXPECT_TRUE(HasOnlyLineEndControls(ReadTextFile(strResult))) << pszExpected;
    }

    CheckerSettings m_settings;
    TempFolder m_temp;
    int m_nRuns = 0;
    // The multifunction device on a KorvaNet port, named by its MAC address.
    TestPort m_port{kKorvaNetMonitor, L"RNT_KN_MX", L"KorvaNet Print Port"};
    TestPrinter m_printer{L"RN KorvaNet MX", L"RNT_KN_MX"};
};
} // namespace

TEST_F(TarvickHostilePeersTest, FirmwareVersionOverSnmp)
{
    // The device at the package's version 2.20, first as it is, then with keys after it.
    for (std::string strNumber : {std::string("2.20"), std::string("2.20") + kInjected})
    {
        SCOPED_TRACE(strNumber);
        MibChange mib(R"({"printerVersions": [{"Desc": "Firmware", "Number": ")" + strNumber +
                      R"(", "Attr": "40"}, {"Desc": "Engine", "Number": "1.30", "Attr": "00"}]})");
        run("tarvick-same-version", 0);
    }
}

TEST_F(TarvickHostilePeersTest, FirmwareVersionOfTheUsbVersionReply)
{
    TestPort port(kOtherMonitor, L"USB001", L"Virtual printer port for USB");
    TestPrinter printer(L"RN USB PX", L"USB001");
    // The printer at 0104, older than the package, as in the plain USB road; its version
    // reply ends at the last ";", so the keys go before it.
    std::wstring strDevice =
        L"RN_TARVICK_USB_DEVICE=d4|usb#vid_1#printer#{g}|1|MFG:KORVA;CMD:D4;MDL:KORVA PX-1;|"
        L"{\"version\": \"0104\\r\\nParam=/evil\\r\\nErrorLog=x\\r\\nUpdateTarget=fwu;\"}";
    run("tarvick-usb", 0, L"RN USB PX", L"TarvickUsbSim.exe", {strDevice});
}

TEST_F(TarvickHostilePeersTest, ModelNameOverRnpc)
{
    // No database section can name a model with a line break: the run ends as for any model
    // the database does not know.
    {
        RnpcChange rnpc(
            R"({"cmd": "state", "device": "mfp", "set": {"PrinterModelName": "KORVA MX-4200\r\nParam=/evil"}})",
            R"({"cmd": "reset", "device": "mfp"})");
        run("tarvick-unknown-model", -4);
    }
    // A model with another control character, which the update server's database lists.
    std::string strDatabase = AuthoredDatabase("database_firmware_rcx.dat");
    strDatabase.replace(strDatabase.find("[KORVA MX-4200;"), 15, "[KORVA MX-4200\x0bParam=/evil;");
    serveDatabases(strDatabase);
    RnpcChange rnpc(
        R"({"cmd": "state", "device": "mfp", "set": {"PrinterModelName": "KORVA MX-4200\u000bParam=/evil"}})",
        R"({"cmd": "reset", "device": "mfp"})");
    run("tarvick-foreign-model", -4);
}

TEST_F(TarvickHostilePeersTest, DatabaseValueWithControlCharacters)
{
    std::string strDatabase = AuthoredDatabase("database_firmware_rcx.dat");
    size_t nVersion = strDatabase.find("DriverVersion=2.20");
    ASSERT_NE(std::string::npos, nVersion);
    strDatabase.insert(nVersion + 18, "\x0cUpdateTarget=fwu;\x0bParam=/evil\x1c"
                                      "ErrorLog=x");
    serveDatabases(strDatabase);
    run("tarvick-korvanet-mac", 0);
}

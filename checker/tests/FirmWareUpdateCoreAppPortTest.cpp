// Printer port resolution with the real spooler and registry: printers of the test prefix on
// ports of the test port monitor, whose values lie under the port monitors' registry keys.
#include "CheckerFixture.h"
#include "FirmWareUpdateCoreApp.h"

#include <gtest/gtest.h>

namespace
{
struct Resolved
{
    std::wstring strAddress;
    int nKind;
};

Resolved resolve(const std::wstring& strPort)
{
    CFirmWareUpdateCoreApp app;
    Resolved result = {L"", -1};
    CString strAddress = L"stale";
    app.ResolvePortTarget(strPort.c_str(), strAddress, result.nKind);
    result.strAddress = strAddress.Str();
    return result;
}

const wchar_t kPortsRoot[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
} // namespace

TEST(FirmWareUpdateCoreAppPortTest, PrinterPortNameFromTheSpooler)
{
    TestPort port(kOtherMonitor, L"RNT_PORT_A", L"Local test port");
    TestPrinter printer(L"RN Port Printer", L"RNT_PORT_A");
    TestPrinter multi(L"RN Multi Printer", L"RNT_PORT_A,RNT_PORT_B");
    CFirmWareUpdateCoreApp app;
    CString strPort = L"stale";
    app.GetPrinterPortName(L"RN Port Printer", strPort);
    EXPECT_EQ(L"RNT_PORT_A", strPort.Str());
    app.GetPrinterPortName(L"RN Multi Printer", strPort);
    EXPECT_EQ(L"RNT_PORT_A,RNT_PORT_B", strPort.Str());
    app.GetPrinterPortName(L"RN No Such Printer", strPort);
    EXPECT_TRUE(strPort.IsEmpty());

    // A comma-separated list names no single port; names match exactly.
    CString strDescription;
    app.GetPortDescription(L"RNT_PORT_A", strDescription);
    EXPECT_EQ(L"Local test port", strDescription.Str());
    app.GetPortDescription(L"RNT_PORT_A,RNT_PORT_B", strDescription);
    EXPECT_TRUE(strDescription.IsEmpty());
    app.GetPortDescription(L"rnt_port_a", strDescription);
    EXPECT_TRUE(strDescription.IsEmpty());
    app.GetPortDescription(L"LPT1:", strDescription);
    EXPECT_FALSE(strDescription.IsEmpty());
}

TEST(FirmWareUpdateCoreAppPortTest, KorvaNetPorts)
{
    struct Case
    {
        const wchar_t* pszPort;
        DWORD nType; // 0: no PrinterAddressType value
        const wchar_t* pszMac;
        const wchar_t* pszIp;
        const wchar_t* pszHost;
        const wchar_t* pszAddress;
        int nKind;
    };
    const Case cases[] = {
        {L"KN_MAC", 4, L"001122334455", L"192.0.2.7", L"", L"001122334455", CONNECTION_MAC},
        // Type 4 without a MAC address: the IP address is not tried.
        {L"KN_MAC_EMPTY", 4, L"", L"192.0.2.7", L"", L"", -1},
        {L"KN_IP", 1, L"001122334455", L"192.0.2.8", L"localhost", L"192.0.2.8", CONNECTION_IP},
        // Type 1 never resolves a host name.
        {L"KN_IP_HOST", 1, L"", L"", L"localhost", L"", -1},
        // Type 2 takes the IP address before the host name, and the host name without one.
        {L"KN_IPHOST_BOTH", 2, L"", L"192.0.2.9", L"localhost", L"192.0.2.9", CONNECTION_IP},
        {L"KN_IPHOST_NAME", 2, L"", L"", L"localhost", L"127.0.0.1", CONNECTION_IP},
        {L"KN_IPHOST_BAD", 2, L"", L"", L"no-such-host.invalid", L"", -1},
        {L"KN_NO_TYPE", 0, L"001122334455", L"192.0.2.7", L"", L"", -1},
        {L"KN_TYPE_3", 3, L"001122334455", L"192.0.2.7", L"", L"", -1},
    };
    for (const Case& c : cases)
    {
        TestPort port(kKorvaNetMonitor, c.pszPort, L"KorvaNet Print Port");
        if (c.nType != 0)
        {
            port.SetDword(L"PrinterAddressType", c.nType);
        }
        port.SetString(L"MacAddress", c.pszMac);
        port.SetString(L"IPAddress", c.pszIp);
        port.SetString(L"PrinterAddress", c.pszHost);
        Resolved resolved = resolve(c.pszPort);
        EXPECT_EQ(std::wstring(c.pszAddress), resolved.strAddress) << Narrow(c.pszPort);
        EXPECT_EQ(c.nKind, resolved.nKind) << Narrow(c.pszPort);
    }
}

TEST(FirmWareUpdateCoreAppPortTest, OtherPortKinds)
{
    struct Case
    {
        const wchar_t* pszMonitor;
        const wchar_t* pszPort;
        const wchar_t* pszDescription;
        const wchar_t* pszIp;
        const wchar_t* pszHost;
        const wchar_t* pszAddress;
        int nKind;
    };
    const Case cases[] = {
        {kTcpIpMonitor, L"IP_192.0.2.20", L"Standard TCP/IP Port", L"192.0.2.20", L"localhost", L"192.0.2.20",
         CONNECTION_IP},
        {kTcpIpMonitor, L"IP_HOST", L"Standard TCP/IP Port", L"", L"localhost", L"127.0.0.1", CONNECTION_IP},
        {kTcpIpMonitor, L"IP_NOTHING", L"Standard TCP/IP Port", L"", L"", L"", -1},
        {kOtherMonitor, L"USB001", L"Virtual printer port for USB", nullptr, nullptr, L"USB001", CONNECTION_USB},
        {kOtherMonitor, L"WSD-0a1b", L"WSD Port", nullptr, nullptr, L"", -1},
        {kOtherMonitor, L"RNT_LOCAL", L"Local Port", nullptr, nullptr, L"", -1},
        // A KorvaNet description is handled as a KorvaNet port only, whatever else it names.
        {kOtherMonitor, L"KN_MIXED", L"KorvaNet TCP/IP USB Port", nullptr, nullptr, L"", -1},
    };
    for (const Case& c : cases)
    {
        TestPort port(c.pszMonitor, c.pszPort, c.pszDescription);
        if (c.pszIp != nullptr)
        {
            port.SetString(L"IPAddress", c.pszIp);
            port.SetString(L"HostName", c.pszHost);
        }
        Resolved resolved = resolve(c.pszPort);
        EXPECT_EQ(std::wstring(c.pszAddress), resolved.strAddress) << Narrow(c.pszPort);
        EXPECT_EQ(c.nKind, resolved.nKind) << Narrow(c.pszPort);
    }
    // A port the spooler does not know.
    EXPECT_EQ(L"", resolve(L"RNT_NOT_THERE").strAddress);
}

TEST(FirmWareUpdateCoreAppPortTest, RegistryReaders)
{
    ScopedRegistryKey key(HKEY_CURRENT_USER, L"software\\RNCheckerTest");
    key.SetString(L"Text", L"value");
    key.SetString(L"Empty", L"");
    key.SetString(L"Long", std::wstring(300, L'x'));
    // The buffer holds 259 characters and the terminator.
    const std::wstring str258(258, L'a'), str259(259, L'b'), str260(260, L'c');
    key.SetString(L"Text258", str258);
    key.SetString(L"Text259", str259);
    key.SetString(L"Text260", str260);
    key.SetDword(L"Number", 7);
    key.SetDword(L"Zero", 0);
    CFirmWareUpdateCoreApp app;
    struct StringCase
    {
        const wchar_t* pszKey;
        const wchar_t* pszValue;
        const wchar_t* pszExpected;
    };
    const StringCase strings[] = {
        {L"software\\RNCheckerTest", L"Text", L"value"},
        {L"software\\RNCheckerTest", L"Text258", str258.c_str()},
        {L"software\\RNCheckerTest", L"Text259", str259.c_str()},
        {L"software\\RNCheckerTest", L"Text260", L"before"},
        // A missing, empty, over-long or non-text value leaves the text as it was.
        {L"software\\RNCheckerTest", L"Missing", L"before"},
        {L"software\\RNCheckerTest", L"Empty", L"before"},
        {L"software\\RNCheckerTest", L"Long", L"before"},
        {L"software\\RNCheckerTest", L"Number", L"before"},
        // A key that does not open empties it.
        {L"software\\RNCheckerTest\\Nope", L"Text", L""},
    };
    for (const StringCase& c : strings)
    {
        CString strText = L"before";
        app.ReadRegistryString(HKEY_CURRENT_USER, c.pszKey, c.pszValue, strText);
        EXPECT_EQ(std::wstring(c.pszExpected), strText.Str()) << Narrow(c.pszValue);
    }
    struct DwordCase
    {
        const wchar_t* pszKey;
        const wchar_t* pszValue;
        DWORD nExpected;
    };
    const DwordCase dwords[] = {
        {L"software\\RNCheckerTest", L"Number", 7},
        {L"software\\RNCheckerTest", L"Zero", 99},
        {L"software\\RNCheckerTest", L"Missing", 99},
        {L"software\\RNCheckerTest", L"Text", 99},
        {L"software\\RNCheckerTest\\Nope", L"Number", 0},
    };
    for (const DwordCase& c : dwords)
    {
        DWORD nValue = 99;
        app.ReadRegistryDword(HKEY_CURRENT_USER, c.pszKey, c.pszValue, nValue);
        EXPECT_EQ(c.nExpected, nValue) << Narrow(c.pszValue);
    }
    // The tests run on 64-bit Wine, as 64-bit programs or as 32-bit ones through WoW64.
    EXPECT_TRUE(app.Is64BitOS());
    EXPECT_EQ(L"64", app.m_strWordSize.Str());
}

// The readers read the 64-bit registry view, where a 64-bit Windows keeps the spooler's
// keys, also in a 32-bit checker, whose own view of HKLM\Software is Wow6432Node.
TEST(FirmWareUpdateCoreAppPortTest, RegistryReadersReadThe64BitView)
{
    ScopedRegistryKey key(HKEY_LOCAL_MACHINE, L"Software\\RNCheckerTest");
    key.SetString(L"Text", L"64-bit view");
    key.SetDword(L"Number", 64);
    CFirmWareUpdateCoreApp app;
    CString strText;
    app.ReadRegistryString(HKEY_LOCAL_MACHINE, L"Software\\RNCheckerTest", L"Text", strText);
    EXPECT_EQ(L"64-bit view", strText.Str());
    DWORD nValue = 0;
    app.ReadRegistryDword(HKEY_LOCAL_MACHINE, L"Software\\RNCheckerTest", L"Number", nValue);
    EXPECT_EQ(64u, nValue);
}

// The demo of tools/demo: one Tarvick.exe run for a printer on a KorvaNet port, in the prefix and
// namespace that tarvick_peers.py made, with the simulated multifunction device behind the port.
#include "CheckerFixture.h"

#include <cstdio>

namespace
{
void show(const char* pszTitle, const std::string& strText)
{
    std::printf("== %s\n%s", pszTitle, strText.c_str());
    if (!strText.empty() && strText.back() != '\n')
    {
        std::printf("\n");
    }
}

std::string withoutCarriageReturns(std::string str)
{
    std::string strOut;
    for (char ch : str)
    {
        if (ch != '\r')
        {
            strOut += ch;
        }
    }
    return strOut;
}
} // namespace

int wmain()
{
    if (EnvironmentValue(L"RN_SIM_CONTROL").empty())
    {
        std::fprintf(stderr, "TarvickDemo.exe runs inside tarvick_peers.py (see tools/demo)\n");
        return 2;
    }
    // The update server hands out the two firmware databases; the checker is pointed at it.
    CheckerSettings settings;
    settings.SetString(L"URL", ServerBase() + L"/run/dsc/du");
    WriteTextFile(ServerFile("run/dsc/du/01/DriverUpdateInfo.cti64"), AuthoredDatabase("database_firmware_rcx.dat"));
    WriteTextFile(ServerFile("run/dsc/du/01/DriverUpdateInfo.cti63"), AuthoredDatabase("database_firmware.dat"));

    // The printer, on a KorvaNet port that names the device by its MAC address.
    TestPort port(kKorvaNetMonitor, L"KN_0026AB010203", L"KorvaNet Print Port");
    port.SetDword(L"PrinterAddressType", 4);
    port.SetString(L"MacAddress", L"0026AB010203");
    TestPrinter printer(L"Korva MX-4200", L"KN_0026AB010203");

    TempFolder temp;
    std::wstring strResult = temp.Path() + L"result.ini";
    std::wstring strCommand = Quote(BinFolder() + L"Tarvick.exe") + L" /F \"Korva MX-4200\" /BFP " +
                              Quote(temp.Path() + L"base") + L" /LFP " + Quote(strResult) + L" /LID EN";
    show("Tarvick.exe's command line", Narrow(strCommand));
    ServerLog log;
    long nExitCode = RunProgram(strCommand, {}, 120000);
    std::string strRequests;
    for (const std::string& strLine : log.NewRequests())
    {
        strRequests += strLine + "\n";
    }
    show("what it asked the update server", strRequests);
    show("its exit code", std::to_string(nExitCode));
    show("its result file", withoutCarriageReturns(ReadTextFile(strResult)));
    return nExitCode == 0 ? 0 : 1;
}

// Tarvick.exe's own command line, read from outside while the program waits for the update
// server (in tarvick_peers.py's namespace, as part of TarvickTest.exe): the /ULP password has
// left it once the program has parsed it.
#include "CheckerFixture.h"

#include <gtest/gtest.h>
#include <winternl.h>

namespace
{
// The command line of a running process, as its process parameters hold it (the buffer that
// GetCommandLineW answers there).
std::wstring processCommandLine(HANDLE hProcess)
{
    typedef NTSTATUS(NTAPI * QueryFunction)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    QueryFunction pQuery = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    if (pQuery == nullptr || pQuery(hProcess, ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 ||
        !ReadProcessMemory(hProcess, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) ||
        !ReadProcessMemory(hProcess, peb.ProcessParameters, &parameters, sizeof(parameters), nullptr))
    {
        return std::wstring();
    }
    std::wstring strLine(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!strLine.empty() && !ReadProcessMemory(hProcess, parameters.CommandLine.Buffer, &strLine[0],
                                               parameters.CommandLine.Length, nullptr))
    {
        return std::wstring();
    }
    return strLine;
}
} // namespace

TEST(TarvickCommandLineTest, UnlockPasswordLeavesItOnceParsed)
{
    // The first database is held back until the test has looked: by its request the program
    // has parsed its command line.
    CheckerSettings settings;
    DeleteFileW(ServerFile("release/ulp").c_str());
    settings.SetString(L"URL", ServerBase() + L"/hold/ulp/nothing/dsc/du");
    TempFolder temp;
    std::wstring strLine = Quote(BinFolder() + L"Tarvick.exe") + L" /F \"RN No Printer\" /BFP " +
                           Quote(temp.Path() + L"base") + L" /LFP " + Quote(temp.Path() + L"result.ini") +
                           L" /ULP pw-on-the-line";
    ServerLog log;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(StartOnceMoreAfterInternalError(
        [&] {
            return CreateProcessW(nullptr, &strLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process);
        }))
        << GetLastError();
    const DWORD nStart = GetTickCount();
    while (GetTickCount() - nStart < TestWaitMs(20000) && log.NewRequests().empty())
    {
        Sleep(50);
    }
    EXPECT_FALSE(log.NewRequests().empty()) << "the program asked the server nothing";
    std::wstring strSeen = processCommandLine(process.hProcess);
    WriteTextFile(ServerFile("release/ulp"), "released\n");
    // Nothing is there: the download fails with the server's 404.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, TestWaitMs(60000)));
    DWORD nExitCode = 0;
    GetExitCodeProcess(process.hProcess, &nExitCode);
    EXPECT_EQ(-3, static_cast<long>(nExitCode));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    EXPECT_NE(std::wstring::npos, strSeen.find(L"Tarvick.exe\" /F \"RN No Printer\" /BFP "))
        << Narrow(strSeen);
    EXPECT_NE(std::wstring::npos, strSeen.find(L" /ULP ")) << Narrow(strSeen);
    EXPECT_EQ(std::wstring::npos, strSeen.find(L"pw-on-the-line")) << Narrow(strSeen);
}

// The launcher run: Selvane.exe on control files with package folders and installer
// stand-ins, and the worker's message and timer sequence seen through the window object.
// ctest-timeout: 240
#include "LangControl.h"
#include "ProgramTestFixture.h"
#include "Resource.h"
#include "RunUpdaterApp.h"
#include "WinThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
// One section of a control file. The name goes between the brackets and the body follows
// unchanged, so a body must end its own lines with "\r\n", or the next header would join its last
// line. An empty body makes a section without keys.
struct Target
{
    std::string strName;
    std::string strBody;
};

// A control file listing strUpdateTarget, with the given target sections and more lines of
// the main section.
std::wstring writeControlFile(const TempFolder& temp, const std::string& strUpdateTarget,
                              const std::vector<Target>& arrTargets, const std::string& strCoreLines = "")
{
    // The extra lines stand between UpdateTarget and the first target section, which is what puts
    // them in the main section. They need their own line ends too.
    std::string strText = "[QuillmateCore]\r\nUpdateTarget=" + strUpdateTarget + "\r\n" + strCoreLines;
    // The sections are written in the order of arrTargets, which need not be the order of
    // strUpdateTarget. A test can so tell the listed order from the order in the file.
    for (const Target& target : arrTargets)
    {
        strText += "[" + target.strName + "]\r\n" + target.strBody;
    }
    std::wstring strPath = temp.Path() + L"control.ini";
    WriteTextFile(strPath, strText);
    return strPath;
}

// The text ends with a line break, so a caller can append more keys to the same section, as
// several tests do with "Installer=...".
std::string section(const std::wstring& strPackage, const std::string& strParam,
                    const std::string& strProduct)
{
    return "ExpandFolder=" + Narrow(strPackage) + "\r\nParam=" + strParam + "\r\nProductName=" + strProduct +
           "\r\n";
}

// A package folder "pkg" whose installer is the stand-in as Setup.exe.
std::wstring makePackage(const TempFolder& temp)
{
    // The path keeps its trailing backslash: callers append "Setup.exe" directly and pass that
    // path to ReadInstallerRecords to learn which runs took place.
    std::wstring strPackage = temp.Make(L"pkg\\");
    CopyInstaller(strPackage + L"Setup.exe");
    return strPackage;
}

// Returns the launcher's own exit code. The tests expect 0 even when a target fails or no run can
// start, so an installer's result has to be read from the control file. Callers quote the paths
// inside strArguments themselves.
long runSelvane(const std::wstring& strArguments)
{
    return RunProgram(Quote(BinFolder() + L"Selvane.exe") + L" " + strArguments);
}

// The event carries only an address in the launcher's memory, so the text is copied from there.
// This has to happen before ContinueDebugEvent, while the launcher is still stopped at the call
// and the text is sure to exist.
std::string debugString(HANDLE hProcess, const OUTPUT_DEBUG_STRING_INFO& info)
{
    size_t nChars = info.nDebugStringLength;
    // The length counts characters, so wide text needs twice as many bytes. The buffer starts as
    // zeros: if the read fails, the cut at the first zero below leaves an empty line and no
    // garbage.
    std::string strBytes(nChars * (info.fUnicode ? 2 : 1), '\0');
    SIZE_T nRead = 0;
    ReadProcessMemory(hProcess, info.lpDebugStringData, &strBytes[0], strBytes.size(), &nRead);
    std::string strText =
        info.fUnicode ? Narrow(std::wstring(reinterpret_cast<const wchar_t*>(strBytes.data()), nChars))
                      : strBytes;
    // Drops the terminator and what follows it, then the line ends in whatever mix they come:
    // "text\r\n" and "text\n" both become "text".
    strText.erase(std::find(strText.begin(), strText.end(), '\0'), strText.end());
    while (!strText.empty() && (strText.back() == '\n' || strText.back() == '\r'))
    {
        strText.pop_back();
    }
    return strText;
}

// Selvane.exe run as this test's debuggee, so that its trace lines (OutputDebugString)
// reach the test; onTick gets its process handle every few milliseconds while it runs.
struct TracedRun
{
    // Stays at this value when the process cannot be started, so a check for exit code 0 fails
    // then as well.
    long nExitCode = -1000;
    std::vector<std::string> arrTrace;

    // The part must lie within one trace line; text spread over two lines is not found.
    bool Traced(const std::string& strPart) const
    {
        return std::any_of(arrTrace.begin(), arrTrace.end(),
                           [&](const std::string& strLine)
                           { return strLine.find(strPart) != std::string::npos; });
    }
};

// The calling thread is the debugger: it starts the launcher, waits for its debug events, answers
// them and collects the trace until the exit event. Windows delivers debug events to the thread
// that created the process, so the loop cannot move to another one. onTick runs on this thread
// too, and a slow onTick holds the launcher up at its next event.
TracedRun runSelvaneTraced(const std::wstring& strArguments, const std::function<void(HANDLE)>& onTick)
{
    TracedRun run;
    std::wstring strLine = Quote(BinFolder() + L"Selvane.exe") + L" " + strArguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence the modifiable buffer.
    // DEBUG_ONLY_THIS_PROCESS keeps the installers that the launcher starts out of the debugging,
    // so the exit event below can only be the launcher's.
    if (!CreateProcessW(nullptr, &strLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &startup, &process))
    {
        ADD_FAILURE() << "cannot start Selvane.exe: error " << GetLastError();
        return run;
    }
    // The thread handle is not needed. The process handle is kept until the loop ends, for reading
    // trace text, for onTick and for the kill after the time limit.
    CloseHandle(process.hThread);
    DWORD nStart = GetTickCount();
    bool bEnded = false;
    while (!bEnded)
    {
        DEBUG_EVENT event = {};
        // The short wait lets onTick run about every 20 ms even while the launcher produces no
        // debug events, for example while it waits for an installer.
        if (WaitForDebugEvent(&event, 20))
        {
            DWORD nContinue = DBG_CONTINUE;
            switch (event.dwDebugEventCode)
            {
                case CREATE_PROCESS_DEBUG_EVENT:
                    // The file handles that come with the process and DLL events belong to the
                    // debugger. Left open, they would pile up and keep those files in use after
                    // the run.
                    if (event.u.CreateProcessInfo.hFile != nullptr)
                    {
                        CloseHandle(event.u.CreateProcessInfo.hFile);
                    }
                    break;
                case LOAD_DLL_DEBUG_EVENT:
                    if (event.u.LoadDll.hFile != nullptr)
                    {
                        CloseHandle(event.u.LoadDll.hFile);
                    }
                    break;
                case OUTPUT_DEBUG_STRING_EVENT:
                    run.arrTrace.push_back(debugString(process.hProcess, event.u.DebugString));
                    break;
                case EXCEPTION_DEBUG_EVENT:
                    // The program's own exceptions are its own to handle.
                    if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    {
                        nContinue = DBG_EXCEPTION_NOT_HANDLED;
                    }
                    break;
                case EXIT_PROCESS_DEBUG_EVENT:
                    run.nExitCode = static_cast<long>(event.u.ExitProcess.dwExitCode);
                    // Ends the loop only after the ContinueDebugEvent below, which the exit event
                    // needs as well for the process to go away completely.
                    bEnded = true;
                    break;
                default:
                    break;
            }
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, nContinue);
        }
        // A launcher that hangs is killed, but the loop goes on, because the kill itself arrives
        // as an exit event, with code 1. Resetting nStart gives that event a full waiting time
        // before another kill is tried.
        if (!bEnded && GetTickCount() - nStart > TestWaitMs(120000))
        {
            ADD_FAILURE() << "Selvane.exe did not end";
            TerminateProcess(process.hProcess, 1);
            nStart = GetTickCount();
        }
        if (!bEnded)
        {
            onTick(process.hProcess);
        }
    }
    CloseHandle(process.hProcess);
    return run;
}

// An installer stand-in may outlive the launcher that started it: its file can go once it
// has ended.
void waitForInstallerEnd(const std::wstring& strInstaller)
{
    // Windows refuses to delete the file of a running program, so a successful delete is the sign
    // that the installer has ended. After the time limit the function returns without reporting a
    // failure, and after a success the package has no installer any more.
    const DWORD nStart = GetTickCount();
    while (GetTickCount() - nStart < TestWaitMs(10000) && !DeleteFileW(strInstaller.c_str()))
    {
        Sleep(50);
    }
}
} // namespace

TEST(RunUpdaterAppTest, RunsTargetsInOrderAndWritesEachCode)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    // The sections stand in the order C, A, B while the list says A,B,C, so only a run by the list
    // gives the expected records. The third code does not fit a signed 32-bit number: 3221225477 -
    // 4294967296 = -1073741819, which is what the control file must show.
    std::wstring strControl = writeControlFile(temp, "A,B,C",
                                               {{"C", section(strPackage, "/exit=3221225477 third", "Gamma")},
                                                {"A", section(strPackage, "/exit=1 first", "Alpha")},
                                                {"B", section(strPackage, "/exit=-1 second", "Beta")}});
    DWORD nStart = GetTickCount();
    EXPECT_EQ(0, runSelvane(L"/LFP " + Quote(strControl) + L" /PSM"));
    // The worker pauses 2 s after the last target, window or not.
    EXPECT_GE(GetTickCount() - nStart, 2000u);

    IniContent ini = ParseIni(ReadTextFile(strControl));
    EXPECT_EQ("1", ini["A"]["Installer"]);
    EXPECT_EQ("-1", ini["B"]["Installer"]);
    EXPECT_EQ("-1073741819", ini["C"]["Installer"]);
    // The main section gets a result only when no run can start, as RunsThatCannotStart checks;
    // here the list was usable, so it must have none.
    EXPECT_EQ(0u, ini["QuillmateCore"].count("Installer"));
    std::vector<InstallerRecord> records = ReadInstallerRecords(strPackage + L"Setup.exe");
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("/exit=1 first", records[0].strArgs);
    EXPECT_EQ("/exit=-1 second", records[1].strArgs);
    EXPECT_EQ("/exit=3221225477 third", records[2].strArgs);
}

// The six names take different paths: "First" runs and gives 0, the empty name and "Gone" are
// passed over, "Empty" has no folder and gets 3, "NoPackage" names a folder that does not exist
// and gets 259, and " last " finds [Last] and gives 5. Two installers start in all.
TEST(RunUpdaterAppTest, UnusableTargetsGetTheirCodeAndTheRunGoesOn)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    // The last name as the private-profile functions take it: without the space around it,
    // whatever the case of its letters.
    std::wstring strControl = writeControlFile(temp, "First,,Gone,Empty,NoPackage, last ",
                                               {{"First", section(strPackage, "/exit=0", "One")},
                                                {"Empty", "ExpandFolder=\r\nProductName=Nothing\r\n"},
                                                {"NoPackage", section(temp.Path() + L"absent", "", "Absent")},
                                                {"Last", section(strPackage, "/exit=5", "Five")}});
    EXPECT_EQ(0, runSelvane(L"/PSM /W 1F /LFP " + Quote(strControl)));
    IniContent ini = ParseIni(ReadTextFile(strControl));
    // No section is made for a name the control file does not have, the empty one included
    // (the system would put a nameless one before the first section).
    for (const char* pszAbsent : {"", "Gone"})
    {
        EXPECT_EQ(0u, ini.count(pszAbsent)) << pszAbsent;
    }
    EXPECT_EQ("0", ini["First"]["Installer"]);
    EXPECT_EQ("3", ini["Empty"]["Installer"]);
    EXPECT_EQ("259", ini["NoPackage"]["Installer"]);
    EXPECT_EQ("5", ini["Last"]["Installer"]);
    EXPECT_EQ(0u, ini["QuillmateCore"].count("Installer"));
    EXPECT_EQ(2u, ReadInstallerRecords(strPackage + L"Setup.exe").size());
}

TEST(RunUpdaterAppTest, NamelessTargetsLeaveTheKeysBeforeTheFirstSectionAlone)
{
    // The system reads and writes the keys before the first section for a section named
    // "", which a name of blanks becomes: they are no target, whatever those keys hold.
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    struct Case
    {
        const char* pszName;
        std::string strLeading;
    };
    // Three kinds of leading keys: unrelated ones, a result that clearing must not remove, and a
    // complete package. If a blank name were taken as a target, the third case would start an
    // additional installer with "/exit=77 stray" and fail the count of two records.
    const Case cases[] = {{"plain keys", "Note=front end\r\n"},
                          {"an earlier result", "Note=front end\r\nInstaller=1000\r\n"},
                          {"a package", section(strPackage, "/exit=77 stray", "Stray")}};
    for (const Case& c : cases)
    {
        // Two of the names are blank: one is empty, the other consists of two spaces.
        std::wstring strControl = writeControlFile(temp, "First,,Gone,  ,Last",
                                                   {{"First", section(strPackage, "/exit=1", "One")},
                                                    {"Last", section(strPackage, "/exit=2", "Two")}});
        // writeControlFile begins with the main section, so the leading keys are put in front of
        // its finished text.
        WriteTextFile(strControl, c.strLeading + ReadTextFile(strControl));
        EXPECT_EQ(0, runSelvane(L"/PSM /LFP " + Quote(strControl))) << c.pszName;

        const std::string strText = ReadTextFile(strControl);
        // Everything before the first bracket must be exactly the leading keys, so a key added,
        // removed or changed there is noticed.
        EXPECT_EQ(c.strLeading, strText.substr(0, strText.find('['))) << c.pszName;
        IniContent ini = ParseIni(strText);
        EXPECT_EQ("1", ini["First"]["Installer"]) << c.pszName;
        EXPECT_EQ("2", ini["Last"]["Installer"]) << c.pszName;
        EXPECT_EQ(0u, ini.count("Gone")) << c.pszName;
        EXPECT_EQ(0u, ini["QuillmateCore"].count("Installer")) << c.pszName;
        std::vector<InstallerRecord> records = ReadInstallerRecords(strPackage + L"Setup.exe");
        ASSERT_EQ(2u, records.size()) << c.pszName;
        EXPECT_EQ("/exit=1", records[0].strArgs) << c.pszName;
        EXPECT_EQ("/exit=2", records[1].strArgs) << c.pszName;
        // The cases share one package folder, and the records are kept in this log. Without the
        // delete, the second case would count four records where it expects two.
        DeleteFileW((strPackage + L"Setup.exe.log").c_str());
    }
}

TEST(RunUpdaterAppTest, EachResultGoesWhereTheFileHasSectionsWhenItIsWritten)
{
    // While A's installer runs, the front end adds B's section and removes C's: B's
    // installer runs and B gets its result; C's section is not made again for its code.
    // D's section is there, without keys: it gets its code.
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    const std::string strControl = Narrow(temp.Path() + L"control.ini");
    // The trailing backslash is cut because the folder becomes the end of a quoted argument. Under
    // the Windows command-line rules a backslash before the closing quote would escape it, and
    // this argument would run into the next.
    const std::string strFolder = Narrow(strPackage.substr(0, strPackage.size() - 1));
    std::string strChanges;
    // The parts are section, key and value, so three of the changes build up section B. A section
    // name alone, as for "C", removes that section. Each change becomes one quoted /ini argument
    // of A's installer, which keeps a path with blanks together.
    for (const std::string& strChange : {"B|ExpandFolder|" + strFolder, std::string("B|Param|/exit=7"),
                                         std::string("B|ProductName|Beta"), std::string("C")})
    {
        strChanges += "\"/ini=" + strControl + "|" + strChange + "\" ";
    }
    std::wstring strPath = writeControlFile(temp, "A,B,C,D",
                                            {{"A", section(strPackage, strChanges + "/exit=5", "Alpha")},
                                             {"C", section(strPackage, "/exit=8", "Gamma")},
                                             {"D", ""}});
    EXPECT_EQ(0, runSelvane(L"/LFP " + Quote(strPath) + L" /PSM"));

    IniContent ini = ParseIni(ReadTextFile(strPath));
    EXPECT_EQ("5", ini["A"]["Installer"]);
    EXPECT_EQ("Beta", ini["B"]["ProductName"]);
    // B has no section when the launcher starts. Its result shows that a target's keys are read
    // when its turn comes, and not from a copy taken at the start.
    EXPECT_EQ("7", ini["B"]["Installer"]);
    EXPECT_EQ(0u, ini.count("C"));
    EXPECT_EQ("3", ini["D"]["Installer"]);
    std::vector<InstallerRecord> records = ReadInstallerRecords(strPackage + L"Setup.exe");
    // Only A and B start an installer: C has lost its section by its turn, and D has no folder,
    // which gives the code 3 above.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("/exit=7", records[1].strArgs);
}

TEST(RunUpdaterAppTest, RunsThatCannotStart)
{
    struct Case
    {
        const char* pszName;
        const char* pszContent; // null: no file
    };
    // With "no sections", UpdateTarget stands before the first section and so is no key of the
    // main section. In "no UpdateTarget", [A] has a folder but nobody lists it, so it must neither
    // run nor get a result.
    const Case cases[] = {{"missing file", nullptr},
                          {"no sections", "UpdateTarget=A\r\n"},
                          {"no UpdateTarget", "[QuillmateCore]\r\nOther=1\r\n[A]\r\nExpandFolder=C:\\\r\n"},
                          {"empty UpdateTarget", "[QuillmateCore]\r\nUpdateTarget=\r\n"}};
    for (const Case& c : cases)
    {
        TempFolder temp;
        std::wstring strControl = temp.Path() + L"control.ini";
        if (c.pszContent != nullptr)
        {
            WriteTextFile(strControl, c.pszContent);
        }
        EXPECT_EQ(0, runSelvane(L"/LFP " + Quote(strControl) + L" /PSM")) << c.pszName;
        IniContent ini = ParseIni(ReadTextFile(strControl));
        // The code goes to the main section, since there is no target to hold it. For the missing
        // file this also means that writing the result creates the file.
        EXPECT_EQ("3", ini["QuillmateCore"]["Installer"]) << c.pszName;
        EXPECT_EQ(0u, ini["A"].count("Installer")) << c.pszName;
    }
}

TEST(RunUpdaterAppTest, LongListsAndParametersRunWhole)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    // Twelve names of 24 characters: 299 characters in all. The last target's parameters
    // are 280 characters, its exit code at their end. Every section holds an earlier run's
    // result, and so does the main section.
    const std::string strLongParam = "/note=" + std::string(266, 'x') + " /exit=9";
    ASSERT_EQ(280u, strLongParam.size());
    std::vector<Target> arrTargets;
    std::string strNames;
    for (int i = 1; i <= 12; i++)
    {
        char szName[32];
        snprintf(szName, sizeof(szName), "Korva_Firmware_Target_%02d", i);
        std::string strParam = i == 12 ? strLongParam : "/exit=" + std::to_string(i);
        // The old result 1000 differs from all codes expected here, so a result left over from
        // before cannot pass for a new one.
        arrTargets.push_back({szName, section(strPackage, strParam, szName) + "Installer=1000\r\n"});
        strNames += (i == 1 ? "" : ",") + std::string(szName);
    }
    // 12 names of 24 characters and 11 commas: 288 + 11 = 299.
    ASSERT_EQ(299u, strNames.size());
    std::wstring strControl = writeControlFile(temp, strNames, arrTargets, "Installer=3\r\n");
    EXPECT_EQ(0, runSelvane(L"/LFP " + Quote(strControl) + L" /PSM"));

    IniContent ini = ParseIni(ReadTextFile(strControl));
    // Twelve targets and the main section. A list cut in the middle of a name could lead to a
    // section for the shortened name, which would raise the count.
    EXPECT_EQ(13u, ini.size()) << "a section was made";
    EXPECT_EQ(0u, ini["QuillmateCore"].count("Installer"));
    for (int i = 1; i <= 12; i++)
    {
        EXPECT_EQ(i == 12 ? "9" : std::to_string(i), ini[arrTargets[i - 1].strName]["Installer"]) << i;
    }
    std::vector<InstallerRecord> records = ReadInstallerRecords(strPackage + L"Setup.exe");
    ASSERT_EQ(12u, records.size());
    EXPECT_EQ(strLongParam, records[11].strArgs);
}

TEST(RunUpdaterAppTest, ValuesAreReadWholeWhateverTheirLength)
{
    // Most of the lengths lie on both sides of 255, 260 and 2048. A private-profile read that
    // fills its buffer returns the same count whether the value just fitted or was cut, so such
    // edges are where a character gets lost.
    for (size_t nLength : {1u, 254u, 255u, 256u, 259u, 260u, 2047u, 2048u, 5000u})
    {
        TempFolder temp;
        std::string strFolder(nLength, 'f');
        std::string strParam(nLength, 'p');
        std::string strProduct(nLength, 'n');
        std::wstring strControl =
            writeControlFile(temp, std::string(nLength, 't'),
                             {{"T", "ExpandFolder=" + strFolder + "\r\nParam=" + strParam +
                                        "\r\nProductName=" + strProduct + "\r\n"}});
        // Calls the two readers directly, without a launcher process. Both return 0 for success
        // and fill their argument; a target's record holds the folder, the parameters and the
        // product name, in that order. Section T is read by its own name, so the long list value
        // need not name it.
        CRunUpdaterApp app;
        CString strTargets;
        ASSERT_EQ(0, app.ReadUpdateTarget(strControl.c_str(), strTargets)) << nLength;
        CStringArray arrRecord;
        ASSERT_EQ(0, app.ReadTarget(arrRecord, strControl.c_str(), L"T")) << nLength;
        ASSERT_EQ(3, arrRecord.GetSize());
        const std::string expected[] = {std::string(nLength, 't'), strFolder, strParam, strProduct};
        const CString read[] = {strTargets, arrRecord[0], arrRecord[1], arrRecord[2]};
        for (int i = 0; i < 4; i++)
        {
            // Compared inside EXPECT_TRUE, so that a failure prints the length that was read and
            // not thousands of characters.
            EXPECT_TRUE(expected[i] == Narrow(read[i].Str()))
                << "value " << i << " of " << nLength << " characters read as " << read[i].GetLength();
        }
    }
}

TEST(RunUpdaterAppTest, FailedResultWriteIsTriedAgain)
{
    // The control file is held open without write sharing by another process (this test)
    // from the installer's start: released while the launcher still tries, or kept until
    // the launcher has ended.
    struct Case
    {
        const char* pszName;
        DWORD nHoldMs;         // 0: kept
        const char* pszResult; // null: no Installer at all
        const char* pszOutcome;
    };
    const Case cases[] = {{"released", 2000, "5", "written at try"}, {"kept", 0, nullptr, "given up"}};
    for (const Case& c : cases)
    {
        TempFolder temp;
        std::wstring strPackage = makePackage(temp);
        // The installer sleeps for a second after the launcher has started it, which leaves time
        // to take hold of the file before its result is written. The old Installer=0 must be gone
        // by then, or the "kept" case would still find it at the end.
        std::wstring strControl = writeControlFile(
            temp, "A", {{"A", section(strPackage, "/sleep=1000 /exit=5", "Alpha") + "Installer=0\r\n"}});
        HANDLE hHeld = INVALID_HANDLE_VALUE;
        DWORD nHeldAt = 0;
        auto hold = [&](HANDLE)
        {
            // The installer's record is the signal to lock the file. Locking it earlier could also
            // block the launcher's removal of the old result. If the open fails, nHeldAt stays 0
            // and the next tick tries again.
            if (nHeldAt == 0 && !ReadInstallerRecords(strPackage + L"Setup.exe").empty())
            {
                // Sharing for reading only: the launcher can still read the control file, but an
                // open for writing fails as long as this handle exists.
                hHeld = CreateFileW(strControl.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    0, nullptr);
                nHeldAt = hHeld != INVALID_HANDLE_VALUE ? GetTickCount() : 0;
            }
            // The installer ends about 1000 ms after it starts, so the first write falls well
            // inside the 2000 ms hold and fails, and a later try succeeds. With nHoldMs 0 the
            // handle is not released here.
            if (hHeld != INVALID_HANDLE_VALUE && c.nHoldMs != 0 && GetTickCount() - nHeldAt >= c.nHoldMs)
            {
                CloseHandle(hHeld);
                hHeld = INVALID_HANDLE_VALUE;
            }
        };
        TracedRun run = runSelvaneTraced(L"/LFP " + Quote(strControl) + L" /PSM", hold);
        // In the "kept" case the handle is still open at this point. The launcher has ended, so no
        // write of its own can follow the release.
        if (hHeld != INVALID_HANDLE_VALUE)
        {
            CloseHandle(hHeld);
        }
        // If the file was never held, the checks below would prove nothing about a failed write.
        ASSERT_NE(0u, nHeldAt) << c.pszName;
        EXPECT_EQ(0, run.nExitCode) << c.pszName;

        IniContent ini = ParseIni(ReadTextFile(strControl));
        if (c.pszResult != nullptr)
        {
            EXPECT_EQ(c.pszResult, ini["A"]["Installer"]) << c.pszName;
        }
        else
        {
            EXPECT_EQ(0u, ini["A"].count("Installer")) << c.pszName;
        }
        // Both lines are expected in both cases: the first write has to fail even where a later
        // one succeeds.
        EXPECT_TRUE(run.Traced("[A] Installer=5") && run.Traced("trying again")) << c.pszName;
        EXPECT_TRUE(run.Traced(c.pszOutcome)) << c.pszName;
    }
}

TEST(RunUpdaterAppTest, KilledRunLeavesNoEarlierResult)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    std::wstring strControl =
        writeControlFile(temp, "A,B",
                         {{"A", section(strPackage, "/sleep=1500 /exit=5", "Alpha") + "Installer=0\r\n"},
                          {"B", section(strPackage, "/exit=6", "Beta") + "Installer=0\r\n"}},
                         "Installer=3\r\n");
    bool bKilled = false;
    auto kill = [&](HANDLE hProcess)
    {
        // The kill comes once A's installer has recorded its start, within its 1500 ms sleep, so A
        // has no new result yet and B has not had its turn. A kill that fails leaves bKilled false
        // and is tried again at the next tick.
        if (!bKilled && !ReadInstallerRecords(strPackage + L"Setup.exe").empty())
        {
            bKilled = TerminateProcess(hProcess, 1) != FALSE;
        }
    };
    runSelvaneTraced(L"/LFP " + Quote(strControl) + L" /PSM", kill);
    ASSERT_TRUE(bKilled);
    IniContent ini = ParseIni(ReadTextFile(strControl));
    for (const char* pszSection : {"QuillmateCore", "A", "B"})
    {
        // B's old result must be gone as well, although B never ran: the old results of the whole
        // list are cleared before the first installer starts. After a kill, a missing result
        // therefore means that the target did not finish.
        EXPECT_EQ(0u, ini[pszSection].count("Installer")) << pszSection;
    }
    waitForInstallerEnd(strPackage + L"Setup.exe");
}

TEST(RunUpdaterAppTest, LargeControlFileIsListedOnceAndEveryTargetGetsItsCode)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    std::vector<Target> arrTargets;
    std::string strNames;
    for (int i = 0; i < 8; i++)
    {
        std::string strName = "T" + std::to_string(i);
        arrTargets.push_back({strName, section(strPackage, "/exit=" + std::to_string(10 + i), strName)});
        strNames += (i == 0 ? "" : ",") + strName;
    }
    // A section whose name alone fills 4 MB: listing the names takes a buffer that large.
    arrTargets.push_back({std::string(4 << 20, 'N'), "k=v\r\n"});
    // The long-named section is in the file but not in the list, so it makes the listing of names
    // large without being a target. The eight real targets must still get the codes 10 to 17.
    std::wstring strControl = writeControlFile(temp, strNames, arrTargets);
    // A listing per target with a buffer grown by a fixed step took minutes here.
    DWORD nStart = GetTickCount();
    EXPECT_EQ(0, RunProgram(Quote(BinFolder() + L"Selvane.exe") + L" /LFP " + Quote(strControl) + L" /PSM",
                            {}, 60000));
    EXPECT_LT(GetTickCount() - nStart, TestWaitMs(30000));
    IniContent ini = ParseIni(ReadTextFile(strControl));
    for (int i = 0; i < 8; i++)
    {
        EXPECT_EQ(std::to_string(10 + i), ini["T" + std::to_string(i)]["Installer"]) << i;
    }
}

TEST(RunUpdaterAppTest, DeepPackageWithoutInstallerGets259AndTheRunGoesOn)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    // Each folder level was a stack frame of the search, and this chain overflowed it.
    std::wstring strDeep = temp.Make(L"deep\\");
    // 1900 nested folders without a Setup.exe. The search has to go through them and then report
    // 259, the same code as for a folder that does not exist.
    UnixFolderChain chain(strDeep, 1900);
    ASSERT_TRUE(chain.IsMade());
    // The deep package is listed first, so the result of "Next" shows that the launcher survived
    // the search.
    std::wstring strControl = writeControlFile(
        temp, "Deep,Next",
        {{"Deep", section(strDeep, "", "Deep")}, {"Next", section(strPackage, "/exit=4", "Next")}});
    EXPECT_EQ(0, runSelvane(L"/LFP " + Quote(strControl) + L" /PSM"));
    IniContent ini = ParseIni(ReadTextFile(strControl));
    EXPECT_EQ("259", ini["Deep"]["Installer"]);
    EXPECT_EQ("4", ini["Next"]["Installer"]);
}

TEST(RunUpdaterAppTest, WithoutControlFileNothingIsWritten)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    std::wstring strControl = writeControlFile(temp, "A", {{"A", section(strPackage, "", "Alpha")}});
    std::string strBefore = ReadTextFile(strControl);
    // The control file given without /LFP, and /LFP without a value.
    EXPECT_EQ(0, runSelvane(Quote(strControl) + L" /PSM"));
    EXPECT_EQ(0, runSelvane(L"/PSM /LFP"));
    // The whole text is compared, so not even the code 3 of a run that cannot start may appear:
    // without the value of /LFP the launcher has no file to write it to.
    EXPECT_EQ(strBefore, ReadTextFile(strControl));
    EXPECT_TRUE(ReadInstallerRecords(strPackage + L"Setup.exe").empty());
}

namespace
{
// What the window showed after the main thread dispatched one of its messages.
struct Step
{
    UINT nMessage;
    // Milliseconds since just before the worker was resumed.
    DWORD nTime;
    std::wstring strStatus;
    std::wstring strPercent;
    int nBar;
};

// Runs the worker as InitInstance does, with a window, and records the window's state
// after each message of the worker and each blink timer.
std::vector<Step> runWithWindow(CRunUpdaterApp& app)
{
    std::vector<Step> arrSteps;
    // The window has to exist before the worker starts, since the worker posts its messages to it.
    // It belongs to this thread, so the loop below must dispatch those messages or the window
    // would show nothing.
    app.ShowProgress(nullptr);
    CProgressDialog* pDialog = app.m_pProgress;
    if (pDialog == nullptr || pDialog->GetSafeHwnd() == nullptr)
    {
        ADD_FAILURE() << "no progress window";
        return arrSteps;
    }
    HWND hDialog = pDialog->GetSafeHwnd();
    // Started suspended so that automatic deletion can be switched off before the thread has a
    // chance to end. Otherwise the thread object would delete itself and close the handle the loop
    // waits on, and the delete below would be a second one.
    CWinThread* pThread =
        AfxBeginThread(&CRunUpdaterApp::ThreadProc, &app, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    pThread->m_bAutoDelete = FALSE;
    DWORD nStart = GetTickCount();
    pThread->ResumeThread();
    // Wakes for a message, after 10 ms, or when the thread ends, which finishes the loop. Messages
    // still queued at that moment are not recorded; the worker's 2 s pause after the last target
    // gives the final ones time to be dispatched.
    while (MsgWaitForMultipleObjects(1, &pThread->m_hThread, FALSE, 10, QS_ALLINPUT) != WAIT_OBJECT_0)
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            // The range check relies on UWM_PROGRESS_START being the lowest and
            // UWM_PROGRESS_SETPOS the highest of the worker's message numbers.
            bool bWorker = msg.message >= UWM_PROGRESS_START && msg.message <= UWM_PROGRESS_SETPOS;
            bool bBlink = msg.message == WM_TIMER && msg.wParam == PROGRESS_BLINK_TIMER;
            if (msg.hwnd == hDialog && (bWorker || bBlink))
            {
                // The state is read after the dispatch, so it shows what the window made of the
                // message. If the worker has already posted a later percentage, the earlier
                // message may show the later value.
                arrSteps.push_back({msg.message, GetTickCount() - nStart,
                                    pDialog->GetDlgItemText(IDC_STATUS_TEXT).Str(),
                                    pDialog->GetDlgItemText(IDC_PERCENT_TEXT).Str(),
                                    static_cast<int>(SendMessageW(pDialog->GetDlgItem(IDC_PROGRESS_BAR),
                                                                  PBM_GETPOS, 0, 0))});
            }
        }
    }
    delete pThread;
    return arrSteps;
}

// For n targets the list has n + 1 entries: one after each target and one for the final 100.
std::vector<int> barsAfterSetPos(const std::vector<Step>& arrSteps)
{
    std::vector<int> arrBars;
    for (const Step& step : arrSteps)
    {
        if (step.nMessage == UWM_PROGRESS_SETPOS)
        {
            arrBars.push_back(step.nBar);
        }
    }
    return arrBars;
}

// Fills the members that a run would otherwise take from the command line and from UpdateTarget,
// so a test can choose targets that the file does not list. The count is taken after the names are
// added and has to match them.
void setTargets(CRunUpdaterApp& app, const std::wstring& strControl,
                const std::vector<std::wstring>& arrNames)
{
    app.m_strControlFile = strControl.c_str();
    for (const std::wstring& strName : arrNames)
    {
        app.m_arrTargets.Add(strName.c_str());
    }
    app.m_nTargetCount = app.m_arrTargets.GetSize();
}
} // namespace

TEST(RunUpdaterAppTest, MessageAndTimerSequenceOfThreeTargets)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    // The first installer runs long enough for the blink timer: no tick may come, since the
    // first product is named at once.
    std::wstring strControl = writeControlFile(temp, "A,B,C",
                                               {{"A", section(strPackage, "/sleep=1500", "Alpha")},
                                                {"B", section(strPackage, "/sleep=200", "Beta")},
                                                {"C", section(strPackage, "/sleep=200", "Gamma")}});
    CRunUpdaterApp app;
    setTargets(app, strControl, {L"A", L"B", L"C"});
    std::vector<Step> arrSteps = runWithWindow(app);

    CLangControl lang(L"");
    auto status = [&](const wchar_t* pszName)
    { return CLangControl::FormatText(lang.GetString(LANG_KEY_STATUS), pszName).Str(); };
    auto percent = [&](const wchar_t* pszText)
    { return CLangControl::FormatText(lang.GetString(LANG_KEY_PERCENT), pszText).Str(); };

    std::vector<UINT> arrMessages;
    for (const Step& step : arrSteps)
    {
        arrMessages.push_back(step.nMessage);
    }
    // One start, a text and a position for each of three targets, and the final position: 1 + 3 *
    // 2 + 1 = 8. A blink timer would show up here as an additional entry.
    const std::vector<UINT> expected = {UWM_PROGRESS_START,   UWM_PROGRESS_SETTEXT, UWM_PROGRESS_SETPOS,
                                        UWM_PROGRESS_SETTEXT, UWM_PROGRESS_SETPOS,  UWM_PROGRESS_SETTEXT,
                                        UWM_PROGRESS_SETPOS,  UWM_PROGRESS_SETPOS};
    ASSERT_EQ(expected, arrMessages);

    EXPECT_EQ(status(L"Alpha"), arrSteps[1].strStatus);
    EXPECT_EQ(percent(L"0%"), arrSteps[1].strPercent);
    EXPECT_EQ(percent(L"33%"), arrSteps[2].strPercent);
    // The percentage is posted after the installer has ended, so it cannot come before the
    // installer's 1500 ms sleep is over.
    EXPECT_GE(arrSteps[2].nTime, 1500u);
    EXPECT_EQ(status(L"Beta"), arrSteps[3].strStatus);
    // A new product's name leaves the percentage reached so far in place; it reads 0% only for the
    // first product.
    EXPECT_EQ(percent(L"33%"), arrSteps[3].strPercent);
    EXPECT_EQ(status(L"Gamma"), arrSteps[5].strStatus);
    EXPECT_EQ(percent(L"100%"), arrSteps[7].strPercent);
    EXPECT_EQ(status(L"Gamma"), arrSteps[7].strStatus);
    // The messages carry no data: the last target's percentage and the final 100 are posted
    // back to back, so its message may already show 100.
    std::vector<int> arrBars = barsAfterSetPos(arrSteps);
    ASSERT_EQ(4u, arrBars.size());
    // The step is the whole part of 100 / 3, so the bar goes 33, 66, 99, and the final message
    // makes up the missing 1.
    EXPECT_EQ(33, arrBars[0]);
    EXPECT_EQ(66, arrBars[1]);
    EXPECT_TRUE(arrBars[2] == 99 || arrBars[2] == 100) << arrBars[2];
    EXPECT_EQ(100, arrBars[3]);

    IniContent ini = ParseIni(ReadTextFile(strControl));
    EXPECT_EQ("0", ini["A"]["Installer"]);
    EXPECT_EQ("0", ini["C"]["Installer"]);
}

TEST(RunUpdaterAppTest, PercentageStepsOfSevenAndOfManyTargets)
{
    TempFolder temp;
    std::wstring strPackage = makePackage(temp);
    std::vector<Target> arrTargets;
    std::vector<std::wstring> arrSeven;
    for (int i = 0; i < 7; i++)
    {
        // The short sleep gives the window time to show one percentage before the worker posts the
        // next.
        arrTargets.push_back(
            {"T" + std::to_string(i), section(strPackage, "/sleep=150", "P" + std::to_string(i))});
        arrSeven.push_back(L"T" + std::to_wstring(i));
    }
    // The file lists only T0, but these runs take their targets from setTargets, so that line
    // plays no part.
    std::wstring strControl = writeControlFile(temp, "T0", arrTargets);
    {
        CRunUpdaterApp app;
        setTargets(app, strControl, arrSeven);
        std::vector<int> arrBars = barsAfterSetPos(runWithWindow(app));
        ASSERT_EQ(8u, arrBars.size());
        // 100 / 7 gives a step of 14, so six targets reach 84 and the seventh 98. That last one
        // may already show 100, as in the test with three targets.
        EXPECT_EQ((std::vector<int>{14, 28, 42, 56, 70, 84}),
                  std::vector<int>(arrBars.begin(), arrBars.begin() + 6));
        EXPECT_TRUE(arrBars[6] == 98 || arrBars[6] == 100) << arrBars[6];
        EXPECT_EQ(100, arrBars[7]);
    }
    {
        // 101 targets: the step is 0. All but the last have no section; the last runs an
        // installer, so that every earlier percentage is shown before the final 100.
        std::vector<std::wstring> arrMany;
        for (int i = 0; i < 100; i++)
        {
            arrMany.push_back(L"Missing" + std::to_wstring(i));
        }
        arrMany.push_back(L"T0");
        CRunUpdaterApp app;
        setTargets(app, strControl, arrMany);
        std::vector<int> arrBars = barsAfterSetPos(runWithWindow(app));
        ASSERT_EQ(102u, arrBars.size());
        // The hundred missing targets leave the bar at 0. The entry after them belongs to T0 and
        // is not checked, since it may show 0 or already 100; the last of the 102 must be 100.
        EXPECT_EQ(std::vector<int>(100, 0), std::vector<int>(arrBars.begin(), arrBars.begin() + 100));
        EXPECT_EQ(100, arrBars.back());
        IniContent ini = ParseIni(ReadTextFile(strControl));
        EXPECT_EQ(0u, ini.count("Missing99"));
        EXPECT_EQ("0", ini["T0"]["Installer"]);
    }
}

// The locale runs of the build name in LAUNCHER_EXPECT_RTL whether the user's status text
// is right-to-left; otherwise the expectation comes from the language file itself.
TEST(RunUpdaterAppTest, ShowProgressChoosesTheTemplateByTheStatusText)
{
    std::wstring strExpected = EnvironmentValue(L"LAUNCHER_EXPECT_RTL");
    // A value of "1" means right-to-left and any other text left-to-right. If the variable is
    // empty, the expectation comes from the status text, which is a weaker check because it uses
    // the same language code as the launcher.
    bool bRightToLeft = strExpected.empty()
                            ? CLangControl::IsRightToLeft(CLangControl(L"").GetString(LANG_KEY_STATUS))
                            : strExpected == L"1";
    CRunUpdaterApp app;
    ASSERT_TRUE(app.ShowProgress(nullptr));
    HWND hWnd = app.m_pProgress->GetSafeHwnd();
    EXPECT_TRUE(IsWindowVisible(hWnd));
    EXPECT_EQ(bRightToLeft, (GetWindowLongPtrW(hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0);
}

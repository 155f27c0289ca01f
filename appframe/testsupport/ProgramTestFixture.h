// Fixtures of the programs' tests under Wine: temporary folders, text files, installer stand-ins,
// links made on the Unix side, an INI reader of our own and child processes.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The folder of the running test program (the build's bin folder), with a closing "\".
std::wstring BinFolder();

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, with a closing "\".
    const std::wstring& Path() const { return m_strPath; }
    // Path() + strRelative, with the folders before its last part made.
    std::wstring Make(const std::wstring& strRelative) const;

private:
    std::wstring m_strPath;
};

// Something made on the Unix side of Wine, where Windows' own calls make no links and
// take minutes for thousands of nested folders; removed again there at the end, so that
// nothing is deleted through a link. A failure to make it fails the test.
class UnixMade
{
public:
    ~UnixMade();
    UnixMade(const UnixMade&) = delete;
    UnixMade& operator=(const UnixMade&) = delete;

    bool IsMade() const { return m_bMade; }

protected:
    UnixMade() = default;
    // Runs the shell command strMake now and strRemove at the end; their paths are quoted
    // with ShellQuoted.
    void Make(const std::string& strMake, const std::string& strRemove);

private:
    std::string m_strRemove;
    bool m_bMade = false;
};

// A symbolic link at strLink to strTarget (a file or folder). Wine shows it as Windows
// shows a link: a folder link with the reparse-point attribute.
class UnixLink : public UnixMade
{
public:
    UnixLink(const std::wstring& strLink, const std::wstring& strTarget);
};

// A chain of nDepth nested folders "d" in strFolder (which ends with "\").
class UnixFolderChain : public UnixMade
{
public:
    UnixFolderChain(const std::wstring& strFolder, int nDepth);
};

// Writes UTF-8 text (code page 1252 for the plain ASCII the tests use) as it is.
void WriteTextFile(const std::wstring& strPath, const std::string& strText);
std::string ReadTextFile(const std::wstring& strPath);
// Copies the installer stand-in to strPath.
void CopyInstaller(const std::wstring& strPath);
// The records the installer stand-in at strInstallerPath wrote, one per run.
struct InstallerRecord
{
    std::string strArgs;
    std::string strFolder;
    bool bElevated;
};
std::vector<InstallerRecord> ReadInstallerRecords(const std::wstring& strInstallerPath);

// A plain reader of INI text, written apart from the private-profile functions: section
// names and keys as written (case kept), later keys of a section win.
typedef std::map<std::string, std::map<std::string, std::string>> IniContent;
IniContent ParseIni(const std::string& strText);

// Dispatches the messages waiting for this thread.
void PumpMessages();

std::string Narrow(const std::wstring& str);
std::wstring Widen(const std::string& str);

std::wstring Quote(const std::wstring& str);
// The text as one word of a Unix shell command: in single quotes, each ' written as '\''.
std::string ShellQuoted(const std::string& str);

// Runs the tests of this program that strFilter names in a child process (from a copy
// named strCopyName in the bin folder when given), with arrExtraEnv added; the child's
// exit code, 0 when its tests passed. The child sees IsChildTest().
long RunSelfTest(const std::string& strFilter, const std::vector<std::wstring>& arrExtraEnv,
                 const std::wstring& strCopyName = L"");
bool IsChildTest();
std::wstring EnvironmentValue(const wchar_t* pszName);

// Calls start, a start of a process that answers whether it started (and why not in
// GetLastError), and once more after a pause when it failed with ERROR_INTERNAL_ERROR:
// a busy Wine answers a start so now and then, before it has loaded the program.
BOOL StartOnceMoreAfterInternalError(const std::function<BOOL()>& start);

// A wait of the tests, nMs stretched RN_TEST_WAIT_SCALE times (a whole number, 1 when unset)
// where every process start takes seconds (the emulated guest of tools/win32-guest).
DWORD TestWaitMs(DWORD nMs);

// Runs strCommandLine with arrExtraEnv ("NAME=value") added to the environment; its
// exit code, or -1000 when it did not end within TestWaitMs(nTimeoutMs).
long RunProgram(const std::wstring& strCommandLine, const std::vector<std::wstring>& arrExtraEnv = {},
                DWORD nTimeoutMs = 60000);

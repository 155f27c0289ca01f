// CFirmWareUpdateCoreApp: Tarvick's application object: checks one installed printer from its
// command line to its result file, through the firmware-update core's flat functions.
#include "FirmWareUpdateCoreApp.h"

#include "AnsiText.h"
#include "AppCommandLineInfo.h"
#include "CommonHelpers.h"
#include "DownloadFile.h"
#include "DownloadUrl.h"
#include "Mutex.h"
#include "SingleLock.h"

#include <climits>
#include <cwctype>
#include <new>

// Runs one printer check from start to finish: InitInstance calls runSteps, then writes the key
// and value pairs gathered on the way to the result file. The steps share state through the
// members. PrepareWorkFolder takes the single-instance lock and sets the work folder and database
// path, which the download and lookup steps after it rely on. A failing step usually sets
// m_nErrorLog and returns a nonzero code that ends the run early, while pairs added before it are
// still written. The lock stays held until ExitInstance or the destructor releases it, so a second
// run cannot touch the work folder meanwhile.
const wchar_t kResultSection[] = L"FWCheckerLog";
const wchar_t kSettingsKey[] = L"software\\Korva\\";
// The two queries differ only in their CTI value. The first fetches the database that gives the
// version and header location, the second the one that gives the firmware size.
const wchar_t kRcxDatabaseQuery[] = L"/01/DriverUpdateInfo?PR=AIO&PR=INK&PR=LFP&CTI=64&LG2=%s";
const wchar_t kSizeDatabaseQuery[] = L"/01/DriverUpdateInfo?PR=AIO&PR=INK&PR=LFP&CTI=63&LG2=%s";

namespace
{
const wchar_t kMutexName[] = L"Korva Printer FirmWare Version Check Tool";
const wchar_t kRcxDatabaseName[] = L"database_firmware_rcx.dat";
const wchar_t kSizeDatabaseName[] = L"database_firmware.dat";
const wchar_t kDefaultRcxName[] = L"rcxheader.rcx";
const wchar_t kTestModeVersion[] = L"99.99.DB0111";
const wchar_t kTestModeAddress[] = L"LPT1:";

struct CodeText
{
    int nCode;
    const wchar_t* pszText;
};

// The codes match the ERRORLOG_ constants. The texts go into the result file exactly as spelled
// here, so a change of wording changes the output.
const CodeText kErrorLogTextTable[] = {
    {0, L"Success"},
    {-1, L"Program is already running.(Initialize error)"},
    {-2, L"The current OS is not supported(Initialize error)"},
    {-3, L"Cannot connect to Internet.(Initialize error)"},
    {-4, L"Parameters are Invalid."},
    {-5, L"Check printer password error."},
    {-6, L"Get model name is failed."},
    {-7, L"Updrove is not currently available in your country/region."},
    {-8, L"DB download is failed."},
    {-9, L"DB is not found."},
    {-10, L"DB analysis is failed."},
    {-11, L"Rcx header file download is failed."},
    {-12, L"Comparing version is failed"},
    {-13, L"Cannot make temp folder."},
    {-14, L"Printer password is set."},
    {-15, L"Failure to. resolver port names"},
};

const CodeText kErrorLibTextTable[] = {
    {0, L"Success"},
    {-1, L"Initialization Error"},
    {-2, L"UnInitialized"},
    {-3, L"Time out value Error"},
    {-4, L"Buffer size Error."},
    {-5, L"Bad parameter."},
    {-6, L"The target have been not found."},
    {-7, L"Failed to parse RCX header."},
    {-8, L"Mutex error."},
    {-9, L"Other communication error."},
};

// A code without a row gives an empty text, so AddErrorLogText and AddErrorLibText still add their
// key, with an empty value.
template <size_t N> CString textOf(const CodeText (&table)[N], int nCode)
{
    for (const CodeText& row : table)
    {
        if (row.nCode == nCode)
        {
            return row.pszText;
        }
    }
    return CString();
}

// The zero character means that the kind has no letter, and runSteps then leaves out the Param
// key.
wchar_t connectionLetter(int nKind)
{
    switch (nKind)
    {
        case CONNECTION_IP:
            return L'I';
        case CONNECTION_MAC:
            return L'M';
        case CONNECTION_USB:
            return L'U';
        default:
            return L'\0';
    }
}

// A character that ends a line of the result file for the private-profile functions or for
// another reader of it: the C0 and C1 controls, DEL, and the line and paragraph separators.
bool isControl(wchar_t ch)
{
    return ch < L' ' || (ch >= 0x7F && ch <= 0x9F) || ch == 0x2028 || ch == 0x2029;
}

// An address that goes into the updater's command line must not end its quoted argument.
bool isCommandLineSafe(const CString& strAddress)
{
    for (int i = 0; i < strAddress.GetLength(); i++)
    {
        if (strAddress[i] == L'"' || isControl(strAddress[i]))
        {
            return false;
        }
    }
    return true;
}

// The value as the result file takes it: up to its first control character. The values come
// from the device and the update server, and a line break would start keys of their own
// (another Param, an UpdateTarget); what follows it is not part of the value, and dropping
// the controls instead would join the pieces into a value that neither side sent.
CString resultFileValue(const CString& strValue)
{
    // For example, "1.05\r\nParam=x" gives "1.05", and a value that starts with a control
    // character gives an empty one.
    const std::wstring& str = strValue.Str();
    for (size_t i = 0; i < str.size(); i++)
    {
        if (isControl(str[i]))
        {
            return CString(str.substr(0, i).c_str());
        }
    }
    return strValue;
}
} // namespace

// An empty folder gives the name alone, without a leading separator that would make it a path from
// the drive's root.
CString JoinPath(const CString& strFolder, const CString& strName)
{
    if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] == L'\\')
    {
        return strFolder + strName;
    }
    return strFolder + CString(L"\\") + strName;
}

bool FitsProfilePath(const CString& strPath)
{
    const std::wstring& str = strPath.Str();
    size_t nLength = 0;
    // A bare name has no separator and no drive colon. The private-profile functions look for it
    // in the Windows folder, not in the current one, so its length is measured there.
    if (str.find_first_of(L"\\/") == std::wstring::npos && !(str.size() >= 2 && str[1] == L':'))
    {
        wchar_t szWindows[MAX_PATH];
        UINT nFolder = GetWindowsDirectoryW(szWindows, MAX_PATH);
        if (nFolder == 0 || nFolder >= MAX_PATH)
        {
            return false;
        }
        // Folder, separator and name, without terminator: "out.ini" with "C:\Windows" gives 10 + 1
        // + 7 = 18.
        nLength = nFolder + 1 + str.size();
    }
    else
    {
        // Without a buffer, the size that the full path needs, terminator included.
        DWORD nSize = GetFullPathNameW(str.c_str(), 0, nullptr, nullptr);
        if (nSize == 0)
        {
            return false;
        }
        // The size counted the terminator. Taking it off makes both branches comparable, so the
        // longest path that passes has MAX_PATH - 1 characters.
        nLength = nSize - 1;
    }
    return nLength < MAX_PATH;
}

// Scans by hand so that text after the digits is ignored and big values saturate: " 12KB" gives
// 12, "-7" gives -7, and "KB" or a lone sign gives 0.
int LeadingInteger(const CString& strText)
{
    const std::wstring& str = strText.Str();
    size_t i = 0;
    while (i < str.size() && iswspace(str[i]))
    {
        i++;
    }
    bool bNegative = false;
    if (i < str.size() && (str[i] == L'+' || str[i] == L'-'))
    {
        bNegative = str[i] == L'-';
        i++;
    }
    long long nValue = 0;
    for (; i < str.size() && str[i] >= L'0' && str[i] <= L'9'; i++)
    {
        // Values beyond the int range stay at its bound.
        nValue = nValue * 10 + (str[i] - L'0');
        // The cap is one above INT_MAX so that a negated value can still reach INT_MIN. Because it
        // applies after each digit, the product never exceeds 2147483648 * 10 + 9, which a long
        // long holds easily.
        if (nValue > static_cast<long long>(INT_MAX) + 1)
        {
            nValue = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (bNegative)
    {
        nValue = -nValue;
    }
    // Only a positive value can still be one too high here: "2147483648" becomes 2147483647, while
    // "-2147483648" passes unchanged.
    if (nValue > INT_MAX)
    {
        nValue = INT_MAX;
    }
    return static_cast<int>(nValue);
}

CFirmWareUpdateCoreApp::CFirmWareUpdateCoreApp() : m_nOSKind(GetOSKind()), m_strDefaultRcxName(kDefaultRcxName) {}

// Covers a run that did not reach ExitInstance. After a normal one the pointers are already null
// and the first two calls do nothing.
CFirmWareUpdateCoreApp::~CFirmWareUpdateCoreApp()
{
    deleteDownloads();
    ReleaseSingleInstance();
    WipeString(m_strUnlockPassword);
}

BOOL CFirmWareUpdateCoreApp::InitInstance()
{
    int nCode;
    try
    {
        nCode = runSteps();
    }
    catch (const std::bad_alloc&)
    {
        // Only an exhausted heap gets here; the run still reports.
        nCode = CHECKER_FAILURE;
    }
    // Kept in a member because InitInstance can only return FALSE; ExitInstance hands the code out
    // later.
    m_nResultCode = nCode;
    if (nCode != 0)
    {
        AddErrorLogText(m_nErrorLog);
    }
    // Only for these three codes is the core library's own error reported as well, as a second key
    // beside ErrorLog.
    if (m_nErrorLog == ERRORLOG_CHECK_PASSWORD || m_nErrorLog == ERRORLOG_GET_MODEL_NAME ||
        m_nErrorLog == ERRORLOG_COMPARE_VERSION)
    {
        AddErrorLibText(m_nErrorLib);
    }
    // The result file is the front end's only report: a run that could not write it whole failed.
    if (!WriteResults(m_results, m_strResultFile))
    {
        m_nResultCode = CHECKER_FAILURE;
    }
    deleteDownloads();
    return FALSE;
}

int CFirmWareUpdateCoreApp::runSteps()
{
    // Declared outside the block because info, which holds its own copy of the password, should
    // live no longer than the copying below.
    bool bUsable;
    {
        CAppCommandLineInfo info;
        ParseCommandLine(info);
        // The command line may carry the password: from here on only the run state holds it.
        WipeString(m_lpCmdLine);
        m_strPrinterName = info.m_strPrinterName;
        m_strBaseFolder = info.m_strBaseFolder;
        m_strResultFile = info.m_strResultFile;
        m_strUnlockPassword = info.m_strUnlockPassword;
        m_strLanguageCode = info.m_strLanguageCode;
        bUsable = info.IsUsable();
    }

    // With a longer path than the private-profile functions take, every key would land in a
    // file of its own under a name of chance bytes: such a result file is no result file, and
    // the run ends before anything is written anywhere.
    if (!m_strResultFile.IsEmpty() && !FitsProfilePath(m_strResultFile))
    {
        // With the result file name emptied, WriteResults in InitInstance writes nothing and
        // returns true, so only the exit code reports this failure.
        WipeString(m_strUnlockPassword);
        m_strResultFile.Empty();
        return CHECKER_FAILURE;
    }

    // A non-empty FwDebug value both turns test mode on and serves as the model name further down.
    // Test mode replaces the device address, the model query and the version comparison with fixed
    // values, but the databases and the header are still downloaded.
    CString strTestModel;
    ReadRegistryString(HKEY_CURRENT_USER, kSettingsKey, L"FwDebug", strTestModel);
    bool bTestMode = !strTestModel.IsEmpty();
    // Only creates the mutex; PrepareWorkFolder locks it. The result is not checked here because a
    // missing mutex makes LockSingleInstance fail, which ends the run there as already running.
    CreateSingleInstanceMutex();
    if (!bUsable)
    {
        WipeString(m_strUnlockPassword);
        m_nErrorLog = ERRORLOG_INVALID_PARAMETERS;
        return -2;
    }

    CString strWorkFolder = m_strBaseFolder;
    // Reading the last character needs a non-empty folder. A base of "C:\T" gives
    // "C:\T\Download\Fw_Database_Temp\".
    if (strWorkFolder[strWorkFolder.GetLength() - 1] != L'\\')
    {
        strWorkFolder += L'\\';
    }
    strWorkFolder += L"Download\\";
    strWorkFolder += L"Fw_Database_Temp\\";
    int nPrepared = PrepareWorkFolder(strWorkFolder);
    if (nPrepared != 0)
    {
        return nPrepared;
    }

    // Must be set before DownloadRcxHeader, which accepts a header address only if it is on one of
    // these hosts.
    m_arrUpdateHosts = UpdateHosts();
    if (!IsDatabaseFilePresent())
    {
        int nDownloaded = DownloadDatabase(m_pRcxDatabaseDownload, m_strWorkFolder, kRcxDatabaseQuery);
        if (nDownloaded != 0)
        {
            return nDownloaded;
        }
    }
    CString strRcxDatabasePath = m_strDatabasePath;

    GetPrinterPortName(m_strPrinterName, m_strPortName);
    if (m_strPortName.IsEmpty())
    {
        m_nErrorLog = ERRORLOG_PORT_RESOLVE;
        return -2;
    }
    // Added before the port is resolved, so a run that finds no address still reports which port
    // it tried.
    AddResult(L"PortName", m_strPortName);

    if (bTestMode)
    {
        m_strDeviceAddress = kTestModeAddress;
        m_nConnectionKind = CONNECTION_USB;
    }
    else
    {
        ResolvePortTarget(m_strPortName, m_strDeviceAddress, m_nConnectionKind);
    }
    if (m_strDeviceAddress.IsEmpty())
    {
        m_nErrorLog = ERRORLOG_PORT_RESOLVE;
        return -2;
    }
    // A port name with "WSD" anywhere in it ends the run as a success without querying the device;
    // the result file gets "WSD" in place of a version. The search is case-sensitive.
    if (m_strPortName.Find(L"WSD") >= 0)
    {
        AddResult(L"CurrentVersion", L"WSD");
        m_nErrorLog = ERRORLOG_SUCCESS;
        return 0;
    }

    std::string strAddress = StringToAnsi(m_strDeviceAddress);
    // The core functions take the narrow form of the address, while Param quotes the wide one, so
    // both are checked before either is used.
    if (strAddress.size() < 1 || !isCommandLineSafe(m_strDeviceAddress))
    {
        m_nErrorLog = ERRORLOG_PORT_RESOLVE;
        return -2;
    }

    if (bTestMode)
    {
        m_strModelName = strTestModel;
    }
    else
    {
        int nModel = GetModelName(strAddress.c_str(), m_nConnectionKind, m_strModelName);
        if (nModel != 0)
        {
            return nModel;
        }
    }

    CStringArray arrRcxValues;
    if (!LookupDatabase(arrRcxValues, m_strModelName, strRcxDatabasePath))
    {
        m_nErrorLog = ERRORLOG_DB_NOT_FOUND;
        return -4;
    }
    // A successful lookup into an empty list yields seven values in the order of
    // kDatabaseKeyTable: index 0 is DriverVersion, 1 DriverLocation and 2 DriverSize.
    AddResult(L"DatabaseVersion", arrRcxValues[0]);

    // A password on the command line turns the run into a password check: it ends here with 0 or
    // -1, without a model name, header or version in the results. The password is wiped right
    // after its single use.
    if (!m_strUnlockPassword.IsEmpty())
    {
        bool bVerified = false;
        CheckUnlockPassword(strAddress.c_str(), m_nConnectionKind, m_strUnlockPassword, bVerified);
        WipeString(m_strUnlockPassword);
        return bVerified ? 0 : -1;
    }

    // USB devices are not asked for a password state. The key is added before nState is tested, so
    // it reaches the result file even when the state ends the run.
    if (m_nConnectionKind == CONNECTION_IP || m_nConnectionKind == CONNECTION_MAC)
    {
        bool bPasswordSet = false;
        int nState = CheckPasswordState(strAddress.c_str(), m_nConnectionKind, bPasswordSet);
        if (bPasswordSet)
        {
            AddResult(L"NetwokPassword", L"TRUE");
        }
        if (nState != 0)
        {
            return nState;
        }
    }
    AddResult(L"ModelName", m_strModelName);

    int nRcx = DownloadRcxHeader(m_pRcxDownload, arrRcxValues[1], m_strWorkFolder);
    if (nRcx != 0)
    {
        return nRcx;
    }

    CString strVersion;
    if (bTestMode)
    {
        strVersion = kTestModeVersion;
        AddResult(L"UpdateTarget", L"fwu;");
    }
    else
    {
        int nCompareResult = 0;
        int nCompare = CompareVersion(strAddress.c_str(), m_nConnectionKind, nCompareResult, strVersion);
        if (nCompare != 0)
        {
            return nCompare;
        }
        // Both 1 and -1 mark the printer for an update. With another value the UpdateTarget key is
        // left out, but Param and CurrentVersion are still written.
        if (nCompareResult == 1 || nCompareResult == -1)
        {
            AddResult(L"UpdateTarget", L"fwu;");
        }
    }
    wchar_t chLetter = connectionLetter(m_nConnectionKind);
    if (chLetter != L'\0')
    {
        CString strParam;
        // In test mode this gives /SU:U:"LPT1:" /W /R. The address sits inside quotes, which is
        // why isCommandLineSafe had to rule out a quote in it.
        strParam.Format(L"/SU:%c:\"%ls\" /W /R", chLetter, static_cast<LPCWSTR>(m_strDeviceAddress));
        AddResult(L"Param", strParam);
    }
    AddResult(L"CurrentVersion", strVersion);

    // From here on the database members stand for the second file. They must change before the
    // download, since IsDatabaseFilePresent and DeleteDatabaseFile work on m_strDatabasePath.
    m_strDatabaseFileName = kSizeDatabaseName;
    m_strDatabasePath = JoinPath(m_strWorkFolder, m_strDatabaseFileName);
    int nDownloaded = DownloadDatabase(m_pSizeDatabaseDownload, m_strWorkFolder, kSizeDatabaseQuery);
    if (nDownloaded != 0)
    {
        return nDownloaded;
    }
    CStringArray arrSizeValues;
    if (!LookupDatabase(arrSizeValues, m_strModelName, m_strDatabasePath))
    {
        m_nErrorLog = ERRORLOG_DB_NOT_FOUND;
        return -4;
    }
    CString strSize;
    // Reduces DriverSize to a plain number, so an empty value is reported as 0.
    strSize.Format(L"%d", LeadingInteger(arrSizeValues[2]));
    AddResult(L"FileSizeFW", strSize);
    AddResult(L"FirmWareDatabase", CString(L"Fw_Database_Temp\\") + m_strDatabaseFileName);
    return 0;
}

int CFirmWareUpdateCoreApp::ExitInstance()
{
    ReleaseSingleInstance();
    // A failure of the base class replaces the run's own code with -1.
    if (CWinApp::ExitInstance() != 0)
    {
        m_nResultCode = -1;
    }
    return m_nResultCode;
}

// Resetting each pointer lets InitInstance and the destructor both call this without deleting an
// object twice.
void CFirmWareUpdateCoreApp::deleteDownloads()
{
    for (CDownloadFile** ppDownload : {&m_pRcxDatabaseDownload, &m_pRcxDownload, &m_pSizeDatabaseDownload})
    {
        delete *ppDownload;
        *ppDownload = nullptr;
    }
}

// Releases any earlier pair first, so a repeated call neither leaks nor leaves a lock on a deleted
// mutex. On failure both pointers end up null.
BOOL CFirmWareUpdateCoreApp::CreateSingleInstanceMutex()
{
    ReleaseSingleInstance();
    m_pMutex = new (std::nothrow) CMutex(FALSE, kMutexName);
    if (m_pMutex == nullptr || m_pMutex->m_hObject == nullptr)
    {
        ReleaseSingleInstance();
        return FALSE;
    }
    m_pLock = new (std::nothrow) CSingleLock(m_pMutex);
    if (m_pLock == nullptr)
    {
        ReleaseSingleInstance();
        return FALSE;
    }
    return TRUE;
}

BOOL CFirmWareUpdateCoreApp::LockSingleInstance(DWORD nTimeoutMs)
{
    // A lock this object already holds also gives FALSE, so a second call cannot lock the mutex
    // twice against the single Unlock in ReleaseSingleInstance.
    if (m_pMutex == nullptr || m_pLock == nullptr || m_pLock->IsLocked())
    {
        return FALSE;
    }
    return m_pLock->Lock(nTimeoutMs);
}

void CFirmWareUpdateCoreApp::ReleaseSingleInstance()
{
    // The lock refers to the mutex, so it must be unlocked and deleted first.
    if (m_pLock != nullptr)
    {
        m_pLock->Unlock();
        delete m_pLock;
        m_pLock = nullptr;
    }
    delete m_pMutex;
    m_pMutex = nullptr;
}

int CFirmWareUpdateCoreApp::PrepareWorkFolder(const CString& strWorkFolder)
{
    // A timeout of 0 means no waiting: if another run holds the mutex, this one gives up at once,
    // before it touches the folder that run is using.
    if (!LockSingleInstance(0))
    {
        m_nErrorLog = ERRORLOG_ALREADY_RUNNING;
        return CHECKER_FAILURE;
    }
    try
    {
        // The databases and the entry copied from them are read with the private-profile
        // functions: a work folder that makes one of their paths too long for them is refused
        // before anything in it is deleted, made or downloaded.
        for (const wchar_t* pszName : {kRcxDatabaseName, kSizeDatabaseName, kTempDatabaseName})
        {
            if (!FitsProfilePath(JoinPath(strWorkFolder, pszName)))
            {
                m_nErrorLog = ERRORLOG_TEMP_FOLDER;
                return CHECKER_FAILURE;
            }
        }
        // DeleteDatabaseFile takes no argument and works on m_strDatabasePath, so these members
        // must be set before it is called.
        m_strWorkFolder = strWorkFolder;
        m_strDatabaseFileName = kRcxDatabaseName;
        m_strDatabasePath = JoinPath(m_strWorkFolder, m_strDatabaseFileName);
        // A database that cannot be removed would be taken for this run's download.
        bool bPrepared = DeleteDatabaseFile();
        if (bPrepared && !IsDirectoryExist(m_strWorkFolder.Str()))
        {
            bPrepared = CreateDirectoryTree(m_strWorkFolder.Str());
        }
        if (bPrepared)
        {
            // Removes a header left under the default name. DownloadRcxHeader later points
            // m_strRcxPath at the archive it downloads.
            m_strRcxPath = JoinPath(m_strWorkFolder, m_strDefaultRcxName);
            bPrepared = DeleteRcxFile();
        }
        if (bPrepared && !IsDirectoryExist(m_strWorkFolder.Str()))
        {
            bPrepared = CreateDirectoryTree(m_strWorkFolder.Str());
        }
        if (!bPrepared)
        {
            m_nErrorLog = ERRORLOG_TEMP_FOLDER;
            return CHECKER_FAILURE;
        }
        // The connection is tested only for OS kind 4, the one GetOSKeyIndex maps to the "Winnt%s"
        // row; other kinds go on to the download untested.
        if (m_nOSKind == 4 && !IsNetworkConnected())
        {
            m_nErrorLog = ERRORLOG_NO_INTERNET;
            return CHECKER_FAILURE;
        }
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        // The lock is kept even on this path; ReleaseSingleInstance gives it back at the end of
        // the run.
        m_nErrorLog = ERRORLOG_TEMP_FOLDER;
        return CHECKER_FAILURE;
    }
}

BOOL CFirmWareUpdateCoreApp::IsDatabaseFilePresent() const
{
    return !m_strDatabasePath.IsEmpty() && IsFileExist(m_strDatabasePath.Str());
}

BOOL CFirmWareUpdateCoreApp::IsRcxFilePresent() const
{
    return !m_strRcxPath.IsEmpty() && IsFileExist(m_strRcxPath.Str());
}

BOOL CFirmWareUpdateCoreApp::DeleteDatabaseFile()
{
    if (IsDatabaseFilePresent())
    {
        DeleteFileW(m_strDatabasePath);
    }
    // The result of DeleteFileW is not used. Looking again decides, so a file that was never there
    // counts as success and one that is locked as failure.
    return !IsDatabaseFilePresent();
}

BOOL CFirmWareUpdateCoreApp::DeleteRcxFile()
{
    if (IsRcxFilePresent())
    {
        DeleteFileW(m_strRcxPath);
    }
    return !IsRcxFilePresent();
}

void CFirmWareUpdateCoreApp::AddResult(const CString& strKey, const CString& strValue)
{
    // Pairs with an empty key are dropped. Duplicate keys are kept in order, and since each write
    // replaces the key's value, the last one wins in the file.
    if (!strKey.IsEmpty())
    {
        m_results.emplace_back(strKey, strValue);
    }
}

void CFirmWareUpdateCoreApp::AddErrorLogText(int nCode)
{
    AddResult(L"ErrorLog", textOf(kErrorLogTextTable, nCode));
}

void CFirmWareUpdateCoreApp::AddErrorLibText(int nCode)
{
    AddResult(L"ErrorLib", textOf(kErrorLibTextTable, nCode));
}

bool CFirmWareUpdateCoreApp::WriteResults(const CResultList& results, const CString& strResultFile)
{
    // No result file was asked for, or runSteps refused its path, so there is nothing that could
    // fail.
    if (strResultFile.IsEmpty())
    {
        return true;
    }
    // A key that cannot be written does not keep the others from being tried.
    bool bWritten = true;
    for (const auto& result : results)
    {
        if (!WritePrivateProfileStringW(kResultSection, result.first, resultFileValue(result.second), strResultFile))
        {
            bWritten = false;
        }
    }
    return bWritten;
}

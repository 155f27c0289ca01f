// CFirmWareUpdateCoreApp: Tarvick's application object: checks one installed printer from its
// command line to its result file, through the firmware-update core's flat functions.
#pragma once

#include "FrameString.h"
#include "StringArray.h"
#include "WinApp.h"

#include <string>
#include <utility>
#include <vector>

class CDownloadFile;
class CMutex;
class CSingleLock;

// ErrorLog codes of the result file.
#define ERRORLOG_SUCCESS 0
#define ERRORLOG_ALREADY_RUNNING (-1)
#define ERRORLOG_OS_NOT_SUPPORTED (-2)
#define ERRORLOG_NO_INTERNET (-3)
#define ERRORLOG_INVALID_PARAMETERS (-4)
#define ERRORLOG_CHECK_PASSWORD (-5)
#define ERRORLOG_GET_MODEL_NAME (-6)
#define ERRORLOG_NOT_AVAILABLE (-7)
#define ERRORLOG_DB_DOWNLOAD (-8)
#define ERRORLOG_DB_NOT_FOUND (-9)
#define ERRORLOG_DB_ANALYSIS (-10)
#define ERRORLOG_RCX_DOWNLOAD (-11)
#define ERRORLOG_COMPARE_VERSION (-12)
#define ERRORLOG_TEMP_FOLDER (-13)
#define ERRORLOG_PASSWORD_SET (-14)
#define ERRORLOG_PORT_RESOLVE (-15)

// The failure code of steps that have no code of their own (-2147483648).
#define CHECKER_FAILURE (static_cast<int>(0x80000000u))

// Connection kinds of the device address.
#define CONNECTION_NONE 0
#define CONNECTION_IP 1
#define CONNECTION_MAC 2
#define CONNECTION_USB 3

// The section of the result file and the registry key of the checker's own settings.
extern const wchar_t kResultSection[];
extern const wchar_t kSettingsKey[];
// The update queries of the two databases.
extern const wchar_t kRcxDatabaseQuery[];
extern const wchar_t kSizeDatabaseQuery[];
// The file beside a database that its entry is copied into.
extern const wchar_t kTempDatabaseName[];

typedef std::vector<std::pair<CString, CString>> CResultList;

class CFirmWareUpdateCoreApp : public CWinApp
{
public:
    CFirmWareUpdateCoreApp();
    ~CFirmWareUpdateCoreApp() override;

    // The whole run; always FALSE.
    BOOL InitInstance() override;
    // Releases the single-instance mutex and returns the run's exit code.
    int ExitInstance() override;

    // Run, results and work folder.
    BOOL CreateSingleInstanceMutex();
    BOOL LockSingleInstance(DWORD nTimeoutMs);
    void ReleaseSingleInstance();
    // 0, or CHECKER_FAILURE with the ErrorLog code set.
    int PrepareWorkFolder(const CString& strWorkFolder);
    BOOL IsDatabaseFilePresent() const;
    BOOL IsRcxFilePresent() const;
    // Delete the file when present; TRUE when none is left.
    BOOL DeleteDatabaseFile();
    BOOL DeleteRcxFile();
    void AddResult(const CString& strKey, const CString& strValue);
    void AddErrorLogText(int nCode);
    void AddErrorLibText(int nCode);
    // Writes every pair; false when any of them could not be written.
    bool WriteResults(const CResultList& results, const CString& strResultFile);

    // Printer port resolution.
    void GetPrinterPortName(const CString& strPrinterName, CString& strPortName);
    void GetPortDescription(const CString& strPortName, CString& strDescription);
    // Sets the address and the kind, or leaves the address empty and the kind unchanged.
    void ResolvePortTarget(const CString& strPortName, CString& strAddress, int& nKind);
    void ReadRegistryString(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValueName, CString& strText);
    void ReadRegistryDword(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD& nValue);
    BOOL Is64BitOS();

    // Update-server downloads.
    int DownloadDatabase(CDownloadFile*& pDownload, const CString& strWorkFolder, LPCWSTR pszQueryFormat);
    // The full URL of a database query, from the registry settings and the built-in base.
    CString DatabaseUrl(LPCWSTR pszQueryFormat);
    // The hosts the settings name: of the base URL (the URL setting or the built-in one), of
    // LocalP and of LocalS.
    std::vector<CString> UpdateHosts();
    CString FormatLanguageQuery(LPCWSTR pszQueryFormat);
    CDownloadFile* CreateDownloadFile(const CString& strUrl, const CString& strFileName);
    int RunDownloadThread(CDownloadFile* pDownload, CString& strFilePath);

    // Firmware databases and RCX header.
    BOOL LookupDatabase(CStringArray& arrValues, const CString& strModelName, const CString& strDatabasePath);
    int GetOSKeyIndex() const;
    // The OS key of the running Windows, as the database sections name it.
    CString GetOSKey();
    int DownloadRcxHeader(CDownloadFile*& pDownload, const CString& strDriverLocation, const CString& strWorkFolder);

    // Core queries; each is one life of the core.
    int GetModelName(const char* pszAddress, int nKind, CString& strModelName);
    int CheckPasswordState(const char* pszAddress, int nKind, bool& bPasswordSet);
    int CheckUnlockPassword(const char* pszAddress, int nKind, const CString& strPassword, bool& bVerified);
    int CompareVersion(const char* pszAddress, int nKind, int& nCompareResult, CString& strVersion);

    // Run state.
    CString m_strWorkFolder;
    CString m_strPrinterName;
    CString m_strBaseFolder;
    CString m_strResultFile;
    CString m_strModelName;
    CString m_strPortName;
    CString m_strDeviceAddress;
    CString m_strUnlockPassword;
    CString m_strRcxFileName;
    int m_nOSKind;
    CString m_strLanguageCode;
    int m_nConnectionKind = CONNECTION_NONE;
    CString m_strWordSize;
    int m_nErrorLog = ERRORLOG_SUCCESS;
    int m_nErrorLib = 0;
    CString m_strDatabasePath;
    CString m_strRcxPath;
    CString m_strDatabaseFileName;
    CString m_strDefaultRcxName;
    // The hosts the RCX header may be fetched from (UpdateHosts).
    std::vector<CString> m_arrUpdateHosts;
    CResultList m_results;
    int m_nResultCode = 0;

private:
    // The steps of the run; returns the code the run ends with.
    int runSteps();
    void readServerSettings(CString& strUrlSetting, CString& strLocalP, CString& strLocalS);
    void deleteDownloads();

    CDownloadFile* m_pRcxDatabaseDownload = nullptr;
    CDownloadFile* m_pRcxDownload = nullptr;
    CDownloadFile* m_pSizeDatabaseDownload = nullptr;
    CMutex* m_pMutex = nullptr;
    CSingleLock* m_pLock = nullptr;
};

// The folder joined with the name, with a "\" between them unless the folder ends with one.
CString JoinPath(const CString& strFolder, const CString& strName);
// Whether the private-profile functions take strPath whole: they use at most MAX_PATH UTF-16
// units, terminator included, of the path as they resolve it (a bare file name in the Windows
// folder, any other path in its full form).
bool FitsProfilePath(const CString& strPath);
// The integer at the start of strText (blanks skipped, an optional sign, decimal digits);
// 0 when there is none.
int LeadingInteger(const CString& strText);
// The OS key of OSKeyTable's row nIndex for a Windows of that version and word size.
CString FormatOSKey(int nIndex, unsigned long nMajor, unsigned long nMinor, bool b64Bit);

// CFirmWareUpdateCoreApp, firmware databases and RCX header: the entry of a model and the
// running Windows, and the download and unpacking of the header archive.
#include "FirmWareUpdateCoreApp.h"

#include "AnsiText.h"
#include "CommonHelpers.h"
#include "DownloadFile.h"
#include "DownloadUrl.h"
#include "ExtractArchive.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

const wchar_t kTempDatabaseName[] = L"database_Temp.dat";

namespace
{
const wchar_t* const kOSKeyTable[] = {L"Unknown", L"Win41", L"Win49", L"Winnt%s"};

struct DatabaseKey
{
    const wchar_t* pszKey;
    DWORD nSize;
    const wchar_t* pszDefault;
};

// The seven values of an entry, in the order of the values list.
const DatabaseKey kDatabaseKeyTable[] = {
    {L"DriverVersion", 257, L"1.00"}, {L"DriverLocation", 2085, L""}, {L"DriverSize", 11, L""},
    {L"DocumentLocation", 2085, L""}, {L"ScannerDriver", 257, L""},   {L"WatchProcess", 65, L""},
    {L"ExeParam", 65, L""},
};

// The full form of a path, as the file system resolves its "." parts and separators.
std::wstring fullPath(const CString& strPath)
{
    DWORD nSize = GetFullPathNameW(strPath, 0, nullptr, nullptr);
    std::wstring strFull(nSize, L'\0');
    DWORD nLength = nSize == 0 ? 0 : GetFullPathNameW(strPath, nSize, &strFull[0], nullptr);
    if (nLength == 0 || nLength >= nSize)
    {
        return strPath.Str();
    }
    strFull.resize(nLength);
    return strFull;
}

// Whether one of the paths names the same file as strPath (letter case ignored, as the file
// system does).
bool holdsPath(const std::vector<CString>& arrPaths, const CString& strPath)
{
    std::wstring strFull = fullPath(strPath);
    for (const CString& strOne : arrPaths)
    {
        std::wstring strOneFull = fullPath(strOne);
        if (CompareStringOrdinal(strOneFull.c_str(), static_cast<int>(strOneFull.size()), strFull.c_str(),
                                 static_cast<int>(strFull.size()), TRUE) == CSTR_EQUAL)
        {
            return true;
        }
    }
    return false;
}

// A section name lists a model, then the OS keys it is meant for.
bool sectionMatches(const std::wstring& strSection, const CString& strModelName, const CString& strOSKey)
{
    std::vector<std::wstring> arrPieces;
    if (SplitString(arrPieces, strSection, L';') < 2 || _wcsicmp(arrPieces[0].c_str(), strModelName) != 0)
    {
        return false;
    }
    for (size_t i = 1; i < arrPieces.size(); i++)
    {
        if (_wcsicmp(arrPieces[i].c_str(), strOSKey) == 0)
        {
            return true;
        }
    }
    return false;
}

// The lines of the last section of the file that matches, from its header on, without empty
// lines; nMatches is the number of matching sections the section list gave. strHeaderName
// receives the collected section's name.
std::vector<std::string> collectEntry(const CString& strDatabasePath, int nMatches, const CString& strModelName,
                                      const CString& strOSKey, std::wstring& strHeaderName)
{
    std::vector<std::string> arrCollected;
    FILE* pFile = _wfopen(strDatabasePath, L"rb");
    if (pFile == nullptr)
    {
        return arrCollected;
    }
    int nCountdown = nMatches;
    bool bCollecting = false;
    std::string strLine;
    for (bool bEnd = false; !bEnd;)
    {
        strLine.clear();
        int ch;
        while ((ch = fgetc(pFile)) != EOF && ch != '\n')
        {
            strLine += static_cast<char>(ch);
        }
        bEnd = ch == EOF;
        if (bEnd && strLine.empty())
        {
            break;
        }
        if (!strLine.empty() && strLine.back() == '\r')
        {
            strLine.pop_back();
        }
        if (strLine.size() >= 2 && strLine.front() == '[' && strLine.back() == ']')
        {
            if (nCountdown == 0)
            {
                break;
            }
            bCollecting = false;
            std::wstring strName = AnsiToString(strLine.substr(1, strLine.size() - 2).c_str()).Str();
            if (sectionMatches(strName, strModelName, strOSKey))
            {
                arrCollected.clear();
                arrCollected.push_back(strLine);
                strHeaderName = strName;
                bCollecting = true;
                nCountdown--;
            }
        }
        else if (!strLine.empty() && bCollecting)
        {
            arrCollected.push_back(strLine);
        }
    }
    fclose(pFile);
    return arrCollected;
}
} // namespace

CString FormatOSKey(int nIndex, unsigned long nMajor, unsigned long nMinor, bool b64Bit)
{
    if (nIndex < 0 || nIndex > 3)
    {
        nIndex = 0;
    }
    CString strKey = kOSKeyTable[nIndex];
    int nAt = strKey.Find(L"%s");
    if (nAt < 0)
    {
        return strKey;
    }
    CString strVersion;
    strVersion.Format(L"%lu%lu", nMajor, nMinor);
    if (b64Bit)
    {
        strVersion += CString(L".x64");
        if (_wcsicmp(strVersion, L"52.x64") == 0)
        {
            strVersion = L".x64";
        }
    }
    return strKey.Left(nAt) + strVersion + strKey.Mid(nAt + 2);
}

int CFirmWareUpdateCoreApp::GetOSKeyIndex() const
{
    switch (m_nOSKind)
    {
        case 1:
            return 1;
        case 2:
            return 2;
        case 4:
            return 3;
        default:
            return 0;
    }
}

CString CFirmWareUpdateCoreApp::GetOSKey()
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
    {
        info.dwMajorVersion = 0;
        info.dwMinorVersion = 0;
    }
    return FormatOSKey(GetOSKeyIndex(), info.dwMajorVersion, info.dwMinorVersion, Is64BitOS() != FALSE);
}

BOOL CFirmWareUpdateCoreApp::LookupDatabase(CStringArray& arrValues, const CString& strModelName,
                                            const CString& strDatabasePath)
{
    std::vector<std::wstring> arrSections;
    if (GetIniSectionNames(arrSections, strDatabasePath.Str()) <= 0)
    {
        return !arrValues.IsEmpty();
    }
    CString strOSKey = GetOSKey();
    int nMatches = 0;
    for (const std::wstring& strSection : arrSections)
    {
        if (sectionMatches(strSection, strModelName, strOSKey))
        {
            nMatches++;
        }
    }
    if (nMatches == 0)
    {
        return !arrValues.IsEmpty();
    }

    std::wstring strHeaderName;
    std::vector<std::string> arrCollected = collectEntry(strDatabasePath, nMatches, strModelName, strOSKey, strHeaderName);
    // Without collected lines there is no entry: the temp file may still hold an earlier one.
    if (arrCollected.empty())
    {
        return !arrValues.IsEmpty();
    }
    std::wstring strFolder;
    GetDriveAndDirectory(strFolder, strDatabasePath.Str());
    CString strTempPath = JoinPath(CString(strFolder), kTempDatabaseName);
    FILE* pTemp = _wfopen(strTempPath, L"wb");
    if (pTemp == nullptr)
    {
        return !arrValues.IsEmpty();
    }
    bool bWritten = true;
    for (const std::string& strLine : arrCollected)
    {
        bWritten = bWritten && fwrite(strLine.data(), 1, strLine.size(), pTemp) == strLine.size() &&
                   fwrite("\r\n", 1, 2, pTemp) == 2;
    }
    bWritten = fclose(pTemp) == 0 && bWritten;
    if (!bWritten)
    {
        return !arrValues.IsEmpty();
    }

    CStringArray arrRead;
    for (const DatabaseKey& key : kDatabaseKeyTable)
    {
        CString strValue;
        GetPrivateProfileStringW(strHeaderName.c_str(), key.pszKey, key.pszDefault,
                                 strValue.GetBuffer(static_cast<int>(key.nSize)), key.nSize, strTempPath);
        strValue.ReleaseBuffer();
        arrRead.Add(strValue);
    }
    if (arrValues.IsEmpty())
    {
        for (int i = 0; i < arrRead.GetSize(); i++)
        {
            arrValues.Add(arrRead[i]);
        }
    }
    return !arrValues.IsEmpty();
}

int CFirmWareUpdateCoreApp::DownloadRcxHeader(CDownloadFile*& pDownload, const CString& strDriverLocation,
                                              const CString& strWorkFolder)
{
    int nResult = CHECKER_FAILURE;
    // The header comes only from a host the settings name, under a plain file name.
    CString strArchiveName = ArchiveNameFromUrl(strDriverLocation);
    if (IsUpdateServerUrl(strDriverLocation, m_arrUpdateHosts) && !strArchiveName.IsEmpty())
    {
        m_strRcxPath = JoinPath(strWorkFolder, strArchiveName);
        pDownload = CreateDownloadFile(strDriverLocation, strArchiveName);
        if (pDownload != nullptr)
        {
            nResult = RunDownloadThread(pDownload, m_strRcxPath);
            if (nResult == 0)
            {
                // A header archive that does not unpack whole fails the step, and so does one
                // that did not unpack the file the name stands for: the work folder may hold
                // an earlier run's header under that name.
                std::vector<CString> arrUnpacked;
                int nDot = strArchiveName.Find(L'.');
                CString strRcxFileName = (nDot < 0 ? strArchiveName : strArchiveName.Left(nDot + 1)) + CString(L"rcx");
                if (ExtractArchive(m_strRcxPath, m_strWorkFolder, &arrUnpacked) != EXTRACT_OK ||
                    !holdsPath(arrUnpacked, JoinPath(m_strWorkFolder, strRcxFileName)))
                {
                    nResult = CHECKER_FAILURE;
                }
                else
                {
                    m_strRcxFileName = strRcxFileName;
                    return 0;
                }
            }
        }
    }
    m_nErrorLog = ERRORLOG_RCX_DOWNLOAD;
    return nResult;
}

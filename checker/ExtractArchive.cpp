// Unpacks a zip archive into a folder with minizip.
#include "ExtractArchive.h"

#include "AnsiText.h"
#include "CommonHelpers.h"

#include <minizip/iowin32.h>
#include <minizip/unzip.h>

#include <vector>

namespace
{
const int kBlockSize = 8192;
// "Version made by" hosts whose external attributes carry a Unix file mode in the high word.
const unsigned kHostUnix = 3;
const unsigned kHostMacOsX = 19;
const unsigned long kUnixTypeMask = 0170000;
const unsigned long kUnixLink = 0120000;

bool isLink(const unz_file_info& info)
{
    unsigned nHost = (info.version >> 8) & 0xFF;
    if ((nHost == kHostUnix || nHost == kHostMacOsX) && ((info.external_fa >> 16) & kUnixTypeMask) == kUnixLink)
    {
        return true;
    }
    return (info.external_fa & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Copies the open current entry into strPath; EXTRACT_OK or a failure code, and no file
// stays behind on failure.
int copyEntry(unzFile hArchive, const CString& strPath)
{
    HANDLE hFile = CreateFileW(strPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        unzCloseCurrentFile(hArchive);
        return EXTRACT_CANNOT_MAKE;
    }
    std::vector<char> block(kBlockSize);
    int nResult = EXTRACT_OK;
    for (;;)
    {
        int nRead = unzReadCurrentFile(hArchive, block.data(), kBlockSize);
        if (nRead < 0)
        {
            nResult = EXTRACT_DAMAGED_ENTRY;
            break;
        }
        if (nRead == 0)
        {
            break;
        }
        DWORD nWritten = 0;
        if (!WriteFile(hFile, block.data(), static_cast<DWORD>(nRead), &nWritten, nullptr) ||
            nWritten != static_cast<DWORD>(nRead))
        {
            nResult = EXTRACT_CANNOT_MAKE;
            break;
        }
    }
    if (!FlushFileBuffers(hFile) && nResult == EXTRACT_OK)
    {
        nResult = EXTRACT_CANNOT_MAKE;
    }
    CloseHandle(hFile);
    // The checksum is tested only here, once the whole entry was read.
    if (unzCloseCurrentFile(hArchive) != UNZ_OK && nResult == EXTRACT_OK)
    {
        nResult = EXTRACT_DAMAGED_ENTRY;
    }
    if (nResult != EXTRACT_OK)
    {
        DeleteFileW(strPath);
    }
    return nResult;
}

// Unpacks the current entry, or skips it; EXTRACT_OK or a failure code. The path of a file
// written is added to pUnpacked when it is given.
int extractCurrent(unzFile hArchive, const CString& strFolder, std::vector<CString>* pUnpacked)
{
    unz_file_info info;
    char szName[512];
    CString strName;
    if (!ReadEntryName(hArchive, info, szName, sizeof(szName), strName))
    {
        return EXTRACT_DAMAGED_ENTRY;
    }
    for (int i = 0; i < strName.GetLength(); i++)
    {
        if (strName[i] == L'/')
        {
            strName.SetAt(i, L'\\');
        }
    }
    if (IsUnsafeEntryName(strName) || isLink(info))
    {
        return EXTRACT_OK;
    }
    CString strPath = strFolder + strName;
    if (strName[strName.GetLength() - 1] == L'\\')
    {
        CreatePathDirectories(strPath.Str());
        return EXTRACT_OK;
    }
    if (unzOpenCurrentFile(hArchive) != UNZ_OK)
    {
        return EXTRACT_DAMAGED_ENTRY;
    }
    if (!CreatePathDirectories(strPath.Str()))
    {
        unzCloseCurrentFile(hArchive);
        return EXTRACT_CANNOT_MAKE;
    }
    int nResult = copyEntry(hArchive, strPath);
    if (nResult == EXTRACT_OK && pUnpacked != nullptr)
    {
        pUnpacked->push_back(strPath);
    }
    return nResult;
}
} // namespace

bool ReadEntryName(unzFile hArchive, unz_file_info& info, char* pBuffer, uLong nSize, CString& strName)
{
    strName.Empty();
    // The name's length first: minizip writes no terminator after a name that fills the
    // buffer. A name without room for one stays empty, which is skipped as unsafe.
    if (unzGetCurrentFileInfo(hArchive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    {
        return false;
    }
    if (info.size_filename >= nSize)
    {
        return true;
    }
    if (unzGetCurrentFileInfo(hArchive, &info, pBuffer, nSize, nullptr, 0, nullptr, 0) != UNZ_OK)
    {
        return false;
    }
    pBuffer[info.size_filename] = '\0';
    strName = AnsiToString(pBuffer);
    return true;
}

bool IsUnsafeEntryName(const CString& strName)
{
    if (strName.IsEmpty() || strName[0] == L'\\' || strName.Find(L':') >= 0)
    {
        return true;
    }
    const std::wstring& str = strName.Str();
    size_t nStart = 0;
    for (;;)
    {
        size_t nEnd = str.find(L'\\', nStart);
        if (str.compare(nStart, nEnd == std::wstring::npos ? std::wstring::npos : nEnd - nStart, L"..") == 0)
        {
            return true;
        }
        if (nEnd == std::wstring::npos)
        {
            return false;
        }
        nStart = nEnd + 1;
    }
}

int ExtractArchive(const CString& strArchivePath, const CString& strTargetFolder, std::vector<CString>* pUnpacked)
{
    if (strArchivePath.IsEmpty())
    {
        return EXTRACT_NO_ARCHIVE_PATH;
    }
    if (strTargetFolder.IsEmpty())
    {
        return EXTRACT_NO_TARGET_FOLDER;
    }
    CString strFolder = strTargetFolder;
    if (strFolder[strFolder.GetLength() - 1] != L'\\')
    {
        strFolder += L'\\';
    }
    // Through the wide-character file functions: the path may hold characters that the
    // ANSI code page lacks.
    zlib_filefunc64_def fileFunctions;
    fill_win32_filefunc64W(&fileFunctions);
    unzFile hArchive = unzOpen2_64(strArchivePath.Str().c_str(), &fileFunctions);
    if (hArchive == nullptr)
    {
        return EXTRACT_CANNOT_OPEN;
    }
    unz_global_info global;
    int nResult = unzGetGlobalInfo(hArchive, &global) == UNZ_OK ? EXTRACT_OK : EXTRACT_DAMAGED_ENTRY;
    for (uLong nEntry = 0; nResult == EXTRACT_OK && nEntry < global.number_entry; nEntry++)
    {
        nResult = extractCurrent(hArchive, strFolder, pUnpacked);
        if (nResult != EXTRACT_OK)
        {
            break;
        }
        int nNext = unzGoToNextFile(hArchive);
        if (nNext == UNZ_END_OF_LIST_OF_FILE)
        {
            break;
        }
        if (nNext != UNZ_OK)
        {
            nResult = EXTRACT_DAMAGED_ENTRY;
        }
    }
    unzClose(hArchive);
    return nResult;
}

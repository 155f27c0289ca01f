// File and path helpers: the system part over the Windows wide-character file calls.
#include "RNFilePath.h"

#include "RNByteOrder.h"

#include <windows.h>

namespace
{
const DWORD kPathBufferSize = 260;

// The system reads the converted bytes as wchar_t, so their order must be the host's own.
RNEncodingId hostUtf16()
{
    return RNGetHostByteOrder() == RN_BYTE_ORDER_LITTLE ? RN_ENCODING_UTF16LE : RN_ENCODING_UTF16BE;
}
} // namespace

CRNString RNGetSystemPath(const char* szPath)
{
    CRNString strPath(RN_ENCODING_UTF8);
    if (szPath != nullptr)
        strPath.AssignText(szPath);
    return strPath.Convert(hostUtf16());
}

RN_LONG RNGetLastFileError()
{
    return static_cast<RN_LONG>(GetLastError());
}

// The path is not needed here: Windows itself tells a missing file (2) from a missing folder on
// the way (3).
RN_LONG RNGetLastFileErrorFor(const char*)
{
    return static_cast<RN_LONG>(GetLastError());
}

char RNGetPathSeparator()
{
    return '\\';
}

int RNGetFileKind(const char* szPath)
{
    if (szPath == nullptr || szPath[0] == '\0')
        return -1;
    // The converted string is a temporary that lives until this statement ends, so its buffer
    // outlasts the call.
    DWORD nAttributes = GetFileAttributesW(RNGetSystemPath(szPath).GetBufferW());
    if (nAttributes == INVALID_FILE_ATTRIBUTES)
        return -1;
    return (nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RN_FILE_KIND_FOLDER : RN_FILE_KIND_FILE;
}

bool RNDeleteFile(const char* szPath, int* pnError)
{
    if (DeleteFileW(RNGetSystemPath(szPath).GetBufferW()))
        return true;
    if (pnError != nullptr)
        *pnError = static_cast<int>(GetLastError());
    return false;
}

RN_LONG RNCreateFolder(const char* szPath)
{
    if (CreateDirectoryW(RNGetSystemPath(szPath).GetBufferW(), nullptr))
        return RN_ERROR_SUCCESS;
    return static_cast<RN_LONG>(GetLastError());
}

// For "\\srv\share\x" the search from index 2 finds the separator at 5, the next search finds the
// one at 11, and 11 is the root length. RNCreateDirectories tries only candidates longer than this
// value.
RN_LONG RNGetPathRootLength(const CRNString& strPath)
{
    RN_LONG nLength = strPath.GetLength();
    if (nLength >= 2 && strPath.GetAt(1) == ':')
        return 2;
    if (nLength == 0 || strPath.GetAt(0) != '\\')
        return 0;
    if (nLength < 2 || strPath.GetAt(1) != '\\')
        return 1;
    // "\\server\share": the root ends before the separator after the share name.
    RN_LONG nServerEnd = strPath.FindChar('\\', 2);
    if (nServerEnd < 0)
        return nLength;
    RN_LONG nShareEnd = strPath.FindChar('\\', nServerEnd + 1);
    return nShareEnd < 0 ? nLength : nShareEnd;
}

bool RNTryOpenFile(const char* szPath, bool bRead, bool bWrite)
{
    DWORD nAccess = (bRead ? GENERIC_READ : 0) | (bWrite ? GENERIC_WRITE : 0);
    if (nAccess == 0)
        return false;
    // OPEN_ALWAYS keeps the content of an existing file, so a write test does not truncate it.
    // With flags of 0 a folder does not open.
    HANDLE hFile =
        CreateFileW(RNGetSystemPath(szPath).GetBufferW(), nAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, bWrite ? OPEN_ALWAYS : OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(hFile);
    return true;
}

CRNString RNGetModuleDirectory()
{
    WCHAR szModule[kPathBufferSize];
    WCHAR szFull[kPathBufferSize];
    WCHAR* pFilePart = nullptr;
    // A length that fills the buffer means a cut path; the folder is then not known.
    DWORD nModule = GetModuleFileNameW(nullptr, szModule, kPathBufferSize);
    if (nModule == 0 || nModule >= kPathBufferSize)
        return CRNString(RN_ENCODING_UTF8);
    DWORD nFull = GetFullPathNameW(szModule, kPathBufferSize, szFull, &pFilePart);
    // If the buffer is too small, the call returns the size it needs, which the second test
    // catches; a null pFilePart means that the path has no file name at its end.
    if (nFull == 0 || nFull >= kPathBufferSize || pFilePart == nullptr)
        return CRNString(RN_ENCODING_UTF8);
    RN_LONG nFolder = static_cast<RN_LONG>(pFilePart - szFull);
    // For "C:\app\tool.exe" the name starts at index 7 and the cut leaves 6 characters, "C:\app".
    // A lone "\" has length 1 and is kept.
    if (nFolder > 1 && szFull[nFolder - 1] == L'\\')
        --nFolder;
    // The constructor takes a length in bytes, and a wide character has two of them on Windows.
    CRNString strWide(szFull, nFolder * 2, hostUtf16());
    return strWide.Convert(RN_ENCODING_UTF8);
}

// File and path helpers: the portable logic over the system part of each platform.
#include "RNFilePath.h"

namespace
{
CRNString textOf(const char* szText)
{
    CRNString str(RN_ENCODING_UTF8);
    if (szText != nullptr)
        str.AssignText(szText);
    return str;
}
} // namespace

bool RNFileExists(const char* szPath, int nKind)
{
    int nFound = RNGetFileKind(szPath != nullptr ? szPath : "");
    if (nFound < 0)
        return false;
    if (nKind == RN_FILE_KIND_FILE)
        return nFound == RN_FILE_KIND_FILE;
    if (nKind == RN_FILE_KIND_FOLDER)
        return nFound == RN_FILE_KIND_FOLDER;
    return true;
}

bool RNCreateDirectories(const char* szPath)
{
    CRNString strPath = textOf(szPath);
    const char cSeparator = RNGetPathSeparator();
    // The root of an absolute path cannot be created; its own candidates (the empty text
    // before a leading separator, a drive, a server and share) are passed over.
    const RN_LONG nRoot = RNGetPathRootLength(strPath);
    RN_LONG nStart = nRoot;
    for (;;)
    {
        RN_LONG nFound = strPath.FindChar(cSeparator, nStart);
        bool bLast = nFound < 0;
        CRNString strCandidate = bLast ? strPath : strPath.Mid(0, nFound);
        if (strCandidate.GetLength() > nRoot)
        {
            // An empty step ("a//b") repeats the candidate before it, which exists by now.
            if (RNGetFileKind(strCandidate.GetBuffer()) < 0)
            {
                RN_LONG nError = RNCreateFolder(strCandidate.GetBuffer());
                if (nError != RN_ERROR_SUCCESS && nError != RN_ERROR_ALREADY_EXISTS)
                    return false;
            }
        }
        else if (bLast)
        {
            // The path is its root alone (or empty): nothing to create, it must exist.
            return RNGetFileKind(strCandidate.GetBuffer()) >= 0;
        }
        if (bLast)
            return true;
        nStart = nFound + 1;
    }
}

CRNString RNGetResourceDirectory()
{
    CRNString strDirectory = RNGetModuleDirectory();
    strDirectory.AppendChar(RNGetPathSeparator());
    strDirectory.AppendText("Resources");
    return strDirectory;
}

CRNString RNPathCombine(const char* szFolder, const char* szName)
{
    CRNString strPath = textOf(szFolder);
    RN_LONG nLength = strPath.GetLength();
    if (nLength > 0 && strPath.GetAt(nLength - 1) != RNGetPathSeparator())
        strPath.AppendChar(RNGetPathSeparator());
    if (szName != nullptr)
        strPath.AppendText(szName);
    return strPath;
}

void RNSplitPath(const char* szPath, CRNString& strFolder, CRNString& strName)
{
    CRNString strPath = textOf(szPath);
    const char cSeparator = RNGetPathSeparator();
    RN_LONG nLast = -1;
    if (strPath.FindChar(cSeparator, 1) >= 0)
        nLast = strPath.ReverseFindChar(cSeparator);
    if (nLast >= 1)
    {
        strFolder = strPath.Mid(0, nLast);
        strName = strPath.MidFrom(nLast + 1);
    }
    else
    {
        strFolder = textOf(nullptr);
        strName = strPath;
    }
}

bool RNCheckAccessMode(const char* szPath, const char* szMode)
{
    CRNString strMode = textOf(szMode);
    bool bRead = strMode.FindChar('R') >= 0 || strMode.FindChar('r') >= 0;
    bool bWrite = strMode.FindChar('W') >= 0 || strMode.FindChar('w') >= 0;
    if (!bRead && !bWrite)
        return false;
    CRNString strPath = textOf(szPath);
    if (bWrite && !RNFileExists(strPath.GetBuffer(), RN_FILE_KIND_ANY))
    {
        CRNString strFolder;
        CRNString strName;
        RNSplitPath(strPath.GetBuffer(), strFolder, strName);
        if (strFolder.GetLength() > 0 && !RNFileExists(strFolder.GetBuffer(), RN_FILE_KIND_ANY))
            RNCreateDirectories(strFolder.GetBuffer());
    }
    return RNTryOpenFile(strPath.GetBuffer(), bRead, bWrite);
}

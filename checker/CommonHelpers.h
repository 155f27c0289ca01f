// Small helpers shared by the checker's steps; the launcher compiles the same source.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// TRUE when bCondition holds; otherwise throws nCode as an int.
BOOL VerifyOrThrow(BOOL bCondition, int nCode);
// 0 Windows 95, 1 Windows 98, 2 Windows Me, 3 Windows NT 4, 4 Windows NT 5.0 or later, -1 other.
int GetOSKind();
// TRUE when an Ethernet, FDDI or PPP interface is connected or operational.
BOOL IsNetworkConnected();

BOOL IsFileExist(const std::wstring& strPath);
BOOL IsDirectoryExist(const std::wstring& strPath);
BOOL IsPathExist(const std::wstring& strPath);
// Makes every missing folder of strPath; TRUE when the folder already existed or the last
// creation tried succeeded.
BOOL CreateDirectoryTree(const std::wstring& strPath);
// Makes every folder before a "\" of strPath (not its last part); FALSE at the first failure.
BOOL CreatePathDirectories(const std::wstring& strPath);

// The drive and directory of strPath ("C:\dir\" of "C:\dir\file.ini"); FALSE, with
// strResult unchanged, for an empty path.
BOOL GetDriveAndDirectory(std::wstring& strResult, const std::wstring& strPath);
// Appends the pieces of strText between chSeparator to arrResult and returns its size;
// a text that begins with the separator is appended whole.
int SplitString(std::vector<std::wstring>& arrResult, const std::wstring& strText, wchar_t chSeparator);
// Appends the section names of an INI file; the number appended, 0 when there are none,
// or -1 when arrResult held names before the call.
int GetIniSectionNames(std::vector<std::wstring>& arrResult, const std::wstring& strIniPath);

// Hook for the handlers that catch an exception; it records nothing.
void TraceCaughtException(const void* pException, const char* pszFile, int nLine);

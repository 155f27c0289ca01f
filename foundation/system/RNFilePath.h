// File and folder tests, folder creation, the program's folders, and joining and splitting paths.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

// Paths enter as NUL-terminated UTF-8 texts (null counts as empty) and leave as UTF-8
// strings. The separator is the platform's own: "\" on Windows, "/" elsewhere; the other
// slash is an ordinary character. None of these functions throws.

// Windows error codes; the native build maps its system errors to them.
enum : RN_LONG
{
    RN_ERROR_SUCCESS = 0,
    RN_ERROR_FILE_NOT_FOUND = 2,
    RN_ERROR_PATH_NOT_FOUND = 3,
    RN_ERROR_TOO_MANY_OPEN_FILES = 4,
    RN_ERROR_ACCESS_DENIED = 5,
    RN_ERROR_INVALID_HANDLE = 6,
    RN_ERROR_NOT_ENOUGH_MEMORY = 8,
    RN_ERROR_WRITE_PROTECT = 19,
    RN_ERROR_WRITE_FAULT = 29,
    RN_ERROR_GEN_FAILURE = 31,
    RN_ERROR_SHARING_VIOLATION = 32,
    RN_ERROR_HANDLE_EOF = 38,
    RN_ERROR_NOT_SUPPORTED = 50,
    RN_ERROR_FILE_EXISTS = 80,
    RN_ERROR_INVALID_PARAMETER = 87,
    RN_ERROR_BROKEN_PIPE = 109,
    RN_ERROR_DISK_FULL = 112,
    RN_ERROR_NEGATIVE_SEEK = 131,
    RN_ERROR_DIR_NOT_EMPTY = 145,
    RN_ERROR_ALREADY_EXISTS = 183,
    RN_ERROR_FILENAME_EXCED_RANGE = 206,
    RN_ERROR_FILE_TOO_LARGE = 223,
    RN_ERROR_DIRECTORY = 267,
    RN_ERROR_IO_DEVICE = 1117,
    RN_ERROR_CANT_RESOLVE_FILENAME = 1921,
};

// Kinds for RNFileExists.
enum
{
    RN_FILE_KIND_FILE = 0,
    RN_FILE_KIND_FOLDER = 1,
    RN_FILE_KIND_ANY = 2,
};

// True when the path exists and is a file (RN_FILE_KIND_FILE), a folder (RN_FILE_KIND_FOLDER),
// or either (any other kind).
bool RNFileExists(const char* szPath, int nKind);
// Deletes a file; on failure answers false and stores the Windows error code in *pnError when given.
bool RNDeleteFile(const char* szPath, int* pnError);
// Creates every missing folder of the path, the last component included; true when all exist
// afterwards. The root of an absolute path ("C:", "\", "\\server\share", "/") is taken as existing.
bool RNCreateDirectories(const char* szPath);
// The folder of the program file, without a trailing separator; empty on failure.
CRNString RNGetModuleDirectory();
// RNGetModuleDirectory, the separator and "Resources".
CRNString RNGetResourceDirectory();
// The folder, a separator unless the folder is empty or ends with one, then the name.
CRNString RNPathCombine(const char* szFolder, const char* szName);
// Splits at the last separator; a separator at index 0 never splits ("\file" is all name).
void RNSplitPath(const char* szPath, CRNString& strFolder, CRNString& strName);
// True when the file can be opened as the mode asks: "R"/"r" read, "W"/"w" write. Write
// creates the missing folders and an empty file when the file does not exist.
bool RNCheckAccessMode(const char* szPath, const char* szMode);

// The platform's path separator.
char RNGetPathSeparator();

// System part of the helpers, one definition per platform; the portable code above and
// the file stream build on it.

// The last file-system error of this thread as a Windows error code.
RN_LONG RNGetLastFileError();
// The same for a failed call on szPath; a missing file (2) is told from a missing folder on its way (3).
RN_LONG RNGetLastFileErrorFor(const char* szPath);
// -1 when the path does not exist (or cannot be examined), else RN_FILE_KIND_FILE or _FOLDER.
int RNGetFileKind(const char* szPath);
// Creates one folder; answers 0 or the Windows error code (RN_ERROR_ALREADY_EXISTS when it exists).
RN_LONG RNCreateFolder(const char* szPath);
// Length of the root that starts the path: "C:" 2, "\" 1, "\\server\share" its length, "/" 1; 0 for a
// relative path.
RN_LONG RNGetPathRootLength(const CRNString& strPath);
// The path in the form the system's file calls take: UTF-16 in the host's byte order on
// Windows (read it with GetBufferW), the UTF-8 bytes themselves elsewhere.
CRNString RNGetSystemPath(const char* szPath);
// Opens the file for the access, shared for reading and writing, and closes it again.
// Write opens or creates it; read alone needs it to exist. True when the open succeeded.
bool RNTryOpenFile(const char* szPath, bool bRead, bool bWrite);

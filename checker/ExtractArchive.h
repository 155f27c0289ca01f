// Unpacks a zip archive into a folder with minizip.
#pragma once

#include "FrameString.h"

#include <minizip/unzip.h>

#include <vector>

// Results of ExtractArchive.
#define EXTRACT_OK 0
#define EXTRACT_NO_ARCHIVE_PATH (-1)
#define EXTRACT_NO_TARGET_FOLDER (-2)
#define EXTRACT_CANNOT_MAKE (-3)
#define EXTRACT_CANNOT_OPEN (-4)
// An entry could not be listed, opened or read, or its checksum did not match.
#define EXTRACT_DAMAGED_ENTRY (-5)

// Unpacks every entry of the archive under strTargetFolder. Entries that are absolute,
// name a drive, hold a ".." part or are links are skipped. A failure leaves no partly
// written file. The paths of the files written, target folder and entry name, are added to
// pUnpacked when it is given.
int ExtractArchive(const CString& strArchivePath, const CString& strTargetFolder,
                   std::vector<CString>* pUnpacked = nullptr);
// TRUE for an entry name (with "\" separators) that must not be unpacked.
bool IsUnsafeEntryName(const CString& strName);
// Lists the archive's current entry into info and reads its name into the caller's buffer of
// nSize bytes; false when the entry cannot be listed. A name that does not fit the buffer
// with its terminator is not read and gives an empty name.
bool ReadEntryName(unzFile hArchive, unz_file_info& info, char* pBuffer, uLong nSize, CString& strName);

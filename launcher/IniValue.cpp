// Single values of the launcher's INI files (the control file, a package's description),
// through the private-profile functions.
#include "IniValue.h"

#include <new>
#include <vector>

namespace
{
const DWORD kFirstBufferSize = 256;
// A value beyond this is no value of ours: refused rather than cut.
const DWORD kLargestBufferSize = 1u << 26;
} // namespace

bool ReadIniValue(const CString& strFile, const CString& strSection, const CString& strKey, CString& strValue)
{
    std::vector<wchar_t> buffer;
    for (DWORD nSize = kFirstBufferSize; nSize <= kLargestBufferSize; nSize *= 2)
    {
        try
        {
            buffer.assign(nSize, L'\0');
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        DWORD nLength = GetPrivateProfileStringW(strSection, strKey, L"", buffer.data(), nSize, strFile);
        // A value cut at the buffer's end comes back as the buffer's size less one.
        if (nLength + 1 < nSize)
        {
            strValue = CString(buffer.data(), static_cast<int>(nLength));
            return true;
        }
    }
    return false;
}

// The converter's platform services on Windows: the code-page functions of the system.
#include "RNIconvWrapper.h"

#include <windows.h>

RN_LONG CRNIconvWrapper::NarrowToUtf16(RN_ULONG nCodePage, const char* szText, RN_WCHAR* pBuffer,
                                       RN_LONG nUnits)
{
    return MultiByteToWideChar(nCodePage, 0, szText, -1, pBuffer, nUnits);
}

RN_LONG CRNIconvWrapper::Utf16ToNarrow(RN_ULONG nCodePage, const RN_WCHAR* szText, char* pBuffer,
                                       RN_LONG nBytes)
{
    return WideCharToMultiByte(nCodePage, 0, szText, -1, pBuffer, nBytes, nullptr, nullptr);
}

CRNString CRNIconvWrapper::localeCodePage(const char* szAfterDot)
{
    // The C runtime names the code page itself: "English_United States.1252".
    return CRNString(szAfterDot, RN_ENCODING_UTF8);
}

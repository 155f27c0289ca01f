// CRNFWNamedMutex on Windows: a named mutex created without initial ownership.
#include "RNFWNamedMutex.h"

#include "RNString.h"

#include <windows.h>

// Claims a system-wide name by creating a mutex object and holds it by keeping the handle open
// until Close.
CRNFWNamedMutex::RESULT CRNFWNamedMutex::Create(const char* szName)
{
    Close();
    CRNString strName = CRNString(szName, RN_ENCODING_UTF8).Convert(RN_ENCODING_UTF16LE);
    SetLastError(0);
    HANDLE hMutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(strName.GetBufferW()));
    if (hMutex == nullptr)
        return RESULT_FAILED;
    // The call also returns a handle when the name exists; kept open, it would keep the name alive
    // after its holder.
    if (GetLastError() == ERROR_ALREADY_EXISTS)
    {
        CloseHandle(hMutex);
        return RESULT_EXISTS;
    }
    m_hObject = reinterpret_cast<intptr_t>(hMutex);
    return RESULT_CREATED;
}

void CRNFWNamedMutex::Close()
{
    if (m_hObject == -1)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(m_hObject));
    m_hObject = -1;
}

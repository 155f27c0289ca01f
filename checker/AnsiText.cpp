// Conversions between the checker's wide texts and the ANSI texts the core takes, and the
// wiping of texts that held a secret.
#include "AnsiText.h"

#include <cstring>
#include <vector>

namespace
{
// The ANSI byte length of the text, or -1 when a character has no ANSI form (a replacement
// would make another text of it, another password or another address).
int ansiLength(const CString& strText)
{
    BOOL bDefaultUsed = FALSE;
    BOOL* pbDefaultUsed = GetACP() == CP_UTF8 ? nullptr : &bDefaultUsed;
    int nBytes = WideCharToMultiByte(CP_ACP, 0, strText, strText.GetLength(), nullptr, 0, nullptr, pbDefaultUsed);
    return nBytes <= 0 || bDefaultUsed ? -1 : nBytes;
}
} // namespace

int CopyStringToBuffer(const CString& strText, char* pBuffer, int nBufferSize, int* pnNeeded)
{
    int nBytes = 0;
    if (!strText.IsEmpty())
    {
        nBytes = ansiLength(strText);
        if (nBytes < 0)
        {
            return -2;
        }
    }
    int nNeeded = nBytes + 1;
    if (pnNeeded != nullptr)
    {
        *pnNeeded = nNeeded;
    }
    if (pBuffer == nullptr || nBufferSize < nNeeded)
    {
        return -2;
    }
    if (nBytes > 0 &&
        WideCharToMultiByte(CP_ACP, 0, strText, strText.GetLength(), pBuffer, nBytes, nullptr, nullptr) != nBytes)
    {
        return -2;
    }
    pBuffer[nBytes] = '\0';
    return 0;
}

CString AnsiToString(const char* pszText)
{
    if (pszText == nullptr || *pszText == '\0')
    {
        return CString();
    }
    int nChars = MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0);
    if (nChars <= 1)
    {
        return CString();
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(nChars));
    MultiByteToWideChar(CP_ACP, 0, pszText, -1, buffer.data(), nChars);
    return CString(buffer.data());
}

std::string StringToAnsi(const CString& strText)
{
    int nNeeded = 0;
    CopyStringToBuffer(strText, nullptr, 0, &nNeeded);
    if (nNeeded < 1)
    {
        return std::string();
    }
    std::string strResult(static_cast<size_t>(nNeeded), '\0');
    if (CopyStringToBuffer(strText, &strResult[0], nNeeded, nullptr) != 0)
    {
        return std::string();
    }
    strResult.resize(static_cast<size_t>(nNeeded - 1));
    return strResult;
}

void WipeString(CString& strText)
{
    int nLength = strText.GetLength();
    if (nLength > 0)
    {
        SecureZeroMemory(strText.GetBuffer(nLength), static_cast<size_t>(nLength) * sizeof(wchar_t));
    }
    strText.Empty();
}

void WipeBytes(std::string& strBytes)
{
    if (!strBytes.empty())
    {
        SecureZeroMemory(&strBytes[0], strBytes.size());
    }
    strBytes.clear();
}

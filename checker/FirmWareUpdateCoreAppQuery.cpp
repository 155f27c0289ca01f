// CFirmWareUpdateCoreApp, core queries: model name, password state, /ULP password and
// version comparison, each one life of the core from FWApp_Initialize to FWApp_Terminate.
#include "FirmWareUpdateCoreApp.h"

#include "AnsiText.h"
#include "FWApp.h"

#include <new>
#include <string>
#include <vector>

namespace
{
// The overall time budget of the model-name query, in seconds.
const int kModelNameBudget = 15;

// A zero-filled text buffer of nLength bytes and a terminator; empty when it cannot be had.
std::vector<char> textBuffer(int nLength)
{
    std::vector<char> buffer;
    if (nLength < 0)
    {
        nLength = 0;
    }
    try
    {
        buffer.assign(static_cast<size_t>(nLength) + 1, '\0');
    }
    catch (const std::bad_alloc&)
    {
        buffer.clear();
    }
    return buffer;
}
} // namespace

int CFirmWareUpdateCoreApp::GetModelName(const char* pszAddress, int nKind, CString& strModelName)
{
    int nCode = FWApp_Initialize();
    if (nCode != FWAPP_SUCCESS)
    {
        m_nErrorLib = nCode;
        m_nErrorLog = ERRORLOG_GET_MODEL_NAME;
        return -4;
    }
    nCode = FWApp_SetParam(FWAPP_PARAM_TIME_BUDGET, kModelNameBudget);
    if (nCode == FWAPP_SUCCESS)
    {
        int nLength = 0;
        // The size query answers with the buffer-size code while it gives the length; any
        // other failure (device not found, no answer) is the step's, and a second search
        // would only hide it behind the buffer-size code of its one-byte buffer.
        nCode = FWApp_GetModelName(nKind, pszAddress, nullptr, nullptr, 0, &nLength);
        std::vector<char> buffer;
        if (nCode == FWAPP_SUCCESS || nCode == FWAPP_ERROR_BUFFER_SIZE)
        {
            buffer = textBuffer(nLength);
            nCode = buffer.empty() ? FWAPP_ERROR_BUFFER_SIZE : FWAPP_SUCCESS;
        }
        if (nCode == FWAPP_SUCCESS)
        {
            nCode = FWApp_GetModelName(nKind, pszAddress, nullptr, buffer.data(), static_cast<int>(buffer.size()),
                                       &nLength);
            buffer.back() = '\0';
            if (nCode == FWAPP_SUCCESS)
            {
                strModelName = AnsiToString(buffer.data());
            }
        }
    }
    int nResult = 0;
    if (nCode != FWAPP_SUCCESS)
    {
        m_nErrorLib = nCode;
        m_nErrorLog = ERRORLOG_GET_MODEL_NAME;
        nResult = -4;
    }
    FWApp_Terminate();
    return nResult;
}

int CFirmWareUpdateCoreApp::CheckPasswordState(const char* pszAddress, int nKind, bool& bPasswordSet)
{
    int nCode = FWApp_Initialize();
    if (nCode != FWAPP_SUCCESS)
    {
        m_nErrorLib = nCode;
        m_nErrorLog = ERRORLOG_CHECK_PASSWORD;
        return -4;
    }
    bPasswordSet = false;
    nCode = FWApp_CheckPassword(nKind, pszAddress, nullptr, &bPasswordSet);
    int nResult = 0;
    if (nCode != FWAPP_SUCCESS)
    {
        m_nErrorLib = nCode;
        m_nErrorLog = ERRORLOG_CHECK_PASSWORD;
        nResult = -4;
    }
    FWApp_Terminate();
    return nResult;
}

int CFirmWareUpdateCoreApp::CheckUnlockPassword(const char* pszAddress, int nKind, const CString& strPassword,
                                                bool& bVerified)
{
    bVerified = false;
    std::string strAnsiPassword;
    int nNeeded = 0;
    bool bConverted = false;
    try
    {
        CopyStringToBuffer(strPassword, nullptr, 0, &nNeeded);
        if (nNeeded > 0)
        {
            strAnsiPassword.assign(static_cast<size_t>(nNeeded), '\0');
            bConverted = CopyStringToBuffer(strPassword, &strAnsiPassword[0], nNeeded, nullptr) == 0;
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    // A password without an ANSI form is not checked as some other text.
    if (!bConverted)
    {
        WipeBytes(strAnsiPassword);
        m_nErrorLog = ERRORLOG_PORT_RESOLVE;
        return -1;
    }

    int nCode = FWApp_Initialize();
    if (nCode != FWAPP_SUCCESS)
    {
        WipeBytes(strAnsiPassword);
        m_nErrorLib = nCode;
        m_nErrorLog = ERRORLOG_COMPARE_VERSION;
        return -4;
    }
    bool bMatches = false;
    nCode = FWApp_VerifyPassword(nKind, pszAddress, nullptr, strAnsiPassword.c_str(), &bMatches);
    // Only a check that was made and passed verifies the password: a call that failed
    // (device unreachable, USB target, a password the core refuses) does not.
    bVerified = nCode == FWAPP_SUCCESS && bMatches;
    if (nCode != FWAPP_SUCCESS)
    {
        m_nErrorLib = nCode;
        m_nErrorLog = ERRORLOG_COMPARE_VERSION;
    }
    else
    {
        m_nErrorLog = bMatches ? ERRORLOG_SUCCESS : ERRORLOG_COMPARE_VERSION;
    }
    FWApp_Terminate();
    WipeBytes(strAnsiPassword);
    return nCode;
}

int CFirmWareUpdateCoreApp::CompareVersion(const char* pszAddress, int nKind, int& nCompareResult,
                                           CString& strVersion)
{
    CString strRcxPath = JoinPath(m_strWorkFolder, m_strRcxFileName);
    int nCode = FWApp_Initialize();
    if (nCode != FWAPP_SUCCESS)
    {
        m_nErrorLib = nCode;
        m_nErrorLog = ERRORLOG_COMPARE_VERSION;
        return -4;
    }
    int nResult = 0;
    int nLength = 0;
    nCode = FWApp_CompareVersion(nKind, pszAddress, nullptr, strRcxPath, &nResult, nullptr, 0, &nLength);
    if (nLength != 0)
    {
        std::vector<char> buffer = textBuffer(nLength);
        if (buffer.empty())
        {
            nCode = FWAPP_ERROR_BUFFER_SIZE;
        }
        else
        {
            nCode = FWApp_CompareVersion(nKind, pszAddress, nullptr, strRcxPath, &nResult, buffer.data(),
                                         static_cast<int>(buffer.size()), &nLength);
            buffer.back() = '\0';
            strVersion = AnsiToString(buffer.data());
        }
    }
    int nReturn = 0;
    if (nCode != FWAPP_SUCCESS)
    {
        m_nErrorLib = nCode;
        m_nErrorLog = ERRORLOG_COMPARE_VERSION;
        nReturn = -4;
    }
    else
    {
        nCompareResult = nResult;
    }
    FWApp_Terminate();
    return nReturn;
}

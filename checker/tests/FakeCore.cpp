// A scripted stand-in of the firmware-update core's seven flat functions for the checker's
// tests: it keeps the functions' contract (initialisation, buffer protocol, out flags) and
// records every call.
#include "FakeCore.h"

#include "FWApp.h"

#include <windows.h>

#include <cstring>

namespace
{
// The script that a test fills in and the log of calls it reads back, both global because the flat
// functions carry no handle. Each function first logs its call, then refuses work before
// initialisation, then bad arguments, then returns the scripted failure, and only after that fills
// its outputs. State outlives a test, so FakeCoreReset has to run between tests.
FakeCoreScript g_script;
std::vector<FakeCoreCall> g_calls;
bool g_bInitialized = false;
// Counts only the model name calls that got as far as the scripted names; refused calls and those
// failed by nModelNameResult leave it alone.
size_t g_nModelCalls = 0;

// Logs the call before anything is checked, so refused calls show up too. The reference points
// into g_calls and holds only until the next push_back, which is why each function records once
// and finishes with that entry.
FakeCoreCall& record(const char* pszFunction, int nKind, const char* pszTarget, const char* pszRange)
{
    FakeCoreCall call;
    call.strFunction = pszFunction;
    call.nKind = nKind;
    // A std::string must not be built from a null pointer. In the log a null target therefore
    // looks the same as an empty one.
    call.strTarget = pszTarget != nullptr ? pszTarget : "";
    call.bRange = pszRange != nullptr;
    g_calls.push_back(call);
    return g_calls.back();
}

int finish(FakeCoreCall& call, int nResult)
{
    call.nResult = nResult;
    return nResult;
}

// Copies strText out as the core does: -4 and the length when it does not fit.
int copyText(const std::string& strText, char* pBuffer, int nSize, int* pnLength, bool bSizeQueryIsError)
{
    // Set before the size checks, so the caller learns the length, without the terminator, even
    // when the copy is refused.
    if (pnLength != nullptr)
    {
        *pnLength = static_cast<int>(strText.size());
    }
    if (pBuffer == nullptr && nSize == 0 && !bSizeQueryIsError)
    {
        return FWAPP_SUCCESS;
    }
    // "<=" keeps room for the terminator: "1.00" has 4 characters, so a size of 4 is refused and 5
    // is enough.
    if (pBuffer == nullptr || nSize <= static_cast<int>(strText.size()))
    {
        return FWAPP_ERROR_BUFFER_SIZE;
    }
    memcpy(pBuffer, strText.c_str(), strText.size() + 1);
    return FWAPP_SUCCESS;
}
} // namespace

void FakeCoreReset()
{
    g_script = FakeCoreScript();
    g_calls.clear();
    g_bInitialized = false;
    g_nModelCalls = 0;
}

FakeCoreScript& FakeCore()
{
    return g_script;
}

// This is the live log, not a snapshot: later calls appear in it and FakeCoreReset empties it.
const std::vector<FakeCoreCall>& FakeCoreCalls()
{
    return g_calls;
}

// Joins the names in call order with single blanks, as in "Initialize SetParam Terminate", so a
// test can compare a whole sequence at once.
std::string FakeCoreCallNames()
{
    std::string strNames;
    for (const FakeCoreCall& call : g_calls)
    {
        strNames += (strNames.empty() ? "" : " ") + call.strFunction;
    }
    return strNames;
}

bool FakeCoreInitialized()
{
    return g_bInitialized;
}

extern "C" int FWApp_Initialize(void)
{
    FakeCoreCall& call = record("Initialize", 0, nullptr, nullptr);
    // A repeated call succeeds whatever the script says and leaves the state as it is.
    if (g_bInitialized)
    {
        return finish(call, FWAPP_SUCCESS);
    }
    // After a scripted failure the flag stays false, so the other functions go on answering
    // FWAPP_ERROR_NOT_INITIALIZED.
    g_bInitialized = g_script.nInitializeResult == FWAPP_SUCCESS;
    return finish(call, g_script.nInitializeResult);
}

extern "C" void FWApp_Terminate(void)
{
    record("Terminate", 0, nullptr, nullptr);
    // Only the flag is cleared; the log, the script and the position in the model names carry over
    // to the next initialisation.
    g_bInitialized = false;
}

extern "C" int FWApp_SetParam(int nParamType, int nValue)
{
    FakeCoreCall& call = record("SetParam", 0, nullptr, nullptr);
    call.nParamType = nParamType;
    call.nParamValue = nValue;
    if (!g_bInitialized)
    {
        return finish(call, FWAPP_ERROR_NOT_INITIALIZED);
    }
    // Only the kind of parameter is checked. The value is logged but not judged.
    if (nParamType != FWAPP_PARAM_DEVICE_TIMEOUT && nParamType != FWAPP_PARAM_TIME_BUDGET)
    {
        return finish(call, FWAPP_ERROR_BAD_PARAMETER);
    }
    return finish(call, g_script.nSetParamResult);
}

extern "C" int FWApp_GetModelName(int nKind, const char* szTarget, const char* szRange, char* szModelName,
                                  int nModelNameSize, int* pnModelNameLength)
{
    FakeCoreCall& call = record("GetModelName", nKind, szTarget, szRange);
    call.bBuffer = szModelName != nullptr;
    call.nBufferSize = nModelNameSize;
    call.bLengthPointer = pnModelNameLength != nullptr;
    if (!g_bInitialized)
    {
        return finish(call, FWAPP_ERROR_NOT_INITIALIZED);
    }
    if (szModelName == nullptr && pnModelNameLength == nullptr)
    {
        return finish(call, FWAPP_ERROR_BAD_PARAMETER);
    }
    if (g_script.nModelNameResult != FWAPP_SUCCESS)
    {
        return finish(call, g_script.nModelNameResult);
    }
    // A scripted first failure uses up the first name: with names A and B, call 1 fails and call 2
    // returns B.
    if (g_nModelCalls == 0 && g_script.nFirstModelNameResult != FWAPP_SUCCESS)
    {
        g_nModelCalls++;
        return finish(call, g_script.nFirstModelNameResult);
    }
    // Past its end the list repeats its last name, so one entry serves any number of calls. The
    // list must not be empty, as size() - 1 would wrap around.
    size_t nIndex = g_nModelCalls < g_script.arrModelNames.size() ? g_nModelCalls : g_script.arrModelNames.size() - 1;
    g_nModelCalls++;
    // A call refused for its buffer size has already moved on to the next name. A null buffer is
    // such an error here even with size 0, though the length is still reported.
    return finish(call, copyText(g_script.arrModelNames[nIndex], szModelName, nModelNameSize, pnModelNameLength, true));
}

extern "C" int FWApp_CheckPassword(int nKind, const char* szTarget, const char* szRange, bool* pbPasswordSet)
{
    FakeCoreCall& call = record("CheckPassword", nKind, szTarget, szRange);
    if (!g_bInitialized)
    {
        return finish(call, FWAPP_ERROR_NOT_INITIALIZED);
    }
    if (pbPasswordSet == nullptr || nKind == FWAPP_TARGET_USB)
    {
        return finish(call, FWAPP_ERROR_BAD_PARAMETER);
    }
    if (g_script.nCheckPasswordResult != FWAPP_SUCCESS)
    {
        return finish(call, g_script.nCheckPasswordResult);
    }
    *pbPasswordSet = g_script.bPasswordSet;
    return finish(call, FWAPP_SUCCESS);
}

extern "C" int FWApp_VerifyPassword(int nKind, const char* szTarget, const char* szRange, const char* szPassword,
                                    bool* pbMatches)
{
    FakeCoreCall& call = record("VerifyPassword", nKind, szTarget, szRange);
    call.strPassword = szPassword != nullptr ? szPassword : "(null)";
    if (!g_bInitialized)
    {
        return finish(call, FWAPP_ERROR_NOT_INITIALIZED);
    }
    // Null is tested before strlen reads the password. 20 characters are accepted, 21 are not.
    if (pbMatches == nullptr || szPassword == nullptr || nKind == FWAPP_TARGET_USB || strlen(szPassword) > 20)
    {
        return finish(call, FWAPP_ERROR_BAD_PARAMETER);
    }
    if (g_script.nVerifyResult != FWAPP_SUCCESS)
    {
        return finish(call, g_script.nVerifyResult);
    }
    *pbMatches = g_script.strDevicePassword == szPassword;
    // A wrong password is still a success: the answer is in *pbMatches, and the return code only
    // tells whether the check could be made.
    return finish(call, FWAPP_SUCCESS);
}

extern "C" int FWApp_CompareVersion(int nKind, const char* szTarget, const char* szRange,
                                    const FWAPP_WCHAR* szRcxPath, int* pnCompareResult, char* szVersion,
                                    int nVersionSize, int* pnVersionLength)
{
    FakeCoreCall& call = record("CompareVersion", nKind, szTarget, szRange);
    call.strRcxPath = szRcxPath != nullptr ? szRcxPath : L"(null)";
    call.bBuffer = szVersion != nullptr;
    call.nBufferSize = nVersionSize;
    call.bLengthPointer = pnVersionLength != nullptr;
    if (!g_bInitialized)
    {
        return finish(call, FWAPP_ERROR_NOT_INITIALIZED);
    }
    if (pnCompareResult == nullptr || szRcxPath == nullptr)
    {
        return finish(call, FWAPP_ERROR_BAD_PARAMETER);
    }
    if (g_script.nCompareResult != FWAPP_SUCCESS)
    {
        return finish(call, g_script.nCompareResult);
    }
    // Like the core, it reads the RCX header: without one the target cannot be used.
    DWORD nAttributes = GetFileAttributesW(szRcxPath);
    // A folder at that path counts as no header, just like a missing file.
    if (nAttributes == INVALID_FILE_ATTRIBUTES || (nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        return finish(call, FWAPP_ERROR_TARGET_UNUSABLE);
    }
    // Unlike for model names, a null buffer with size 0 is allowed here, so a caller can have the
    // comparison without the version text.
    int nCode = copyText(g_script.strVersion, szVersion, nVersionSize, pnVersionLength, false);
    // When the version does not fit, the comparison is left unwritten, while the length is already
    // set.
    if (nCode == FWAPP_SUCCESS)
    {
        *pnCompareResult = g_script.nComparison;
    }
    return finish(call, nCode);
}

// The flat API of the firmware-update core: seven C functions over one process-wide core application object.
#include "FWApp.h"

#include "FWAppSeam.h"
#include "RNException.h"
#include "RNFWApplication.h"
#include "RNFWPlatform.h"

#include <memory>
#include <new>

// Puts C functions in front of one process-wide CRNFWApplication and turns its exceptions into
// result codes. FWApp_Initialize creates the object after a look at the system version, the other
// functions reach it through guarded, and FWApp_Terminate ends and deletes it. The pointer itself
// is the initialised state: while it is null, guarded answers that the core is not initialised.
// The two seam setters take effect at the next creation. The assertion here is what lets
// FWApp_CompareVersion reinterpret the path's units as RN_WCHAR.
static_assert(sizeof(FWAPP_WCHAR) == sizeof(RN_WCHAR), "the RCX path is a UTF-16 text");

namespace
{

CRNFWApplication* s_pApplication = nullptr;
RN_FW_OS_VERSION_QUERY s_pfnVersionQuery = RNFWGetOSMajorVersion;
// An own copy that is kept after use, so one setting serves each later core object until it is
// replaced.
std::unique_ptr<RN_FW_APPLICATION_OPTIONS> s_pOptions;

// Runs a query so that nothing is thrown out of the C functions; a failure that leaves the
// core as an exception is an other error.
template <class TQuery>
int guarded(TQuery query)
{
    // Checked ahead of the query, so the lambdas can use s_pApplication without a test of their
    // own.
    if (s_pApplication == nullptr)
        return FWAPP_ERROR_NOT_INITIALIZED;
    try
    {
        return query();
    }
    catch (ERNException* pException)
    {
        // The exception arrives by pointer, so the general handler below could swallow it but not
        // give the object up.
        pException->Destroy();
    }
    catch (...)
    {
    }
    return FWAPP_ERROR_COMMUNICATION;
}

} // namespace

void FWAppSetVersionQuery(RN_FW_OS_VERSION_QUERY pfnQuery)
{
    s_pfnVersionQuery = pfnQuery != nullptr ? pfnQuery : RNFWGetOSMajorVersion;
}

void FWAppSetApplicationOptions(const RN_FW_APPLICATION_OPTIONS* pOptions)
{
    s_pOptions.reset(pOptions != nullptr ? new RN_FW_APPLICATION_OPTIONS(*pOptions) : nullptr);
}

CRNFWApplication* FWAppGetApplication()
{
    return s_pApplication;
}

extern "C" int FWApp_Initialize(void)
{
    if (s_pApplication != nullptr)
        return FWAPP_SUCCESS;
    RN_ULONG nMajor = 0;
    // Only a version that is known and at most 4 is refused: 4 fails, 5 goes on, and so does a
    // query that gives no answer.
    if (s_pfnVersionQuery(&nMajor) && nMajor <= 4)
        return FWAPP_ERROR_INITIALIZE;
    CRNFWApplication* pApplication = nullptr;
    try
    {
        pApplication = new (std::nothrow) CRNFWApplication(s_pOptions.get());
        if (pApplication == nullptr)
            return FWAPP_ERROR_INITIALIZE;
        // Set before Init, so that FWAppGetApplication already answers while Init runs. Each
        // failure from here on has to take it back.
        s_pApplication = pApplication;
        if (pApplication->Init())
            return FWAPP_SUCCESS;
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    // Reached when Init answers false and after either handler. If the constructor threw,
    // pApplication is still null and the delete does nothing.
    s_pApplication = nullptr;
    delete pApplication;
    return FWAPP_ERROR_INITIALIZE;
}

extern "C" void FWApp_Terminate(void)
{
    if (s_pApplication == nullptr)
        return;
    // The order matters: the exit command is posted, its end is awaited, and only then is the
    // object deleted, so the command thread does not lose it while running.
    s_pApplication->PostCommand(RN_FW_COMMAND_EXIT, 0);
    s_pApplication->WaitExit();
    delete s_pApplication;
    s_pApplication = nullptr;
}

extern "C" int FWApp_SetParam(int nParamType, int nValue)
{
    return guarded([&] { return s_pApplication->SetParam(nParamType, nValue); });
}

extern "C" int FWApp_CompareVersion(int nKind, const char* szTarget, const char* szRange, const FWAPP_WCHAR* szRcxPath,
                                    int* pnCompareResult, char* szVersion, int nVersionSize, int* pnVersionLength)
{
    return guarded([&] {
        return s_pApplication->CompareVersion(nKind, szTarget, szRange, reinterpret_cast<const RN_WCHAR*>(szRcxPath),
                                              pnCompareResult, szVersion, nVersionSize, pnVersionLength);
    });
}

// The password functions answer whether the check's code means the password works.
static int checkPassword(int nKind, const char* szTarget, const char* szRange, const char* szPassword, bool* pbOut,
                         bool bMatches)
{
    return guarded([&] {
        // Tested inside the query, so without a core object the answer is "not initialised" even
        // for a null pointer.
        if (pbOut == nullptr)
            return FWAPP_ERROR_BAD_PARAMETER;
        int nResult = s_pApplication->CheckPassword(nKind, szTarget, szRange, szPassword);
        // Only success and mismatch are verdicts; other codes go back with *pbOut untouched.
        // FWApp_CheckPassword passes false for bMatches: an empty password that works stores
        // false, and a mismatch stores true.
        if (nResult == FWAPP_SUCCESS)
            *pbOut = bMatches;
        else if (nResult == FWAPP_ERROR_PASSWORD_MISMATCH)
            *pbOut = !bMatches;
        else
            return nResult;
        return FWAPP_SUCCESS;
    });
}

extern "C" int FWApp_CheckPassword(int nKind, const char* szTarget, const char* szRange, bool* pbPasswordSet)
{
    // An empty password that works means none is set.
    return checkPassword(nKind, szTarget, szRange, "", pbPasswordSet, false);
}

extern "C" int FWApp_VerifyPassword(int nKind, const char* szTarget, const char* szRange, const char* szPassword,
                                    bool* pbMatches)
{
    return checkPassword(nKind, szTarget, szRange, szPassword, pbMatches, true);
}

extern "C" int FWApp_GetModelName(int nKind, const char* szTarget, const char* szRange, char* szModelName,
                                  int nModelNameSize, int* pnModelNameLength)
{
    return guarded([&] {
        return s_pApplication->GetModelName(nKind, szTarget, szRange, szModelName, nModelNameSize,
                                            pnModelNameLength);
    });
}

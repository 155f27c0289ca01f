// CRNExecFunc: the run of the sub-instances, inline or on the instance's thread, and its onTimeout rules.
#include "RNExecFunc.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDExecFunc.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"

#include <cstdint>

// Runs the sub-instances of a module instance one by one, either inside the call or on this
// object's own thread. CallMethod checks the arguments and the method name and passes on to
// ExecFunction, which stores the call in the three member pointers that OnThread, runSubInstances
// and onTimeout then read. Without a listener OnThread is called directly and its exceptions
// travel back to the caller; with one, OnThread posts the exception that ends the run. Stop and
// DestroyInstance both end the thread through End.
#define RN_THIS_FILE "RNExecFunc"

namespace
{
const char* const kSigConstructor = "CRNExecFunc::CRNExecFunc()";
const char* const kSigDestructor = "CRNExecFunc::~CRNExecFunc()";
const char* const kSigCallMethod =
    "void CRNExecFunc::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigExecFunction =
    "void CRNExecFunc::ExecFunction( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigStop = "void CRNExecFunc::Stop( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigDestroy =
    "void CRNExecFunc::DestroyInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigOnThread = "void CRNExecFunc::OnThread(void* pData)";

void traceCall(const char* szSignature, const void* pThis, CRNModuleParamCollection* pParams)
{
    // %08x takes an unsigned int, so the pointer is cut to its low 32 bits: on a 64-bit build
    // 0x00007ff612345678 is logged as 12345678.
    RNLogParam(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, szSignature, "Instance=%08x, MethodName=%s",
               static_cast<unsigned int>(reinterpret_cast<uintptr_t>(pThis)), RNTraceMethodName(pParams));
}
} // namespace

CRNExecFunc::CRNExecFunc() : m_pInstance(nullptr), m_pParams(nullptr), m_pController(nullptr)
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNExecFunc::~CRNExecFunc()
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigDestructor);
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigDestructor);
}

void CRNExecFunc::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigCallMethod);
    try
    {
        // Must come before the trace and the method check, which both use pParams.
        if (pInstance == nullptr || pParams == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__);
        traceCall(kSigCallMethod, this, pParams);
        CRNString* pMethod = pParams->GetMethodName();
        // Case counts: "execfunction" is refused, and the refused name goes into the exception.
        if (pMethod->CompareText("ExecFunction") != 0)
            throw new ERNUnsupportedException(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, pMethod->GetBuffer());
        ExecFunction(pInstance, pParams);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDEXECFUNC)
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigCallMethod);
}

void CRNExecFunc::ExecFunction(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigExecFunction);
    try
    {
        // A run in progress keeps its call: the thread reads these fields.
        if (IsRunning())
        {
            // The second call is dropped without an exception or a callback. This return skips the
            // out record at the end, so it writes its own.
            RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigExecFunction);
            return;
        }
        // All three are set before the run starts, since OnThread takes no data and reads only
        // these. They are borrowed pointers, so the instance and its parameters must outlive the
        // run.
        m_pInstance = pInstance;
        m_pParams = pParams;
        m_pController = pParams->GetController();
        if (pParams->GetListener() == nullptr)
            OnThread(nullptr);
        else
            StartDefault(nullptr);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDEXECFUNC)
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigExecFunction);
}

void CRNExecFunc::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigStop);
    try
    {
        if (pInstance == nullptr || pParams == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__);
        traceCall(kSigStop, this, pParams);
        End();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDEXECFUNC)
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigStop);
}

void CRNExecFunc::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigDestroy);
    try
    {
        // Looks at neither argument, so unlike Stop it raises nothing for a null one. The thread
        // works on this object's members and must be over before the object is deleted.
        End();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDEXECFUNC)
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigDestroy);
}

void CRNExecFunc::OnThread(void* pData)
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigOnThread);
    // The same test by which ExecFunction chose the thread: true means that no caller is on the
    // stack to receive an exception.
    const bool bAsynchronous = m_pParams->GetListener() != nullptr;
    try
    {
        // Handlers of one try block do not catch what a sibling handler throws. The translation
        // therefore has an inner try of its own, and the outer catch also sees what it raises.
        try
        {
            runSubInstances();
        }
        RN_CATCH_TRANSLATE(RN_MODULE_MDEXECFUNC)
    }
    catch (ERNException* e)
    {
        // In an inline run the exception goes on to ExecFunction, which called this method
        // directly.
        if (!bAsynchronous || m_pController == nullptr)
            throw;
        // Nobody waits for this thread: the listener is the only one to hear how the run ended.
        m_pController->PostCallbackException(m_pInstance, m_pParams, m_pParams->GetTarget(), e);
    }
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigOnThread);
}

bool CRNExecFunc::onTimeout(CRNModuleInstance* pInstance, bool bDefault)
{
    CRNModInstanceInfo* pInfo = pInstance->GetInfo();
    if (pInfo == nullptr || m_pController == nullptr)
        return bDefault;
    CRNString strValue(RN_ENCODING_UTF8);
    // The lookup uses the module name and the instance name, so a sub-instance and the instance
    // that runs it can hold different values.
    m_pController->GetConst("onTimeout", &strValue, pInfo->GetModuleName()->GetBuffer(),
                            pInfo->GetName()->GetBuffer());
    // Text that is no bool gives the default too: "maybe" with a default of false is false, as are
    // "0" and "FALSE" whatever the default.
    return strValue.ToBool(bDefault);
}

void CRNExecFunc::runSubInstances()
{
    CRNString* pMethod = m_pParams->GetMethodName();
    // CallMethod lets only "ExecFunction" through, so this branch serves direct callers of
    // ExecFunction. It runs the method name as a script and leaves the sub-instances alone.
    if (pMethod->CompareText("ExecFunction") != 0)
    {
        m_pController->ExecScript(pMethod->GetBuffer(), m_pInstance, m_pParams, nullptr);
        return;
    }
    // Read once per run and then used as the default for each sub-instance: own "false" with a
    // sub-instance's "true" still ends the run.
    const bool bOnTimeout = onTimeout(m_pInstance, true);
    const bool bListener = m_pParams->GetListener() != nullptr;
    for (CRNModuleInstanceIterator it = m_pInstance->GetIterator(); !it.IsEnd(); it.Next())
    {
        CRNModuleInstance* pSub = it.Get();
        try
        {
            CRNModuleParamCollection* pSubParams = pSub->GetParams();
            *pSubParams = *m_pParams;
            // Set after the assignment, so that the sub-instance's own method stands whatever the
            // copy brought along.
            pSubParams->SetMethodName(pSub->GetInfo()->GetMethod()->GetBuffer());
            // If this throws, the assignment below is skipped and the result stays that of the
            // last sub-instance that completed.
            pSub->Run();
            // An asynchronous call has returned: its result value is no longer read, and
            // the framework may be copying it while this thread would write it.
            if (!bListener)
                m_pParams->GetResult()->Assign(*pSubParams->GetResult());
        }
        catch (ERNException* e)
        {
            // Tested before the listener, so the onTimeout rules are the same for inline and
            // threaded runs.
            if (dynamic_cast<ERNTimeoutException*>(e) != nullptr)
            {
                if (onTimeout(pSub, bOnTimeout))
                {
                    RNLogException(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, e);
                    throw;
                }
                // An ignored timeout goes to nobody else, so it is released here; the rethrown one
                // above must not be.
                e->Destroy();
                continue;
            }
            if (!bListener)
                throw;
            // Passes m_pInstance, not pSub, so the callback names the instance that was called.
            // The loop then goes on.
            m_pController->PostCallbackException(m_pInstance, m_pParams, m_pParams->GetTarget(), e);
        }
        catch (...)
        {
            // Thrown from a handler, this bypasses the ERNException branch above. It ends the run
            // even with a listener, and OnThread then posts it.
            throw new ERNUnexpectedException(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__);
        }
    }
}

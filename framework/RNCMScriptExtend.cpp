// CRNCMScriptExtend: target properties, constants, parameters and instance runs for scripts.
#include "RNCMScriptExtend.h"

#include "RNCMTypes.h"
#include "RNCatch.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNScriptCall.h"
#include "RNScriptException.h"
#include "RNTarget.h"

// Lets a script read target properties, set and read constants and instance parameters, and run
// methods of module instances. The constructor hands two name tables to the base class; the
// handlers listed there get the extension back as their first argument and take the controller,
// instance or target from it. Function handlers read their arguments from the CRNScriptCall and
// put a result back into it. They check the argument count first, and the errors they raise leave
// through RN_CATCH_TRANSLATE.
#define RN_THIS_FILE "RNCMScriptExtend"

namespace
{
// The nesting of CallMethod runs on this thread.
thread_local int t_nCallMethodDepth = 0;

// Ties the count to a scope, so it drops when Run throws as well as when it returns. A missed
// decrement would use up part of the thread's limit for good.
class CDepthGuard
{
public:
    CDepthGuard() { ++t_nCallMethodDepth; }
    ~CDepthGuard() { --t_nCallMethodDepth; }
};

// The line is a parameter because __LINE__ in here would name this function and not the check that
// failed.
[[noreturn]] void raise(RN_LONG nCode, int nLine)
{
    throw new ERNScriptException(RN_MODULE_CMAPI, RN_THIS_FILE, nLine, nCode, nullptr, 0, false);
}

// The cast is unchecked. It holds for handlers reached through the tables this class gives its own
// base, where the extension is a CRNCMScriptExtend.
CRNCMScriptExtend& extendOf(IRNScriptExtendIF* pExtend)
{
    return *static_cast<CRNCMScriptExtend*>(pExtend);
}

// The optional argument's text, empty when the call has fewer arguments.
const CRNString& optionalText(CRNScriptCall& call, int nIndex)
{
    // Static because a reference is returned; a local string would be gone by then. Indexes count
    // from 0: with three arguments, index 2 gives the third and index 3 gives this string.
    static const CRNString s_strEmpty(RN_ENCODING_UTF8);
    return call.GetCount() > nIndex ? call.GetText(nIndex) : s_strEmpty;
}
} // namespace

// variables() and functions() run before the base class is constructed, which works because they
// use static tables and no member.
CRNCMScriptExtend::CRNCMScriptExtend(CRNModuleController* pController, CRNModuleInstance* pInstance,
                                     CRNModuleParamCollection* pParams, CRNTarget* pTarget)
    : IRNScriptExtendIF(variables(), functions(), nullptr, nullptr), m_pController(pController),
      m_pInstance(pInstance), m_pParams(pParams), m_pTarget(pTarget)
{
}

CRNCMScriptExtend::~CRNCMScriptExtend() {}

IRNScriptExtendIF::TVariableMap CRNCMScriptExtend::variables()
{
    // Built once, on first use, and returned by value, so the shared table itself is not exposed
    // to changes.
    static const TVariableMap s_variables = [] {
        TVariableMap map;
        map[CRNString("Prooerties")] = &CRNCMScriptExtend::GetProperty;
        return map;
    }();
    return s_variables;
}

IRNScriptExtendIF::TFunctionMap CRNCMScriptExtend::functions()
{
    // The strings are the names a script calls: changing one breaks the scripts that use it, while
    // a handler can be renamed freely.
    static const TFunctionMap s_functions = [] {
        TFunctionMap map;
        map[CRNString("SetConst")] = &CRNCMScriptExtend::SetConst;
        map[CRNString("GetConst")] = &CRNCMScriptExtend::GetConst;
        map[CRNString("SetParameter")] = &CRNCMScriptExtend::SetParameter;
        map[CRNString("GetParameter")] = &CRNCMScriptExtend::GetParameter;
        map[CRNString("CallMethod")] = &CRNCMScriptExtend::CallMethod;
        return map;
    }();
    return s_functions;
}

CRNString CRNCMScriptExtend::GetDescription() const
{
    return m_pTarget == nullptr ? CRNString(RN_ENCODING_UTF8) : m_pTarget->DumpProperties(nullptr);
}

// Turns the object name of a script call into an instance. No name means the extension's own
// instance, which may be null; otherwise the first instance with that short name wins. Null also
// reports a name not found, and SetParameter, GetParameter and CallMethod raise
// RN_SCRIPT_NULL_OBJECT_ERROR for it.
CRNModuleInstance* CRNCMScriptExtend::FindModuleInstance(const CRNString& strObject)
{
    try
    {
        if (strObject.GetLength() == 0 || m_pInstance == nullptr)
            return m_pInstance;
        for (CRNModuleInstanceIterator it = m_pInstance->GetIterator(); !it.IsEnd(); it.Next())
        {
            // An instance without info has no short name to compare and is passed over.
            CRNModInstanceInfo* pInfo = it.Get()->GetInfo();
            if (pInfo != nullptr && pInfo->GetShortName()->Compare(strObject) == 0)
                return it.Get();
        }
        return nullptr;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

IRNVariantObjectIF* CRNCMScriptExtend::GetProperty(IRNScriptExtendIF* pExtend, const CRNString& strObject,
                                                   const CRNString& strMember)
{
    try
    {
        CRNTarget* pTarget = extendOf(pExtend).m_pTarget;
        if (pTarget == nullptr)
            return nullptr;
        // The script gets the property object that was found, not a copy of its value.
        CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(strMember.GetBuffer(), false);
        return pProperty;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNCMScriptExtend::SetConst(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                                 void* pContext)
{
    try
    {
        // Only the lower bound is checked: arguments three and four are optional, and further ones
        // are ignored.
        if (call.GetCount() < 2)
            raise(RN_SCRIPT_PARAMS_COUNT_ERROR, __LINE__);
        const CRNString& strName = call.GetText(0);
        const CRNString& strValue = call.GetText(1);
        const CRNString& strInstance = optionalText(call, 2);
        const CRNString& strModule = optionalText(call, 3);
        // Scripts give the instance before the module, the controller takes them the other way
        // round. SetConst("A", "1", "x") therefore passes "x" last, with an empty module name
        // before it.
        extendOf(pExtend).m_pController->SetConst(strName.GetBuffer(), strValue.GetBuffer(), strModule.GetBuffer(),
                                                  strInstance.GetBuffer());
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNCMScriptExtend::GetConst(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                                 void* pContext)
{
    try
    {
        if (call.GetCount() < 1)
            raise(RN_SCRIPT_PARAMS_COUNT_ERROR, __LINE__);
        const CRNString& strName = call.GetText(0);
        const CRNString& strInstance = optionalText(call, 1);
        const CRNString& strModule = optionalText(call, 2);
        CRNString strResult(RN_ENCODING_UTF8);
        // Instance and module change places as in SetConst. If the controller leaves strResult
        // alone, the script receives an empty string.
        extendOf(pExtend).m_pController->GetConst(strName.GetBuffer(), &strResult, strModule.GetBuffer(),
                                                  strInstance.GetBuffer());
        call.SetResultString(strResult);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNCMScriptExtend::SetParameter(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                                     void* pContext)
{
    try
    {
        // The count must match exactly here, unlike in the constant functions, so a surplus
        // argument is an error.
        if (call.GetCount() != 2)
            raise(RN_SCRIPT_PARAMS_COUNT_ERROR, __LINE__);
        const CRNString& strName = call.GetText(0);
        CRNModuleInstance* pInstance = extendOf(pExtend).FindModuleInstance(strObject);
        if (pInstance == nullptr)
            raise(RN_SCRIPT_NULL_OBJECT_ERROR, __LINE__);
        CRNModuleParam* pParam = pInstance->GetParams()->GetParam(strName.GetBuffer(), true);
        // A value that refers to a script variable or a property is read through: the
        // parameter never keeps a reference into the script or the property tree.
        CRNVariant scratch;
        // scratch is a named local so that it outlives the assignment, which may read the resolved
        // value from it.
        pParam->AssignFrom(call.GetAt(1).ResolveReference(scratch), true);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNCMScriptExtend::GetParameter(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                                     void* pContext)
{
    try
    {
        if (call.GetCount() != 1)
            raise(RN_SCRIPT_PARAMS_COUNT_ERROR, __LINE__);
        const CRNString& strName = call.GetText(0);
        CRNModuleInstance* pInstance = extendOf(pExtend).FindModuleInstance(strObject);
        if (pInstance == nullptr)
            raise(RN_SCRIPT_NULL_OBJECT_ERROR, __LINE__);
        CRNModuleParam* pParam = pInstance->GetParams()->GetParam(strName.GetBuffer(), false);
        // An unknown parameter is no error: the call's result is left as it was.
        if (pParam != nullptr)
            call.Result().Assign(*pParam);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNCMScriptExtend::CallMethod(IRNScriptExtendIF* pExtend, const CRNString& strObject, CRNScriptCall& call,
                                   void* pContext)
{
    try
    {
        if (call.GetCount() != 1)
            raise(RN_SCRIPT_PARAMS_COUNT_ERROR, __LINE__);
        // The method's name is copied before the run, which may change the script's texts.
        const CRNString strMethod = call.GetText(0);
        CRNModuleInstance* pInstance = extendOf(pExtend).FindModuleInstance(strObject);
        if (pInstance == nullptr)
            raise(RN_SCRIPT_NULL_OBJECT_ERROR, __LINE__);
        // Tested before the guard counts this run, so a refused call changes neither the depth nor
        // the instance's method name. With a limit of 2, calls at depth 0 and 1 run and a third
        // nested one is refused.
        if (t_nCallMethodDepth >= kMaxCallMethodDepth)
            raise(RN_SCRIPT_CALL_DEPTH_ERROR, __LINE__);
        CDepthGuard depth;
        // Run takes no argument and finds the method's name in the parameters, so the name has to
        // be set first. It is not put back afterwards: a nested call on the same instance leaves
        // its own name there.
        pInstance->GetParams()->SetMethodName(strMethod.GetBuffer());
        pInstance->Run();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

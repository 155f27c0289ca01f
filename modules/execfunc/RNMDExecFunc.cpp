// CRNMDExecFunc: the creation and deletion of function-execution module instances.
#include "RNMDExecFunc.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNExecFunc.h"

// Creates and deletes the CRNExecFunc objects that do the work of the function-execution module.
// onNew and onDelete trace their entry and exit and pass exceptions through the same translation
// macro; nothing is remembered about the objects handed out, so each one must come back through
// onDelete to be freed.
#define RN_THIS_FILE "RNMDExecFunc"

namespace
{
const char* const kSigConstructor = "CRNMDExecFunc::CRNMDExecFunc()";
const char* const kSigDestructor = "CRNMDExecFunc::~CRNMDExecFunc()";
const char* const kSigNew = "IRNModInstanceIF* CRNMDExecFunc::onNew()";
const char* const kSigDelete = "void CRNMDExecFunc::onDelete(IRNModInstanceIF* pInstanceIF)";
} // namespace

CRNMDExecFunc::CRNMDExecFunc()
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNMDExecFunc::~CRNMDExecFunc()
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigDestructor);
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigDestructor);
}

IRNModInstanceIF* CRNMDExecFunc::onNew()
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigNew);
    // Declared outside the try block because the return after the handlers needs it.
    IRNModInstanceIF* pInstanceIF = nullptr;
    try
    {
        pInstanceIF = new CRNExecFunc();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDEXECFUNC)
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigNew);
    return pInstanceIF;
}

void CRNMDExecFunc::onDelete(IRNModInstanceIF* pInstanceIF)
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigDelete);
    try
    {
        // DestroyInstance must have run before this: the destructor does not wait for a thread
        // that still uses the object.
        delete pInstanceIF;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDEXECFUNC)
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigDelete);
}

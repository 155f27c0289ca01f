// CRNMDProbe: the creation and deletion of probe module instances.
#include "RNMDProbe.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNProbe.h"

// Makes and destroys the framework's probe instances, tracing each call on the way in and out.
// Both factory methods do their work in a try block closed by RN_CATCH_TRANSLATE under this
// library's module id. Nothing is remembered between calls, so whoever got an instance from onNew
// has to bring it back through onDelete.
#define RN_THIS_FILE "RNMDProbe"

namespace
{
const char* const kSigConstructor = "CRNMDProbe::CRNMDProbe()";
const char* const kSigDestructor = "CRNMDProbe::~CRNMDProbe()";
const char* const kSigNew = "IRNModInstanceIF* CRNMDProbe::onNew()";
const char* const kSigDelete = "void CRNMDProbe::onDelete(IRNModInstanceIF* pInstanceIF)";
} // namespace

CRNMDProbe::CRNMDProbe()
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNMDProbe::~CRNMDProbe()
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigDestructor);
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigDestructor);
}

IRNModInstanceIF* CRNMDProbe::onNew()
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigNew);
    IRNModInstanceIF* pInstanceIF = nullptr;
    try
    {
        pInstanceIF = new CRNProbe();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDPROBE)
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigNew);
    return pInstanceIF;
}

void CRNMDProbe::onDelete(IRNModInstanceIF* pInstanceIF)
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigDelete);
    try
    {
        // The instance's destructor ends no receive threads, so Stop or DestroyInstance must have
        // run by now. A delete on a null pointer does nothing.
        delete pInstanceIF;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDPROBE)
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigDelete);
}

// CRNMDRebootPolling: the creation and deletion of reboot-polling module instances.
#include "RNMDRebootPolling.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNRebootPolling.h"

// Creates the object behind each reboot-polling instance and deletes it again, tracing entry and
// exit. The polling itself, its threads and its settings belong to CRNRebootPolling, so this class
// has nothing to guard or to clean up.
#define RN_THIS_FILE "RNMDRebootPolling"

namespace
{
// Each text is used for both the enter and the leave record of its method, so the two can be
// paired in the trace.
const char* const kSigConstructor = "CRNMDRebootPolling::CRNMDRebootPolling()";
const char* const kSigDestructor = "CRNMDRebootPolling::~CRNMDRebootPolling()";
const char* const kSigNew = "IRNModInstanceIF* CRNMDRebootPolling::onNew()";
const char* const kSigDelete = "void CRNMDRebootPolling::onDelete(IRNModInstanceIF* pInstanceIF)";
} // namespace

CRNMDRebootPolling::CRNMDRebootPolling()
{
    RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNMDRebootPolling::~CRNMDRebootPolling()
{
    RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigDestructor);
    RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigDestructor);
}

IRNModInstanceIF* CRNMDRebootPolling::onNew()
{
    RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigNew);
    IRNModInstanceIF* pInstanceIF = nullptr;
    try
    {
        // The plain form of new throws when memory is short, so a failure goes to the macro's
        // handlers below instead of returning null.
        pInstanceIF = new CRNRebootPolling();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
    RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigNew);
    return pInstanceIF;
}

void CRNMDRebootPolling::onDelete(IRNModInstanceIF* pInstanceIF)
{
    RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigDelete);
    try
    {
        // Deleting null does nothing in C++, so no check is needed.
        delete pInstanceIF;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
    RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigDelete);
}

// CRNMDSock: the socket library's start and end, and the creation of socket module instances.
#include "RNMDSock.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNSock.h"
#include "RNSocket.h"

#include <new>

// Ties the system's socket library and the CRNSock instances to the life of a framework module.
// The framework calls onInitialize before instances are used and onTerminate at the end; in
// between, onNew and onDelete make and destroy one CRNSock per module instance. The module itself
// holds no state. Each hook does its work in a try block that RN_CATCH_TRANSLATE closes, with
// trace lines around it.
#define RN_THIS_FILE "RNMDSock"

namespace
{
const char* const kSigConstructor = "CRNMDSock::CRNMDSock()";
const char* const kSigDestructor = "CRNMDSock::~CRNMDSock()";
const char* const kSigInitialize = "void CRNMDSock::onInitialize(CRNModuleParamCollection* pParams)";
const char* const kSigTerminate = "void CRNMDSock::onTerminate(CRNModuleParamCollection* pParams)";
const char* const kSigNew = "IRNModInstanceIF* CRNMDSock::onNew()";
const char* const kSigDelete = "void CRNMDSock::onDelete(IRNModInstanceIF* pInstanceIF)";
} // namespace

CRNMDSock::CRNMDSock()
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNMDSock::~CRNMDSock()
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigDestructor);
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigDestructor);
}

void CRNMDSock::onInitialize(CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigInitialize);
    try
    {
        // Inside the try block, so a failed start goes through the translation macro like the
        // failures of the other hooks.
        RNSocketStartup();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigInitialize);
}

void CRNMDSock::onTerminate(CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigTerminate);
    try
    {
        RNSocketCleanup();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigTerminate);
}

IRNModInstanceIF* CRNMDSock::onNew()
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigNew);
    IRNModInstanceIF* pInstanceIF = nullptr;
    try
    {
        // Plain new reports a failed allocation by exception inside the try block, not by a null
        // result.
        pInstanceIF = new CRNSock();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigNew);
    return pInstanceIF;
}

void CRNMDSock::onDelete(IRNModInstanceIF* pInstanceIF)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigDelete);
    try
    {
        // The object deleted is a CRNSock, whose destructor closes a stream that is still open.
        delete pInstanceIF;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigDelete);
}
